#pragma once
// Small pure rules the facade's wire converters and its live stream share: the encrypted-envelope
// marker and absolute upload addresses. The text elements of a story's drawing payload are
// models/story_payload's; the kind of a media item is models/media_kind's, which the state's file intake asks as well.

#include <QList>
#include <QString>

#include <optional>

namespace facade_rules {

/// The start of an end-to-end encrypted text: the byte 0x01, then "TLVE1:".
inline constexpr QStringView kEnvelopeMarker = u"\u0001TLVE1:";

/// Stands in for encrypted content that this window cannot open (timelines, previews, pins).
inline constexpr QStringView kOldEncryptedText = u"Старое зашифрованное сообщение";

/// Forwards to the presigned-upload rule (::absoluteUploadUrl).
QString absoluteUploadUrl(const QString &path);

}  // namespace facade_rules

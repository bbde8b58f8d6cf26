#pragma once
// Small pure rules the facade's wire converters and its live stream share: the encrypted-envelope
// marker, absolute upload addresses and the text elements of a story's drawing payload. The kind
// of a media item is models/media_kind's, which the state's file intake asks as well.

#include "models/story.h"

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

/// The text elements kept in a story's drawing payload: the first object of the JSON list whose
/// "te" member is a string holding a JSON list of text-element objects. An empty list for anything
/// else, and for the whole payload when any part of it is malformed. Never throws.
QList<StoryTextElement> storyTextFromDrawing(const QString &drawing);

}  // namespace facade_rules

#pragma once
// Small pure rules the facade's wire converters and its live stream share: the encrypted-envelope
// marker, the kind of a received media item, absolute upload addresses and the text elements of a
// story's drawing payload. The media predicates are also what the state's file intake uses, so
// that a picked file and a received one are told apart by the same rules.

#include "models/story.h"

#include <QList>
#include <QString>

#include <optional>

namespace facade_rules {

/// The start of an end-to-end encrypted text: the byte 0x01, then "TLVE1:".
inline constexpr QStringView kEnvelopeMarker = u"\u0001TLVE1:";

/// Stands in for encrypted content that this window cannot open (timelines, previews, pins).
inline constexpr QStringView kOldEncryptedText = u"Старое зашифрованное сообщение";

/// "photo", "video" or "file" for an item as declared by the server: a declared "photo", "video"
/// or "file" is kept; else a video extension of the name (then of the address) gives "video"; else
/// an image MIME type (not SVG, TIFF or DNG) or a photo extension of the name or address gives
/// "photo"; else the declared kind, or "file" when that is empty.
QString inferredAttachmentKind(const QString &kind, const std::optional<QString> &mime, const QString &name,
                               const std::optional<QString> &url);

/// Whether `ext` (without the dot, any case) is a video file extension.
bool isVideoExt(const QString &ext);
/// Whether the name's (or address's) extension is a photo extension; query and fragment ignored.
bool nameLooksLikePhoto(const QString &name);
/// Whether the MIME type is an image type other than SVG, TIFF and DNG.
bool mimeLooksLikePhoto(const std::optional<QString> &mime);
/// The lower-case extension of the last path segment of a name or address; empty when none.
QString fileExtension(const QString &nameOrUrl);

/// Forwards to the presigned-upload rule (::absoluteUploadUrl).
QString absoluteUploadUrl(const QString &path);

/// The text elements kept in a story's drawing payload: the first object of the JSON list whose
/// "te" member is a string holding a JSON list of text-element objects. An empty list for anything
/// else, and for the whole payload when any part of it is malformed. Never throws.
QList<StoryTextElement> storyTextFromDrawing(const QString &drawing);

}  // namespace facade_rules

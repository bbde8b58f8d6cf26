#pragma once
// Pure rules about the kind of a media file: photo, video or plain file, whether it is drawn in
// the album and whether the media viewer shows it as a page; and, for a picked file, whether it
// is a picture, which extension its upload names, which audio type its name implies. The facade's
// converters, the state's send path and the views all ask these, so each rule exists once.

#include "models/message_media.h"

#include <QByteArray>
#include <QString>

#include <optional>

// ---- Names and addresses ------------------------------------------------------------------

/// The text trimmed, cut before its first "?" and then its first "#"; then the part after the
/// last "/", unless there is none or it is the last character (then the whole cut text).
QString mediaBasename(const QString &text);
/// The lower-cased part of mediaBasename after its last "."; empty without one or when the "."
/// is the last character.
QString mediaExt(const QString &text);
/// mp4, mov, webm, mkv, m4v, avi, 3gp, mpeg, mpg, wmv, flv, ogv or ts (any case, no dot).
bool isVideoExt(const QString &ext);
bool nameLooksLikeVideo(const QString &text);
/// jpg, jpeg, png, gif, webp, bmp, heic or heif.
bool nameLooksLikePhoto(const QString &text);
/// An "image/" type (none counts as empty) naming none of svg, tiff and dng.
bool mimeLooksLikePhoto(const std::optional<QString> &mime);

// ---- Kinds ----------------------------------------------------------------------------------

/// The kind of a received or sent item: a declared "photo", "video" or "file" stays; else a
/// video name (then address) gives "video"; else a photo MIME type, then a photo name or
/// address, gives "photo"; else the declared kind, or "file" when that is empty.
QString inferredAttachmentKind(const QString &kind, const std::optional<QString> &mime, const QString &name,
                               const std::optional<QString> &url);
/// False for kind "video" or "file"; true for kind "photo" or `isImage`; else whether the MIME
/// type, the name or the address looks like a photo.
bool attachmentShowsAsPhoto(const MediaFile &file);
/// Bytes in memory, a non-empty `url` or a non-empty `path`.
bool hasRenderablePhoto(const MediaFile &file);
/// The file is an album tile: a video (with or without a source), or a photo that can be drawn.
bool mosaicTile(const MediaFile &file);
/// The media viewer can show the file as a page; the same answer as mosaicTile for every file.
bool viewerPage(const MediaFile &file);

// ---- Picked files ---------------------------------------------------------------------------

/// What the caller knows of a file besides its bytes, type and name: the extension it was
/// picked with (none: no hint) and whether it came from the media picker.
struct ImageHint {
    std::optional<QString> extension{};
    bool mediaOnly = false;
};
/// A picture, by the first rule that decides: an image type other than SVG, TIFF and DNG (yes);
/// a video type (no); a photo extension (yes); a video, TIFF or DNG extension (no); a photo
/// name (yes); bytes of a known raster format (yes); else only a media-picker file whose name
/// does not end in a video extension.
bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name,
                    const ImageHint &hint);
/// The same with the name's own extension as the hint, not from the media picker.
bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name);
/// JPEG, PNG, GIF, BMP or WebP by their signatures; false below 12 bytes.
bool _sniffRaster(const QByteArray &bytes);
/// The image type of those same signatures; none below 12 bytes or for anything else.
std::optional<QString> _sniffImageMime(const QByteArray &bytes);
/// The photo or video type of a lower- or upper-case extension (no dot); none for the rest.
std::optional<QString> _mimeFromExt(const QString &ext);
/// The text after the last "/" or "\"; the whole path when there is none or it ends the path.
QString _basename(const QString &path);
/// jpg, jpeg, png, gif, webp, bmp, heic or heif (any case, no dot).
bool isPhotoExt(const QString &ext);
/// The lower-cased extension of the file's name, else one implied by its MIME type, else "bin".
QString uploadExtFor(const MediaFile &file);
/// The given MIME type when not empty, else the audio type the name's extension implies.
std::optional<QString> inferredAudioMime(const QString &name, const std::optional<QString> &mime);
/// An audio MIME type, or an extension MP3, M4A, AAC, FLAC, OGG, OPUS, WAV, WMA, AIFF or ALAC.
bool isAudioFile(const MediaFile &file);

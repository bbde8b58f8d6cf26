/*
 * Sorts attachments into photos, videos, audio and plain files from whatever evidence there is:
 * the stated kind, the MIME type, the extension of a name or address, and the leading bytes. The
 * extension sets and lowerExt are the common base; the display checks build on
 * attachmentShowsAsPhoto and hasRenderablePhoto, while looksLikeImage judges raw bytes along with
 * their name and type. The clues can disagree, so the order in which each function asks them
 * decides the result.
 */
#include "models/media_kind.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Takes what follows the last dot, so "a.tar.GZ" gives "gz". A name without a dot, or ending in
// one, gives an empty text, which is in none of the extension sets.
QString lowerExt(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

// The entries are lower case and matched exactly, so callers must lower the extension before
// asking.
const QSet<QString> &videoExtensions() {
    static const QSet<QString> set{u"mp4"_s,  u"mov"_s, u"webm"_s, u"mkv"_s, u"m4v"_s, u"avi"_s, u"3gp"_s,
                                   u"mpeg"_s, u"mpg"_s, u"wmv"_s,  u"flv"_s, u"ogv"_s, u"ts"_s};
    return set;
}

const QSet<QString> &photoExtensions() {
    static const QSet<QString> set{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"bmp"_s, u"heic"_s, u"heif"_s};
    return set;
}

bool isKind(const MediaFile &file, QLatin1StringView kind) { return file.kind == kind; }

}  // namespace

QString mediaBasename(const QString &text) {
    QString cut = text.trimmed();
    // The query and fragment go before the search for the slash, because they may contain slashes
    // themselves: "a/b.jpg?x=/c.mp4" has to give "b.jpg", not "c.mp4".
    if (const qsizetype q = cut.indexOf(u'?'); q >= 0) cut.truncate(q);
    if (const qsizetype h = cut.indexOf(u'#'); h >= 0) cut.truncate(h);
    const qsizetype slash = cut.lastIndexOf(u'/');
    // A text ending in a slash has no last part and is returned whole.
    if (slash < 0 || slash == cut.size() - 1) return cut;
    return cut.mid(slash + 1);
}

QString mediaExt(const QString &text) { return lowerExt(mediaBasename(text)); }

bool isVideoExt(const QString &ext) { return videoExtensions().contains(ext.toLower()); }
bool nameLooksLikeVideo(const QString &text) { return videoExtensions().contains(mediaExt(text)); }
bool nameLooksLikePhoto(const QString &text) { return photoExtensions().contains(mediaExt(text)); }

bool mimeLooksLikePhoto(const std::optional<QString> &mime) {
    const QString m = mime.value_or(QString()).toLower();
    // SVG, TIFF and DNG types are images but don't count as photos here. The test is for a
    // substring, so "image/svg+xml" and "image/x-adobe-dng" are caught too. A missing type becomes
    // an empty text and fails the prefix.
    return m.startsWith("image/"_L1) && !m.contains("svg"_L1) && !m.contains("tiff"_L1) && !m.contains("dng"_L1);
}

QString inferredAttachmentKind(const QString &kind, const std::optional<QString> &mime, const QString &name,
                               const std::optional<QString> &url) {
    if (kind == "photo"_L1 || kind == "video"_L1 || kind == "file"_L1) return kind;
    const QString address = url.value_or(QString());
    // Video names are asked before the MIME type, so "clip.mp4" delivered as "image/jpeg" is still
    // a video.
    if (nameLooksLikeVideo(name) || nameLooksLikeVideo(address)) return u"video"_s;
    if (mimeLooksLikePhoto(mime)) return u"photo"_s;
    if (nameLooksLikePhoto(name) || nameLooksLikePhoto(address)) return u"photo"_s;
    // A kind outside the three known ones survives when nothing points to a photo or video; only
    // an empty kind turns into "file".
    return kind.isEmpty() ? u"file"_s : kind;
}

bool attachmentShowsAsPhoto(const MediaFile &file) {
    // A stated kind of video or file outweighs isImage, so a picture sent as a file isn't shown as
    // a photo. The guesses from type, name and address serve only the remaining kinds.
    if (isKind(file, "video"_L1) || isKind(file, "file"_L1)) return false;
    if (isKind(file, "photo"_L1) || file.isImage) return true;
    return mimeLooksLikePhoto(file.mime) || nameLooksLikePhoto(file.name) ||
           nameLooksLikePhoto(file.url.value_or(QString()));
}

bool hasRenderablePhoto(const MediaFile &file) {
    // One source is enough. Bytes count once they are set, whereas an address or path must also be
    // non-empty.
    return file.bytes.has_value() || (file.url && !file.url->isEmpty()) || (file.path && !file.path->isEmpty());
}

bool mosaicTile(const MediaFile &file) {
    // A video gets its tile even with no source to draw from; a photo needs one.
    if (isKind(file, "video"_L1)) return true;
    return attachmentShowsAsPhoto(file) && hasRenderablePhoto(file);
}

bool viewerPage(const MediaFile &file) {
    // This comes first so that a picture sent as a file gets no page, whatever its type or name
    // says.
    if (isKind(file, "file"_L1)) return false;
    if (isKind(file, "video"_L1)) return true;
    if (!hasRenderablePhoto(file)) return false;
    return attachmentShowsAsPhoto(file) || file.isImage || mimeLooksLikePhoto(file.mime) ||
           nameLooksLikePhoto(file.name) || nameLooksLikePhoto(file.url.value_or(QString()));
}

bool isPhotoExt(const QString &ext) { return photoExtensions().contains(ext.toLower()); }

bool _sniffRaster(const QByteArray &b) {
    // The WebP check reads bytes 8 to 11, so twelve bytes are the least that can be judged;
    // anything shorter is refused even if it starts with a known signature.
    if (b.size() < 12) return false;
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG") || b.startsWith("GIF") || b.startsWith("BM") ||
           (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP");
}

// The same signatures as _sniffRaster: two bytes of PNG or GIF, or "WEBP" without "RIFF", also
// begin ordinary texts, which would then go out as broken photos.
std::optional<QString> _sniffImageMime(const QByteArray &b) {
    if (!_sniffRaster(b)) return std::nullopt;
    if (b.startsWith("\xFF\xD8\xFF")) return u"image/jpeg"_s;
    if (b.startsWith("\x89PNG")) return u"image/png"_s;
    if (b.startsWith("GIF")) return u"image/gif"_s;
    if (b.startsWith("BM")) return u"image/bmp"_s;
    // _sniffRaster lets five signatures through and four are handled above, so only WebP can
    // arrive here.
    return u"image/webp"_s;
}

// Expects the extension without its dot. The table is narrower than the extension sets: "mkv"
// counts as a video extension but yields nothing here.
std::optional<QString> _mimeFromExt(const QString &ext) {
    static const QHash<QString, QString> byExt{
        {u"jpg"_s, u"image/jpeg"_s},      {u"jpeg"_s, u"image/jpeg"_s}, {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},       {u"webp"_s, u"image/webp"_s}, {u"bmp"_s, u"image/bmp"_s},
        {u"heic"_s, u"image/heic"_s},     {u"heif"_s, u"image/heif"_s}, {u"mp4"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s}, {u"webm"_s, u"video/webm"_s}};
    const auto it = byExt.constFind(ext.toLower());
    if (it == byExt.constEnd()) return std::nullopt;
    return *it;
}

// Accepts both kinds of separator and, unlike mediaBasename, keeps '?' and '#', since this takes a
// path rather than an address.
QString _basename(const QString &path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (cut < 0 || cut == path.size() - 1) return path;
    return path.mid(cut + 1);
}

bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name,
                    const ImageHint &hint) {
    const QString type = mime.value_or(QString()).toLower();
    // The declared type speaks first, and the checks below go from stronger to weaker evidence. A
    // type such as "application/octet-stream" settles nothing and falls through to extension, name
    // and bytes.
    if (mimeLooksLikePhoto(mime)) return true;
    if (type.startsWith("video/"_L1)) return false;
    const QString ext = hint.extension.value_or(QString()).toLower();
    if (photoExtensions().contains(ext)) return true;
    // Refusing here keeps these extensions from being accepted by the later checks: a TIFF stays
    // out even when mediaOnly is set.
    if (videoExtensions().contains(ext) || ext == "tif"_L1 || ext == "tiff"_L1 || ext == "dng"_L1) return false;
    if (nameLooksLikePhoto(name)) return true;
    if (_sniffRaster(bytes)) return true;
    if (!hint.mediaOnly) return false;
    // The media picker offers only media, so whatever it gave counts as a photo unless its name
    // says video.
    return !isVideoExt(lowerExt(name));
}

bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name) {
    // With the name's own extension as the hint, "clip.mp4" is refused before its bytes are looked
    // at, unless the MIME type already made it a photo.
    return looksLikeImage(bytes, mime, name, ImageHint{.extension = lowerExt(name)});
}

QString uploadExtFor(const MediaFile &file) {
    const QString ext = lowerExt(file.name);
    // The name's extension wins over the MIME type, even when the two disagree. The table serves
    // names without one, and "bin" covers unknown types, so the result is never empty.
    if (!ext.isEmpty()) return ext;
    static const QHash<QString, QString> byType{
        {u"audio/mpeg"_s, u"mp3"_s},       {u"audio/mp3"_s, u"mp3"_s},   {u"audio/mp4"_s, u"m4a"_s},
        {u"audio/x-m4a"_s, u"m4a"_s},      {u"audio/aac"_s, u"aac"_s},   {u"audio/wav"_s, u"wav"_s},
        {u"audio/x-wav"_s, u"wav"_s},      {u"audio/flac"_s, u"flac"_s}, {u"audio/ogg"_s, u"ogg"_s},
        {u"audio/opus"_s, u"opus"_s},      {u"image/jpeg"_s, u"jpg"_s},  {u"image/png"_s, u"png"_s},
        {u"image/gif"_s, u"gif"_s},        {u"image/webp"_s, u"webp"_s}, {u"image/heic"_s, u"heic"_s},
        {u"image/heif"_s, u"heic"_s},      {u"image/tiff"_s, u"tiff"_s}, {u"image/dng"_s, u"dng"_s},
        {u"image/x-adobe-dng"_s, u"dng"_s}};
    return byType.value(file.mime.value_or(QString()), u"bin"_s);
}

std::optional<QString> inferredAudioMime(const QString &name, const std::optional<QString> &mime) {
    // A type that is already given is returned unchanged, even if it isn't an audio type; the
    // extension only fills a gap.
    if (mime && !mime->isEmpty()) return mime;
    static const QHash<QString, QString> byExt{
        {u"mp3"_s, u"audio/mpeg"_s},  {u"m4a"_s, u"audio/mp4"_s}, {u"aac"_s, u"audio/aac"_s},
        {u"flac"_s, u"audio/flac"_s}, {u"ogg"_s, u"audio/ogg"_s}, {u"oga"_s, u"audio/ogg"_s},
        {u"opus"_s, u"audio/opus"_s}, {u"wav"_s, u"audio/wav"_s}, {u"wma"_s, u"audio/x-ms-wma"_s}};
    const auto it = byExt.constFind(lowerExt(name));
    if (it == byExt.constEnd()) return std::nullopt;
    return *it;
}

bool isAudioFile(const MediaFile &file) {
    static const QSet<QString> audio{u"mp3"_s,  u"m4a"_s, u"aac"_s, u"flac"_s, u"ogg"_s,
                                     u"opus"_s, u"wav"_s, u"wma"_s, u"aiff"_s, u"alac"_s};
    // Either clue is enough: "song.mp3" sent as "application/octet-stream" is audio by its
    // extension. The stated kind isn't consulted.
    if (file.mime.value_or(QString()).toLower().startsWith("audio/"_L1)) return true;
    return audio.contains(lowerExt(file.name));
}

#include "models/media_kind.h"

#include <QHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QString lowerExt(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0 || dot == name.size() - 1) return {};
    return name.mid(dot + 1).toLower();
}

bool rasterMagic(const QByteArray &b) {
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG\r\n\x1a\n") || b.startsWith("GIF87a") ||
           b.startsWith("GIF89a") || (b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") || b.startsWith("BM");
}

}  // namespace

bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name) {
    static const QSet<QString> refused{u"mp4"_s, u"mov"_s,  u"webm"_s, u"mkv"_s, u"m4v"_s, u"avi"_s,
                                       u"3gp"_s, u"mpeg"_s, u"mpg"_s,  u"wmv"_s, u"flv"_s, u"ogv"_s,
                                       u"ts"_s,  u"tif"_s,  u"tiff"_s, u"dng"_s};
    static const QSet<QString> photo{u"jpg"_s,  u"jpeg"_s, u"png"_s,  u"gif"_s,
                                     u"webp"_s, u"bmp"_s,  u"heic"_s, u"heif"_s};
    const QString type = mime.value_or(QString()).toLower();
    const QString ext = lowerExt(name);
    if (type.startsWith("video/"_L1) || refused.contains(ext)) return false;
    if (type.startsWith("image/"_L1) && !type.contains("svg"_L1) && !type.contains("tiff"_L1) &&
        !type.contains("dng"_L1))
        return true;
    if (photo.contains(ext)) return true;
    return rasterMagic(bytes);
}

QString uploadExtFor(const MediaFile &file) {
    const QString ext = lowerExt(file.name);
    if (!ext.isEmpty()) return ext;
    static const QHash<QString, QString> byType{
        {u"audio/mpeg"_s, u"mp3"_s},       {u"audio/mp3"_s, u"mp3"_s},   {u"audio/mp4"_s, u"m4a"_s},
        {u"audio/x-m4a"_s, u"m4a"_s},      {u"audio/aac"_s, u"aac"_s},   {u"audio/wav"_s, u"wav"_s},
        {u"audio/x-wav"_s, u"wav"_s},      {u"audio/flac"_s, u"flac"_s}, {u"audio/ogg"_s, u"ogg"_s},
        {u"audio/opus"_s, u"opus"_s},      {u"image/jpeg"_s, u"jpg"_s},  {u"image/png"_s, u"png"_s},
        {u"image/gif"_s, u"gif"_s},        {u"image/webp"_s, u"webp"_s}, {u"image/heic"_s, u"heic"_s},
        {u"image/heif"_s, u"heic"_s},      {u"image/tiff"_s, u"tiff"_s}, {u"image/dng"_s, u"dng"_s},
        {u"image/x-adobe-dng"_s, u"dng"_s}};
    return byType.value(file.mime.value_or(QString()).toLower(), u"bin"_s);
}

std::optional<QString> inferredAudioMime(const QString &name, const std::optional<QString> &mime) {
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
    if (file.mime.value_or(QString()).toLower().startsWith("audio/"_L1)) return true;
    return audio.contains(lowerExt(file.name));
}

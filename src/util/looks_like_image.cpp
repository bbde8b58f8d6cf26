/*
 * Asks the MIME type first, then the name's extension, then the leading bytes, and stops at the
 * first that settles it.
 */
#include "util/looks_like_image.h"

bool looksLikeImage(const std::optional<QByteArray> &bytes, const std::optional<QString> &mime, const QString &name) {
    const QString type = mime.value_or(QString()).toLower();
    // An image type is final either way: "image/svg+xml" gives false even for a file named
    // "a.png".
    if (type.startsWith(QLatin1String("image/")))
        return !type.contains(QLatin1String("svg")) && !type.contains(QLatin1String("tiff")) &&
               !type.contains(QLatin1String("dng"));
    if (type.startsWith(QLatin1String("video/"))) return false;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    for (const char *known : {"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif"})
        if (ext == QLatin1String(known)) return true;
    if (!bytes) return false;
    const QByteArray &b = *bytes;
    // RIFF is a container shared with other formats, so WebP also needs its tag at offset 8.
    return b.startsWith("\xFF\xD8\xFF") || b.startsWith("\x89PNG") || b.startsWith("GIF8") || b.startsWith("BM") ||
           (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP");
}

/*
 * Checks sticker image bytes against size limits and brings them into a form the app can keep: GIF
 * and PNG pass through unchanged, other readable formats become PNG, and HEIC can be turned into
 * JPEG. Formats are told apart by their leading bytes. Both conversions go through withinLimits
 * first and give nothing when a check, the decoding or the encoding fails.
 */
#include "util/sticker_raster.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace sticker_raster {

bool isGif(const QByteArray &bytes) { return bytes.startsWith("GIF"); }

// The hex escape ends at "P", which is no hex digit, so the prefix is the byte 0x89 followed by
// "PNG".
bool isPng(const QByteArray &bytes) { return bytes.startsWith("\x89PNG"); }

bool isHeic(const QByteArray &bytes) {
    // Bytes 4 to 7 hold the box type and 8 to 11 the major brand, so at least 12 bytes are needed.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
    const QByteArray brand = bytes.mid(8, 4);
    for (const char *known : {"heic", "heix", "heif", "mif1", "msf1"})
        if (brand == known) return true;
    return false;
}

namespace {

// A reader over `bytes` that refuses to allocate more than the limit. The buffer must outlive it.
void limitStickerReader(QImageReader &reader) {
    // An image that needs more memory than this makes read() return a null image, which the
    // callers turn into nothing.
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(false);
}

}  // namespace

bool withinLimits(const QByteArray &bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxInputBytes) return false;
    QByteArray copy = bytes;  // shares the data; QBuffer wants a non-const array
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // An image whose size cannot be read from its header passes, so true does not mean that it can
    // be decoded.
    return !size.isValid() || (size.width() <= kMaxSide && size.height() <= kMaxSide);
}

std::optional<StickerRaster> normalizeNow(const QByteArray &bytes) {
    if (!withinLimits(bytes)) return std::nullopt;
    // Returned before any decoding: read() yields a single frame, so re-encoding would lose an
    // animation.
    if (isGif(bytes)) return StickerRaster{bytes, QStringLiteral("gif")};
    if (isPng(bytes)) return StickerRaster{bytes, QStringLiteral("png")};
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);  // recognises the format from the bytes (JPEG, WebP, BMP, ...)
    limitStickerReader(reader);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide)) return std::nullopt;
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG") || png.isEmpty()) return std::nullopt;
    return StickerRaster{png, QStringLiteral("png")};
}

std::optional<QByteArray> heicToJpegNow(const QByteArray &bytes) {
    if (!isHeic(bytes) || !withinLimits(bytes)) return std::nullopt;
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    limitStickerReader(reader);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide)) return std::nullopt;
    const QImage image = reader.read();  // nothing where no HEIF decoder is installed
    if (image.isNull()) return std::nullopt;
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the image is brought to plain RGB before it is saved at
    // quality 85.
    if (!image.convertToFormat(QImage::Format_RGB888).save(&out, "JPEG", 85) || jpeg.isEmpty()) return std::nullopt;
    return jpeg;
}

}  // namespace sticker_raster

bool looksLikeHeic(const std::optional<QByteArray> &bytes, const QString &name) {
    const QString lower = name.toLower();
    // The name alone is enough, even without bytes; otherwise the content decides, which finds a
    // HEIC image under another extension.
    if (lower.endsWith(QLatin1String(".heic")) || lower.endsWith(QLatin1String(".heif"))) return true;
    return bytes && sticker_raster::isHeic(*bytes);
}

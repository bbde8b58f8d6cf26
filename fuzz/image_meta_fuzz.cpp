// The upload pipeline's byte rules on arbitrary input: metadata stripping never grows a file and
// is stable (stripping twice equals once), and the size readers and the log pattern never read
// outside what they are given; the picked-file rules give an answer for any bytes and name, and a
// sniffed type only for bytes the raster test accepts.

#include "models/media_kind.h"
#include "services/image_meta.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "image_meta_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *ext : {"png", "jpg"}) {
        const QByteArray once = stripImageMetadata(bytes, QString::fromLatin1(ext));
        check(once.size() <= bytes.size(), "stripping made the file larger");
        check(stripImageMetadata(once, QString::fromLatin1(ext)) == once, "stripping twice differs from once");
    }
    if (const auto size2 = jpegDimensions(bytes)) check(size2->first > 0 && size2->second > 0, "zero JPEG size");
    if (isGifBytes(bytes)) {
        const auto [w, h] = gifLogicalSize(bytes);
        check(w >= 0 && w <= 65535 && h >= 0 && h <= 65535, "GIF size out of range");
    }
    const QString duration = durationFromFfmpegLog(QString::fromLatin1(bytes));
    check(duration.isEmpty() || duration.contains(QLatin1Char(':')), "duration without a colon");
    looksLikeMediaList(bytes);

    // The first bytes double as a name, so that names with dots, slashes and odd cases are tried.
    const QString name = QString::fromLatin1(bytes.left(24));
    const auto sniffed = _sniffImageMime(bytes);
    check(sniffed.has_value() == _sniffRaster(bytes), "a sniffed type without a raster signature");
    check(!sniffed || sniffed->startsWith(QLatin1String("image/")), "a sniffed type that is not an image");
    looksLikeImage(bytes, std::nullopt, name);
    looksLikeImage(bytes, sniffed, name, ImageHint{.extension = mediaExt(name), .mediaOnly = true});
    MediaFile file;
    file.name = name;
    file.bytes = bytes;
    check(!uploadExtFor(file).isEmpty(), "an empty upload extension");
    inferredAudioMime(name, std::nullopt);
    _basename(name);
    return 0;
}

// The animated-avatar crop on arbitrary input: the first 8 bytes are the crop rectangle (x, y,
// width, height, 16 bits each, little-endian) and the rest the GIF. The crop either fails with
// its one error or gives a GIF no larger than the asked side; the extension rule answers any bytes.

#include "features/profile/photo_crop.h"
#include "features/profile/profile.h"

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

void check(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "gif_crop_fuzz: %s\n", what);
    std::abort();
}

int word(const std::uint8_t *data) { return data[0] | (data[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size) {
    const QByteArray all(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString ext = imageExtFor(all);
    check(ext == QLatin1String("gif") || ext == QLatin1String("jpg") || ext == QLatin1String("png"), "unknown ext");
    if (size < 8) return 0;
    photocrop::GifCropJob job{.bytes = all.mid(8),
                              .x = word(data),
                              .y = word(data + 2),
                              .width = word(data + 4),
                              .height = word(data + 6),
                              .largestSide = 48,
                              .pixelBudget = 1 << 20};
    try {
        const QByteArray out = photocrop::cropGifFrames(std::move(job));
        check(imageExtFor(out) == QLatin1String("gif"), "the crop is no GIF");
        const QImage first = QImage::fromData(out, "GIF");
        if (!first.isNull()) check(first.width() <= 48 && first.height() <= 48, "larger than the asked side");
    } catch (const std::runtime_error &e) {
        check(std::strcmp(e.what(), "undecodable gif") == 0 || std::strcmp(e.what(), "gif encoder failed") == 0,
              "an unexpected failure");
    }
    return 0;
}

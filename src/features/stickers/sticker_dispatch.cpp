// The pure rules of the sticker drawing: which drawing a sticker gets, its decode size, the
// Base64 of an inline raster. Kept apart from the renderer so that the fuzz build can take them
// alone.

#include "features/stickers/sticker_dispatch.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace stickers {

Drawing drawingOf(const CustomSticker &sticker) {
    const QString &data = sticker.data;
    if (data.isEmpty()) return Drawing::fallback;
    const bool hosted = sticker.dataIsUrl();
    if (sticker.format == "svg"_L1) return hosted ? Drawing::hostedSvg : Drawing::svg;
    if (sticker.format == "lottie"_L1) return hosted ? Drawing::hostedLottie : Drawing::lottie;
    if (sticker.format == "image"_L1) return hosted ? Drawing::hostedRaster : Drawing::raster;
    if (sticker.format != "emoji"_L1) {
        qsizetype i = 0;
        while (i < data.size() && data.at(i).isSpace()) ++i;
        if (i < data.size() && data.at(i) == u'<') return Drawing::svg;
    }
    return Drawing::glyph;
}

int decodeSize(double box, double dpr) { return std::clamp(int(std::lround(dpr * box)), 32, 256); }

QStringView base64Of(QStringView data) {
    const qsizetype comma = data.indexOf(u',');
    return (comma < 0 ? data : data.mid(comma + 1)).trimmed();
}

}  // namespace stickers

// The worker halves of the sticker raster functions (apart from the pure part, which the fuzz
// build takes alone).

#include "util/sticker_raster.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<std::optional<StickerRaster>> normalizeStickerRaster(QByteArray bytes) {
    if (bytes.isEmpty()) co_return std::nullopt;
    co_return co_await QtConcurrent::run(&sticker_raster::normalizeNow, bytes);
}

QCoro::Task<std::optional<QByteArray>> heicToJpeg(QByteArray bytes) {
    if (!sticker_raster::isHeic(bytes)) co_return std::nullopt;
    co_return co_await QtConcurrent::run(&sticker_raster::heicToJpegNow, bytes);
}

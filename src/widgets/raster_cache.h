#pragma once
// RasterCache: costly decorative paintings rasterised once per key and pixel size, at most 24
// bitmaps, the least recently drawn dropped first. Shared by every painter of the process; UI
// thread only.

#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

class RasterCache {
public:
    static constexpr int kMaxEntries = 24;

    /// Paints `painter` (logical coordinates, given the logical size) through the cache onto
    /// (0, 0)..`size` of `canvas`, at `scale` device pixels per logical pixel. A width or height
    /// that is not positive draws and caches nothing. Callers choose `key` so that equal content
    /// gets an equal key; two callers with one key and size share the bitmap.
    static void draw(QPainter &canvas, QSizeF size, const QString &key,
                     const std::function<void(QPainter &, QSizeF)> &painter, double scale);

    static int size();
    /// Whether a bitmap of `key` at `pixelWidth` x `pixelHeight` is cached.
    static bool contains(const QString &key, int pixelWidth, int pixelHeight);
    static void clear();
};

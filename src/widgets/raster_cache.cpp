/*
 * Keeps finished bitmaps in one static list and blits them instead of running their painter again.
 * The list's order is the order of use: draw moves a hit to the end and appends a miss there, so
 * the front is the next to go and the last entry is the one to blit. contains searches the same
 * list but leaves that order alone.
 */
#include "widgets/raster_cache.h"

#include <QImage>
#include <QList>
#include <QPainter>

#include <cmath>

namespace {

struct Entry {
    QString key;
    int w = 0;
    int h = 0;
    QImage image;
};

// Oldest first. Twenty-four entries make a linear search cheaper than a hash and a list.
QList<Entry> &entries() {
    static QList<Entry> list;
    return list;
}

qsizetype find(const QString &key, int w, int h) {
    const auto &list = entries();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).w == w && list.at(i).h == h && list.at(i).key == key) return i;
    }
    return -1;
}

}  // namespace

void RasterCache::draw(QPainter &canvas, QSizeF size, const QString &key,
                       const std::function<void(QPainter &, QSizeF)> &painter, double scale) {
    if (size.width() <= 0 || size.height() <= 0) return;
    // Rounded up so that a fraction of a pixel is still covered: 10.5 logical pixels at scale 1.5
    // are 15.75, hence 16.
    const int w = int(std::ceil(size.width() * scale));
    const int h = int(std::ceil(size.height() * scale));
    if (w <= 0 || h <= 0) return;
    auto &list = entries();
    const qsizetype at = find(key, w, h);
    if (at >= 0) {
        list.move(at, list.size() - 1);
    } else {
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // Uses the rounded size, 16 / 10.5 in that example rather than 1.5, so the painting
            // reaches the bitmap's edges.
            p.scale(w / size.width(), h / size.height());
            painter(p, size);
        }
        // Makes room before the append: with 24 entries the front one goes, with 23 none does.
        if (list.size() > kMaxEntries - 1) list.removeFirst();
        list.append({key, w, h, std::move(image)});
    }
    const QImage &bitmap = list.last().image;
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(QRectF(QPointF(0, 0), size), bitmap, QRectF(bitmap.rect()));
    canvas.restore();
}

int RasterCache::size() { return int(entries().size()); }

bool RasterCache::contains(const QString &key, int pixelWidth, int pixelHeight) {
    return find(key, pixelWidth, pixelHeight) >= 0;
}

void RasterCache::clear() { entries().clear(); }

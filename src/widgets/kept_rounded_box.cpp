#include "widgets/kept_rounded_box.h"

#include <QList>
#include <QPixmap>

#include <cmath>
#include <utility>

namespace {

struct Key {
    int width, height;  // the height only of a box kept whole
    double radius, penWidth;
    QRgb pen, brush;
    qreal dpr;
    bool operator==(const Key &) const = default;
};

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

}  // namespace

bool drawKeptRoundedBox(QPainter &p, const QRect &box, double radius) {
    const QTransform &device = p.deviceTransform();
    if (device.type() > QTransform::TxScale || !qFuzzyCompare(device.m11(), device.m22())) return false;
    const qreal dpr = device.m11();
    const QPointF at = device.map(QPointF(box.topLeft()));
    if (box.isEmpty() || !whole(at.x()) || !whole(at.y()) || !whole(box.width() * dpr) || !whole(box.height() * dpr) ||
        p.pen().style() != Qt::SolidLine || p.brush().style() != Qt::SolidPattern)
        return false;
    // Device rows of each corner band: the corner with its antialiased edge and the pen.
    const int band = int(std::ceil((std::ceil(radius) + 2) * dpr));
    const int deviceHeight = int(std::round(box.height() * dpr));
    const int deviceWidth = int(std::round(box.width() * dpr));
    // A box too short for two corner bands and a middle row (a capsule) is kept whole.
    const bool short_ = deviceHeight < 2 * band + 1;
    const int pictureHeight = short_ ? deviceHeight : 2 * band + 1;
    const Key key{box.width(),
                  short_ ? box.height() : 0,
                  radius,
                  p.pen().widthF(),
                  p.pen().color().rgba(),
                  p.brush().color().rgba(),
                  dpr};
    static QList<std::pair<Key, QPixmap>> kept;  // a few boxes per window and theme
    const QPixmap *picture = nullptr;
    for (const auto &[k, pixmap] : std::as_const(kept))
        if (k == key) picture = &pixmap;
    if (!picture) {
        if (kept.size() >= 16) kept.removeFirst();
        QPixmap pixmap(deviceWidth, pictureHeight);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        {
            QPainter q(&pixmap);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(p.pen());
            q.setBrush(p.brush());
            const QRectF shape(0, 0, box.width(), pictureHeight / dpr);
            q.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        kept.append({key, std::move(pixmap)});
        picture = &kept.last().second;
    }
    // In device pixels from here, so nothing is resampled: the world transform that, followed by
    // what the painter adds itself (the device's scale, a widget's offset in its window), maps
    // device pixels onto themselves.
    p.save();
    p.setWorldTransform(device.inverted() * p.worldTransform());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int x = int(std::round(at.x())), y = int(std::round(at.y()));
    const QPixmap &source = *picture;
    const auto blit = [&](const QRect &target, const QRect &from) { p.drawPixmap(target, source, from); };
    if (short_) {
        blit(QRect(x, y, deviceWidth, deviceHeight), QRect(0, 0, deviceWidth, deviceHeight));
        p.restore();
        return true;
    }
    blit(QRect(x, y, deviceWidth, band), QRect(0, 0, deviceWidth, band));
    blit(QRect(x, y + deviceHeight - band, deviceWidth, band), QRect(0, band + 1, deviceWidth, band));
    // The straight sides: the middle row's edge columns, repeated down the sides.
    const int middle = deviceHeight - 2 * band;
    const int edge = std::min(deviceWidth / 2, int(std::ceil(2 * dpr)) + 1);
    blit(QRect(x, y + band, edge, middle), QRect(0, band, edge, 1));
    blit(QRect(x + deviceWidth - edge, y + band, edge, middle), QRect(deviceWidth - edge, band, edge, 1));
    p.fillRect(QRect(x + edge, y + band, deviceWidth - 2 * edge, middle), p.brush().color());
    p.restore();
    return true;
}

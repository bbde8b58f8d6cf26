// The crop frame's geometry: frame and output sizes, the cover scale, the offset limits, the
// zoom and the framed rectangle in source pixels; and the still rendering under that geometry.

#include "features/profile/photo_crop.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace photocrop {

double Geometry::cropW() const { return aspect >= 1 ? kFrameSide : kFrameSide * aspect; }
double Geometry::cropH() const { return aspect >= 1 ? kFrameSide / aspect : kFrameSide; }

// The larger ratio wins so that neither side falls short: a 1000 x 500 picture in a 280 x 280
// frame takes 0.56, not 0.28, and shows as 560 x 280.
double Geometry::coverScale() const {
    if (srcW == 0 || srcH == 0) return 1;
    return std::max(cropW() / srcW, cropH() / srcH);
}

double Geometry::maxSide() const { return round ? 512 : 1024; }
double Geometry::outW() const { return aspect >= 1 ? maxSide() : maxSide() * aspect; }
double Geometry::outH() const { return aspect >= 1 ? maxSide() / aspect : maxSide(); }

QPointF Geometry::clampedOffset(QPointF o) const {
    if (srcW == 0 || srcH == 0) return o;
    const double s = scale * coverScale();
    // Half the overhang is the travel each way: 560 over 280 allows 140. The floor at 0 keeps the
    // bounds ordered for std::clamp if rounding leaves a tiny negative.
    const double mx = std::max(0.0, (srcW * s - cropW()) / 2);
    const double my = std::max(0.0, (srcH * s - cropH()) / 2);
    return {std::clamp(o.x(), -mx, mx), std::clamp(o.y(), -my, my)};
}

void Geometry::setScale(double value, std::optional<QPointF> newOffset) {
    // The scale is set first because clampedOffset reads it; zooming out narrows the limits and
    // can pull a kept offset inwards.
    scale = std::clamp(value, kMinScale, kMaxScale);
    offset = clampedOffset(newOffset.value_or(offset));
}

QRect Geometry::sourceCropRect() const {
    const double s = scale * coverScale();
    const double w = cropW() / s, h = cropH() / s;
    // Moving the picture right exposes its left part, hence the minus; dividing by `s` turns frame
    // pixels into source pixels.
    int x = int(std::lround(srcW / 2.0 - offset.x() / s - w / 2));
    int y = int(std::lround(srcH / 2.0 - offset.y() / s - h / 2));
    int width = int(std::lround(w)), height = int(std::lround(h));
    // Rounding each value alone can reach a pixel past the source: keep the rectangle inside it.
    width = std::clamp(width, 1, std::max(1, srcW));
    height = std::clamp(height, 1, std::max(1, srcH));
    // The position limits depend on the size already clamped above.
    x = std::clamp(x, 0, std::max(0, srcW - width));
    y = std::clamp(y, 0, std::max(0, srcH - height));
    return {x, y, width, height};
}

QImage renderStill(const QImage &source, const Geometry &g) {
    const int W = int(g.outW()), H = int(g.outH());
    QImage out(W, H, QImage::Format_RGBA8888_Premultiplied);
    out.fill(Qt::transparent);
    if (source.isNull()) return out;
    const double k = W / g.cropW();
    const double w = source.width(), h = source.height();
    // Cover scale from the size of `source` itself, so a reduced copy with the same proportions is
    // framed alike.
    const double e = std::max(g.cropW() / w, g.cropH() / h);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    if (!g.round) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, W, H), kBannerCorner, kBannerCorner);
        p.setClipPath(clip);
    }
    // Points pass through these calls last to first: centred on the origin, scaled, then moved to
    // the output's centre plus the offset.
    p.translate(W / 2.0 + k * g.offset.x(), H / 2.0 + k * g.offset.y());
    p.scale(g.scale * e * k, g.scale * e * k);
    p.translate(-w / 2, -h / 2);
    p.drawImage(QPointF(0, 0), source);
    p.end();
    return out;
}

}  // namespace photocrop

/*
 * Blurs images with three box passes per axis and paints box shadows from the result. gaussianBlur
 * converts to premultiplied ARGB, shrinks the copy when sigma is large, runs blurRows, transposes,
 * runs blurRows again and transposes back, so a single horizontal pass serves both directions.
 * paintBoxShadow draws the rounded shape into a padded mask, sends it through gaussianBlur and
 * keeps the pixmap in QPixmapCache, so only a cache miss pays for the blur.
 */
#include "widgets/blur.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Three box blurs approximate a Gaussian well; widths chosen so their variance matches sigma.
std::vector<int> boxesForGauss(double sigma, int n) {
    // The widths must be odd so that each box has a centre pixel. For sigma 2 and n 3, wIdeal is
    // 4.12, wl drops from 4 to 3, wu is 5 and mIdeal is 1.5, which rounds to 2: the boxes are 3, 3
    // and 5.
    const double wIdeal = std::sqrt((12 * sigma * sigma / n) + 1);
    int wl = int(std::floor(wIdeal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4 * wl - 4);
    const int m = int(std::round(mIdeal));
    std::vector<int> sizes;
    for (int i = 0; i < n; ++i) sizes.push_back(i < m ? wl : wu);
    return sizes;
}

// One horizontal box pass of radius r over premultiplied ARGB rows, edges clamped.
void boxPassH(const quint32 *src, quint32 *dst, int w, int h, int srcStride, int dstStride, int r) {
    // A box of width 1 still has to fill `dst`, because blurRows swaps the two images after every
    // pass.
    if (r <= 0) {
        for (int y = 0; y < h; ++y) std::copy(src + y * srcStride, src + y * srcStride + w, dst + y * dstStride);
        return;
    }
    const int span = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const quint32 *row = src + y * srcStride;
        quint32 *out = dst + y * dstStride;
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](quint32 px, int sign) {
            sum[0] += sign * int(px & 0xff);
            sum[1] += sign * int((px >> 8) & 0xff);
            sum[2] += sign * int((px >> 16) & 0xff);
            sum[3] += sign * int(px >> 24);
        };
        // Fills the window around x = 0. Each later step adds the pixel entering on the right and
        // drops the one leaving on the left, so the cost per pixel does not grow with r.
        for (int i = -r; i <= r; ++i) add(row[std::clamp(i, 0, w - 1)], 1);
        for (int x = 0; x < w; ++x) {
            out[x] = quint32(sum[0] / span) | (quint32(sum[1] / span) << 8) | (quint32(sum[2] / span) << 16) |
                     (quint32(sum[3] / span) << 24);
            add(row[std::min(x + r + 1, w - 1)], 1);
            add(row[std::max(x - r, 0)], -1);
        }
    }
}

QImage transposed(const QImage &image) {
    QImage out(image.height(), image.width(), QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        // Columns become rows here. The new image does not take over the pixel ratio, which is why
        // gaussianBlur sets it again at the end.
        for (int x = 0; x < w; ++x) reinterpret_cast<quint32 *>(out.scanLine(x))[y] = row[x];
    }
    return out;
}

void blurRows(QImage &image, const std::vector<int> &boxes) {
    QImage scratch(image.size(), QImage::Format_ARGB32_Premultiplied);
    const int stride = int(image.bytesPerLine() / 4);
    const int scratchStride = int(scratch.bytesPerLine() / 4);
    for (int box : boxes) {
        const int r = (box - 1) / 2;
        boxPassH(reinterpret_cast<const quint32 *>(image.constBits()), reinterpret_cast<quint32 *>(scratch.bits()),
                 image.width(), image.height(), stride, scratchStride, r);
        // The newest result is now in `image`, ready for the next pass or the caller. The old
        // image becomes the target, and bits() detaches it first if it still shares pixels with
        // the caller's source.
        std::swap(image, scratch);
    }
}

}  // namespace

QImage gaussianBlur(const QImage &source, double sigma) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || image.isNull()) return image;
    const qreal dpr = image.devicePixelRatio();
    // Large blurs lose nothing visible at a lower resolution: blur a reduced copy, scale back.
    const int factor = std::clamp(int(sigma / 3), 1, 4);
    // Sigma 7 gives factor 2 and a blur of 3.5 on the half-size copy; below 6 the image keeps its
    // size. The lower bound of 1 stops a thin image from shrinking to nothing.
    QImage work = factor > 1 ? image.scaled(std::max(1, image.width() / factor), std::max(1, image.height() / factor),
                                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             : image;
    work = work.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto boxes = boxesForGauss(sigma / factor, 3);
    blurRows(work, boxes);
    work = transposed(work);
    blurRows(work, boxes);
    work = transposed(work);
    if (factor > 1) {
        work = work.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    work.setDevicePixelRatio(dpr);
    return work;
}

double shadowSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

QMarginsF shadowExtent(const BoxShadow &shadow) {
    // Three sigmas hold nearly all of a Gaussian. The offset moves reach from one side to the
    // other: a blur radius of 10 without spread reaches 18.8, so an offset of 4 down leaves 14.8
    // above and 22.8 below.
    const double reach = 3 * shadowSigma(shadow.blurRadius) + std::max(0.0, shadow.spreadRadius);
    return {std::max(0.0, reach - shadow.offset.x()), std::max(0.0, reach - shadow.offset.y()),
            std::max(0.0, reach + shadow.offset.x()), std::max(0.0, reach + shadow.offset.y())};
}

void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow) {
    if (shadow.color.alpha() == 0 || box.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double sigma = shadowSigma(shadow.blurRadius);
    const double reach = 3 * sigma;
    const QRectF shape =
        box.adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius);
    // The offset is left out of the key because it only moves the finished pixmap, so shadows that
    // differ in nothing else share one entry.
    const QString key = QStringLiteral("hadrel.shadow:%1x%2:%3:%4:%5:%6")
                            .arg(shape.width())
                            .arg(shape.height())
                            .arg(radius + shadow.spreadRadius)
                            .arg(sigma)
                            .arg(shadow.color.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QSizeF logical(shape.width() + 2 * reach, shape.height() + 2 * reach);
        QImage mask((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The block ends this painter before gaussianBlur reads the mask.
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.scale(dpr, dpr);
            QPainterPath path;
            path.addRoundedRect(QRectF(reach, reach, shape.width(), shape.height()), radius + shadow.spreadRadius,
                                radius + shadow.spreadRadius);
            m.fillPath(path, shadow.color);
        }
        // The mask is in device pixels, so sigma is scaled by the same ratio.
        QImage blurred = gaussianBlur(mask, sigma * dpr);
        pixmap = QPixmap::fromImage(blurred);
        pixmap.setDevicePixelRatio(dpr);
        QPixmapCache::insert(key, pixmap);
    }
    painter.drawPixmap(shape.topLeft() + shadow.offset - QPointF(reach, reach), pixmap);
}

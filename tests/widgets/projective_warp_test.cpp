// The projective warp against QPainter drawing the same picture under the same transform: the
// identity keeps every pixel, a lean matches the painter inside the picture, the glare matches a
// radial gradient clipped to the rounded card, and the painter's own device scale and offset
// are honoured when the result is blitted.

#include "widgets/projective_warp.h"
#include "widgets/tilt_card.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace projective_warp_test {

namespace {

// A picture with detail in every channel and a transparent rounded margin, like a card face.
QImage warpSample(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(QPointF(0, size.height()), QPointF(size.width(), 0));
    body.setColorAt(0, QColor(0x2A, 0x07, 0x09));
    body.setColorAt(1, QColor(0xFF, 0x9A, 0x6B));
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2), 20, 20);
    p.fillPath(card, body);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
    for (int r = 10; r < size.width(); r += 17) p.drawEllipse(QPointF(size.width() * 0.3, size.height() * 0.6), r, r);
    return image;
}

struct Diff {
    int max = 0;
    double mean = 0;
};

// The channel differences of the pixels where both images are opaque (the picture's inside),
// leaving out the one-pixel fringe where two edge filters may legitimately differ.
Diff insideDiff(const QImage &a, const QImage &b) {
    Diff d;
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 1; y + 1 < a.height(); ++y)
        for (int x = 1; x + 1 < a.width(); ++x) {
            bool inside = true;
            for (int dy = -1; dy <= 1 && inside; ++dy)
                for (int dx = -1; dx <= 1 && inside; ++dx)
                    inside = qAlpha(a.pixel(x + dx, y + dy)) == 255 && qAlpha(b.pixel(x + dx, y + dy)) == 255;
            if (!inside) continue;
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                const int delta = std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF));
                d.max = std::max(d.max, delta);
                sum += delta;
                ++count;
            }
        }
    d.mean = count ? double(sum) / double(count) : 0;
    return d;
}

QImage blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

TEST(ProjectiveWarp, TheIdentityKeepsEveryPixelAndALeanMatchesThePainter) {
    const QImage source = warpSample({240, 150});
    const QImage same = warp::warped(source, {}, QRect(QPoint(0, 0), source.size()));
    EXPECT_EQ(same, source);

    const QSize target(260, 170);
    for (const QPointF lean : {QPointF(1, 1), QPointF(-1, 0.4), QPointF(0.3, -1)}) {
        const QTransform t = tilt::transformFor(lean, QSizeF(source.size())) * QTransform::fromTranslate(10, 10);
        QImage byPainter = blank(target);
        {
            QPainter p(&byPainter);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(t);
            p.drawImage(QPointF(0, 0), source);
        }
        QImage byWarp = blank(target);
        {
            QPainter p(&byWarp);
            warp::drawWarped(p, source, t);
        }
        const Diff d = insideDiff(byPainter, byWarp);
        EXPECT_LE(d.max, 4) << lean.x() << "," << lean.y();
        EXPECT_LT(d.mean, 0.7) << lean.x() << "," << lean.y();
        // Nothing lands outside the picture's quad.
        EXPECT_EQ(qAlpha(byWarp.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(byWarp.pixel(target.width() - 1, target.height() - 1)), 0);
    }
}

TEST(ProjectiveWarp, TheGlareMatchesARadialGradientClippedToTheCard) {
    const QImage source = warpSample({240, 150});
    const QSizeF size(source.size());
    const QTransform t = tilt::transformFor(QPointF(0.8, -0.6), size) * QTransform::fromTranslate(10, 10);
    warp::Glare glare{.centre = QPointF(0.9 * size.width(), 0.2 * size.height()),
                      .radius = 0.9 * size.height(),
                      .alpha = 0.22,
                      .size = size,
                      .cornerRadius = 20};
    QImage byPainter = blank({260, 170});
    {
        QPainter p(&byPainter);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(t);
        p.drawImage(QPointF(0, 0), source);
        QRadialGradient g(glare.centre, glare.radius);
        g.setColorAt(0, QColor(255, 255, 255, int(std::lround(0.22 * 255))));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), size), 20, 20);
        p.fillPath(clip, g);
    }
    QImage byWarp = blank({260, 170});
    {
        QPainter p(&byWarp);
        warp::drawWarped(p, source, t, &glare);
    }
    const Diff d = insideDiff(byPainter, byWarp);
    EXPECT_LE(d.max, 5);
    EXPECT_LT(d.mean, 0.8);
    // The glare is there: the warped picture is lighter than the bare one near its centre.
    QImage bare = blank({260, 170});
    {
        QPainter p(&bare);
        warp::drawWarped(p, source, t);
    }
    const QPoint near = t.map(glare.centre + QPointF(-30, 20)).toPoint();
    EXPECT_GT(qGray(byWarp.pixel(near)), qGray(bare.pixel(near)) + 10);
}

TEST(ProjectiveWarp, ThePaintersDeviceScaleAndOffsetAreKept) {
    // At pixel ratio 2 and a translated painter the warped picture lands where QPainter puts it.
    const QImage source = warpSample({240, 150});
    QImage source2x = source.scaled(source.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    source2x.setDevicePixelRatio(2);
    const QTransform lean = tilt::transformFor(QPointF(-0.7, 0.9), QSizeF(source.size()));
    const auto draw = [&](bool byWarp) {
        QImage target = blank({560, 380});
        target.setDevicePixelRatio(2);
        QPainter p(&target);
        p.translate(12, 9);
        if (byWarp) {
            warp::drawWarped(p, source2x.copy(), QTransform::fromScale(0.5, 0.5) * lean);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setRenderHint(QPainter::Antialiasing);
            p.setTransform(lean, true);
            p.drawImage(QPointF(0, 0), source2x);
        }
        p.end();
        return target;
    };
    const Diff d = insideDiff(draw(false), draw(true));
    EXPECT_LE(d.max, 4);
    EXPECT_LT(d.mean, 0.6);
}

TEST(ProjectiveWarp, TheGlareLightensEachPixelAsItsDistanceGivesAndLeavesTransparentOnes) {
    // Opaque pixels of varied colours, every third column transparent, drawn unmoved under the
    // glare: each opaque channel c becomes a + c·(255 − a)/255, rounded, where a is the glare's
    // white at the pixel's centre, and each transparent pixel stays transparent. A glare so wide
    // that it is even is exact; a narrow one is within a unit of its table.
    const QSize size(61, 41);
    QImage source(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            source.setPixel(x, y, x % 3 == 0 ? 0u : qRgb((x * 37 + y) % 256, (x * 11 + 90) % 256, (y * 53 + x) % 256));
    struct Case {
        double radius;
        int tolerance;
    };
    for (const Case &c : {Case{1e6, 0}, Case{17, 1}}) {
        const QPointF centre(30, 20);
        const warp::Glare glare{.centre = centre, .radius = c.radius, .alpha = 0.2, .size = QSizeF(size)};
        const QImage out = warp::warped(source, {}, QRect(QPoint(0, 0), size), &glare);
        ASSERT_EQ(out.size(), size);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb in = source.pixel(x, y);
                const QRgb seen = out.pixel(x, y);
                if (x % 3 == 0) {
                    worst = std::max(worst, seen ? 255 : 0);
                    continue;
                }
                const double d = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y()) / c.radius;
                const int white = d < 1 ? int(std::lround(0.2 * 255 * (1 - d))) : 0;
                const auto lit = [white](int v) { return white + int(std::lround(v * (255 - white) / 255.0)); };
                worst = std::max({worst, std::abs(qRed(seen) - lit(qRed(in))), std::abs(qGreen(seen) - lit(qGreen(in))),
                                  std::abs(qBlue(seen) - lit(qBlue(in)))});
            }
        EXPECT_LE(worst, c.tolerance) << "radius " << c.radius;
    }
}

TEST(ProjectiveWarp, APictureSharedOverThreadsMatchesOneWarpedInStrips) {
    // Large enough to go out over the pool's threads; strips of 40 rows each stay on this one.
    // Every row is worked out from its own place alone, so the two must agree to the bit.
    const QImage source = warpSample({700, 440});
    const QSizeF size(source.size());
    const QTransform t = tilt::transformFor(QPointF(0.6, 0.9), size) * QTransform::fromTranslate(12, 8);
    const warp::Glare glare{.centre = QPointF(500, 90), .radius = 400, .alpha = 0.22, .size = size, .cornerRadius = 20};
    const QRect bounds = warp::deviceBounds(source.size(), t);
    ASSERT_GT(qint64(bounds.width()) * bounds.height(), 4 * 64 * 1024);
    const QImage whole = warp::warped(source, t, bounds, &glare, {});
    QImage strips(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    for (int top = 0; top < bounds.height(); top += 40) {
        const QRect strip(bounds.left(), bounds.top() + top, bounds.width(), std::min(40, bounds.height() - top));
        const QImage part = warp::warped(source, t, strip, &glare, {});
        for (int y = 0; y < part.height(); ++y)
            std::copy_n(reinterpret_cast<const QRgb *>(part.constScanLine(y)), part.width(),
                        reinterpret_cast<QRgb *>(strips.scanLine(top + y)));
    }
    EXPECT_EQ(whole, strips);
}

}  // namespace projective_warp_test

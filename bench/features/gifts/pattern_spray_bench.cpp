// The pattern spray: one animated frame of a pixel-mode spray on a 390 × 420 face (14 copies of a
// 120 px motif) against drawing the same 14 copies, already placed, with the same opacities from a
// plain array; and the floor, one blit of a 390 × 420 premultiplied layer.

#include "src/features/gifts/pattern_spray.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <benchmark/benchmark.h>

#include <array>

namespace pattern_spray_bench {

constexpr int kFaceWidth = 390;
constexpr int kFaceHeight = 420;
constexpr int kMotifPx = 120;
constexpr double kScale = 1.0;
// One fixed moment of the animation, shared by the painter and sprayCopy(), so the iterations
// repeat one frame instead of moving through the cycle.
constexpr double kCycle = 0.37;

QImage motif() {
    QImage image(kMotifPx, kMotifPx / 2, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before the ellipse is
    // painted.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFD, 0xE6, 0x8A));
    // The 4 px margin leaves a 112 × 52 ellipse inside the 120 × 60 image, so its antialiased edge
    // is not cut off.
    p.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    return image;
}

QImage layer() {
    QImage image(kFaceWidth, kFaceHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1E, 0x1B, 0x4B));
    return image;
}

struct Placed {
    QTransform transform;
    QRectF rect;
    double opacity;
};

void sprayFrame(benchmark::State &state) {
    // Built before the loop, so making the motif is not timed.
    const SprayPainter painter{motif(), kScale, false, kCycle};
    QImage target = layer();
    for (auto _ : state) {
        QPainter p(&target);
        painter.paint(p, QSizeF(kFaceWidth, kFaceHeight));
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void placedCopies(benchmark::State &state) {
    const QImage image = motif();
    std::array<Placed, pattern_spray::kPixelCopies> copies;
    // The cast keeps the division from truncating: 60 / 120 gives 0.5 instead of 0.
    const double aspect = double(image.height()) / image.width();
    for (int i = 0; i < pattern_spray::kPixelCopies; ++i) {
        const SprayCopy c = sprayCopy(i, false, QSizeF(kFaceWidth, kFaceHeight), kScale, kCycle);
        QTransform t;
        // The last call acts on the points first: a copy is scaled, then rotated, then moved to
        // its centre. This relies on the rectangle below being centred on the origin; a width of
        // 120 gives (-60, -30, 120, 60).
        t.translate(c.centre.x(), c.centre.y());
        t.rotate(c.rotation);
        t.scale(c.scale, c.scale);
        const double h = c.width * aspect;
        copies[i] = {t, QRectF(-c.width / 2, -h / 2, c.width, h), c.opacity};
    }
    QImage target = layer();
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const Placed &copy : copies) {
            // Replaces the previous copy's transform instead of adding to it, so no save and
            // restore is needed.
            p.setTransform(copy.transform);
            p.setOpacity(copy.opacity);
            p.drawImage(copy.rect, image);
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void layerBlit(benchmark::State &state) {
    QImage source = layer();
    // Half-transparent black, so the blit has to blend with the target instead of copying opaque
    // pixels.
    source.fill(QColor(0, 0, 0, 128));
    QImage target = layer();
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(0, 0, source);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

}  // namespace pattern_spray_bench

BENCHMARK(pattern_spray_bench::sprayFrame)->Name("BM_SprayPixelFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(pattern_spray_bench::placedCopies)->Name("BM_SprayReferencePlaced")->Unit(benchmark::kMicrosecond);
BENCHMARK(pattern_spray_bench::layerBlit)->Name("BM_SprayFloorLayerBlit")->Unit(benchmark::kMicrosecond);

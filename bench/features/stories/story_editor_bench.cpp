// The story editor's drawing: one drag update with 100 finished strokes of 500 points on the
// 384-wide canvas (the kept picture of the finished strokes and the stroke in progress over it),
// against blitting a prepared picture of those strokes and painting the stroke in progress; the
// blit alone as the floor; and the same update with 1 finished stroke.

#include "src/features/stories/creator/story_stroke_cache.h"
#include "src/features/stories/media/story_drawing_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace story_editor_bench {

constexpr QSizeF kCanvas{384, 682.67};

QList<StoryStroke> strokes(int count, int points) {
    QList<StoryStroke> out;
    for (int s = 0; s < count; ++s) {
        StoryStroke stroke{.color = 0xFFFF5C6C, .width = 0.012, .points = {}};
        for (int i = 0; i < points; ++i)
            stroke.points.append(QPointF(0.05 + 0.9 * i / points, 0.1 + 0.015 * s + 0.02 * std::sin(i / 9.0)));
        out.append(stroke);
    }
    return out;
}

// The stroke in progress: 60 points so far.
StoryStroke current() {
    StoryStroke stroke{.color = 0xFFFFFFFF, .width = 0.012, .points = {}};
    for (int i = 0; i < 60; ++i) stroke.points.append(QPointF(0.2 + i * 0.005, 1.2 + 0.05 * std::cos(i / 5.0)));
    return stroke;
}

QImage target() {
    QImage image(kCanvas.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void BM_DragUpdate(benchmark::State &state) {
    const QList<StoryStroke> finished = strokes(int(state.range(0)), 500);
    const std::optional<StoryStroke> live = current();
    StoryStrokeCache cache;
    QImage image = target();
    {
        QPainter p(&image);
        cache.paint(p, kCanvas, 1.0, finished, 1, live);  // the kept picture is made once
    }
    for (auto _ : state) {
        QPainter p(&image);
        cache.paint(p, kCanvas, 1.0, finished, 1, live);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    if (cache.redraws() != 1) state.SkipWithError("the kept picture was drawn again");
}
BENCHMARK(BM_DragUpdate)->Arg(100)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BlitAndCurrent(benchmark::State &state) {
    QImage prepared = target();
    {
        QPainter p(&prepared);
        p.setRenderHint(QPainter::Antialiasing);
        StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(strokes(100, 500))).paint(p, kCanvas);
    }
    const StoryDrawingPainter live(std::make_shared<const QList<StoryStroke>>(QList<StoryStroke>{current()}));
    QImage image = target();
    for (auto _ : state) {
        QPainter p(&image);
        p.drawImage(QPointF(0, 0), prepared);
        p.setRenderHint(QPainter::Antialiasing);
        live.paint(p, kCanvas);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlitAndCurrent)->Unit(benchmark::kMicrosecond);

void BM_BlitOnly(benchmark::State &state) {
    QImage prepared = target();
    {
        QPainter p(&prepared);
        StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(strokes(100, 500))).paint(p, kCanvas);
    }
    QImage image = target();
    for (auto _ : state) {
        QPainter p(&image);
        p.drawImage(QPointF(0, 0), prepared);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BlitOnly)->Unit(benchmark::kMicrosecond);

}  // namespace story_editor_bench

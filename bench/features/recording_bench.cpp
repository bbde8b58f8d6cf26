// One frame of the live waveform of a recording, at one minute (857 levels) and ten minutes
// (8,571 levels), against a reference that paints the same bars from a plain array. The painter
// reads only the newest slots + 2 levels, so the ten-minute frame costs what the one-minute one
// does and stays near the reference.

#include "src/features/chat/voice_recorder.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace recording_bench {

namespace {

constexpr QSize kBox(360, 30);

QList<double> levelsOf(int n) {
    QList<double> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out.append(0.5 + 0.5 * std::sin(i * 0.37));
    return out;
}

void BM_LiveWaveform(benchmark::State &state) {
    const QList<double> levels = levelsOf(int(state.range(0)));
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    LiveWaveformPainter painter{&levels, 0.4, QColor(0x7C, 0x5C, 0xFF)};
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        painter.paint(p, QSizeF(kBox));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LiveWaveform)->Arg(857)->Arg(8571);

// The same bars (positions, fade, heights) from a plain array, without the painter.
void BM_ReferenceBars(benchmark::State &state) {
    const QList<double> source = levelsOf(int(state.range(0)));
    const std::vector<double> levels(source.begin(), source.end());
    QImage image(kBox, QImage::Format_ARGB32_Premultiplied);
    const QColor color(0x7C, 0x5C, 0xFF);
    const double w = kBox.width();
    const double h = kBox.height();
    const int slots = int(w / 5);
    const size_t n = levels.size();
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i <= slots + 1 && size_t(i) < n; ++i) {
            const double x = w - 2 - (i + 0.4) * 5;
            if (x < -5) break;
            const double f = std::clamp(x / 40, 0.0, 1.0);
            const double bh = std::max(2.6, levels[n - 1 - size_t(i)] * (h - 4) * f);
            QColor c = color;
            c.setAlphaF(float(0.3 + 0.7 * f));
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, (h - bh) / 2, 2.9, bh), 2, 2);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ReferenceBars)->Arg(8571);

}  // namespace

}  // namespace recording_bench

// The GIF tab's grid: a frame of 48 results with their previews decoded against drawing the same
// pictures into the same tile rectangles; and a next page appended to the following frame, page
// 10 against page 1, with the view at the end of the list as when paging starts.

#include "src/features/panels/gif_grid.h"
#include "src/state/app_state.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace gif_grid_bench {

using namespace stickerpanel;

namespace {

constexpr int kGridWidth = 374;
constexpr int kGridHeight = 432;
constexpr int kPageSize = 24;
// The tiles as the grid lays them out: 8 from the sides, 6 apart, 4:3, rows 6 apart.
constexpr double kBenchPad = 8, kBenchGap = 6;

QImage benchPreview(int n) {
    QImage image(170, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromHsv((n * 47) % 360, 160, 220));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 6));
    p.drawEllipse(QPointF(85, 64), 30 + n % 20, 30 + n % 20);
    return image;
}

QList<GifData> benchGifs(int count) {
    QList<GifData> out;
    for (int n = 0; n < count; ++n) {
        const QString id = QStringLiteral("g%1").arg(n);
        out.append(GifData{.id = id,
                           .url = QStringLiteral("https://gifs.example/%1.gif").arg(id),
                           .previewUrl = QStringLiteral("https://gifs.example/%1_sm.webp").arg(id),
                           .width = 320,
                           .height = 240,
                           .title = QStringLiteral("cat %1").arg(n)});
    }
    return out;
}

struct GridHost {
    explicit GridHost(int results) {
        state.settings.reduceMotion = true;
        host.resize(kGridWidth, kGridHeight);
        grid = new GifGrid(state, {}, {}, &host);
        grid->setGeometry(host.rect());
        seed(results);
        grid->setGifs(benchGifs(results));
        host.show();
        frame = QImage(host.size(), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    ~GridHost() { state.dispose(); }
    void seed(int upTo) {
        for (int n = seeded; n < upTo; ++n)
            grid->seedPreview(QStringLiteral("https://gifs.example/g%1_sm.webp").arg(n), benchPreview(n));
        seeded = std::max(seeded, upTo);
    }
    void render() {
        frame.fill(Qt::transparent);
        grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    AppState state;
    QWidget host;
    GifGrid *grid = nullptr;
    QImage frame;
    int seeded = 0;
};

void BM_GifGridFrame48(benchmark::State &s) {
    GridHost h(48);
    for (auto _ : s) h.render();
}
BENCHMARK(BM_GifGridFrame48)->Unit(benchmark::kMicrosecond);

// The reference: the visible tiles' pictures drawn into the same rectangles, cover-fitted.
void BM_GifGridFrameReference(benchmark::State &s) {
    QList<QImage> previews;
    for (int n = 0; n < 48; ++n) previews.append(benchPreview(n));
    const double w = (kGridWidth - 2 * kBenchPad - kBenchGap) / 2, h = w * 3 / 4;
    QImage frame(kGridWidth, kGridHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : s) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < previews.size(); ++i) {
            const QRectF tile(kBenchPad + (i % 2) * (w + kBenchGap), (i / 2) * (h + kBenchGap), w, h);
            if (tile.top() >= kGridHeight) break;
            const QSizeF size = QSizeF(previews[i].size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(tile.center() - QPointF(size.width() / 2, size.height() / 2), size), previews[i]);
        }
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_GifGridFrameReference)->Unit(benchmark::kMicrosecond);

// Page `n` (of 24) appended while the view rests at the end, to its next frame.
void BM_GifGridPageAppended(benchmark::State &s) {
    const int page = int(s.range(0));
    const int before = (page - 1) * kPageSize;
    GridHost h(before);
    h.seed(before + kPageSize);
    const QList<GifData> shorter = benchGifs(before), longer = benchGifs(before + kPageSize);
    for (auto _ : s) {
        s.PauseTiming();
        h.grid->setGifs(shorter);
        h.grid->list().scrollToEdge(VirtualList::Edge::End);
        h.render();
        s.ResumeTiming();
        h.grid->setGifs(longer);
        h.render();
    }
}
BENCHMARK(BM_GifGridPageAppended)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace gif_grid_bench

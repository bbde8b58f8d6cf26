// Frame cost of the virtual list: one frame of about 50 visible mixed rows (bubbles, day
// separators) painted through the list from the rows' cached bitmaps, against a plain loop that
// paints the same rows from the same cached QTextLayouts each time; and the same frame over 1k
// and 100k rows, which must cost the same (the visible range is a binary search, nothing walks
// all rows).

#include "tools/gallery/mixed_rows.h"
#include "src/theme/watch_tokens.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace virtual_list_bench {

namespace {

const QSize kViewport(480, 3100);  // tall enough for about 50 rows of a conversation

class BenchTokens : public TokenSource {
public:
    std::shared_ptr<const ThemeTokens> tokens() const override { return _tokens; }
    int localeVersion() const override { return 0; }

private:
    std::shared_ptr<const ThemeTokens> _tokens =
        std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QStringLiteral("purple"), 1.0);
};

// A shown list over `count` conversation rows, scrolled to the middle.
struct Frame {
    explicit Frame(int count)
        : rows(MixedRows::conversation(count)) {
        list = std::make_unique<VirtualList>(rows, tokens, VirtualList::Mode::Bottom);
        list->resize(kViewport);
        list->show();
        list->scrollTo(list->maxScroll() / 2);
        list->scrollTo(list->maxScroll() / 2);  // again, now that the rows around are measured
        image = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    int visible() const {
        const auto [first, last] = list->visibleRows();
        return last - first + 1;
    }

    BenchTokens tokens;
    MixedRows rows;
    std::unique_ptr<VirtualList> list;
    QImage image;
};

void BM_ListFrame(benchmark::State &state) {
    Frame f(int(state.range(0)));
    for (auto _ : state) {
        f.image.fill(Qt::transparent);
        f.list->viewport()->render(&f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
    state.counters["visible_rows"] = f.visible();
}
BENCHMARK(BM_ListFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The reference: the same visible rows painted straight from layouts made once, without the list.
void BM_PlainReferenceFrame(benchmark::State &state) {
    Frame f(1000);
    f.rows.rasterRows = false;
    const auto [first, last] = f.list->visibleRows();
    struct Cached {
        int row;
        QRectF rect;
        RowLayout layout;
    };
    std::vector<Cached> cached;
    for (int row = first; row <= last; ++row) {
        cached.push_back({row, f.list->rowRect(row), f.rows.layoutRow(row, f.list->viewport()->width())});
    }
    const auto tokens = f.tokens.tokens();
    for (auto _ : state) {
        f.image.fill(Qt::transparent);
        QPainter p(&f.image);
        for (const Cached &c : cached) {
            p.save();
            f.rows.paintRow(p, c.row, c.rect, c.layout, RowPaintState{.tokens = *tokens});
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
    state.counters["visible_rows"] = double(cached.size());
}
BENCHMARK(BM_PlainReferenceFrame)->Unit(benchmark::kMillisecond);

// Opening a long conversation: building the rows' slots and measuring what comes into view.
void BM_ListRowsChanged(benchmark::State &state) {
    Frame f(int(state.range(0)));
    for (auto _ : state) {
        f.rows.rows.last().version++;
        f.list->rowsChanged();
    }
}
BENCHMARK(BM_ListRowsChanged)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace virtual_list_bench

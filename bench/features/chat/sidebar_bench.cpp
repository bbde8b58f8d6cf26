// Frame cost of the chat-list sidebar: one frame of the list with 1,000 chats at 332 x 720 (only
// the visible rows are painted), against a plain loop that paints the same rows from layouts made
// once, without the list; and a frame after a one-row scroll step.

#include "src/features/chat/sidebar/sidebar.h"
#include "src/state/app_state.h"
#include "src/widgets/virtual_list.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <memory>

namespace sidebar_bench {

namespace {

struct Frame {
    Frame() {
        state.settings.reduceMotion = true;
        state.sync.chatsLoaded = true;
        for (int i = 0; i < 1000; ++i) {
            Chat c;
            c.id = QString("c%1").arg(i);
            c.name = QString("Chat number %1 with a longer name").arg(i);
            c.av = "#3478F6";
            c.txt = "C";
            c.prev = "The last message of this chat, long enough to be cut at the end";
            c.time = "12:34";
            c.unread = i % 7;
            c.pin = i < 3;
            c.mute = i % 5 == 0;
            state.chats << c;
        }
        state._bumpChats();
        sidebar = std::make_unique<Sidebar>(state);
        sidebar->resize(332, 720);
        sidebar->show();
        list = sidebar->list();
        list->scrollTo(58 * 10);
        image = QImage(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        render();
    }
    void render() {
        image.fill(Qt::transparent);
        list->viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    AppState state;
    std::unique_ptr<Sidebar> sidebar;
    VirtualList *list = nullptr;
    QImage image;
};

void BM_SidebarFrame(benchmark::State &s) {
    Frame f;
    for (auto _ : s) f.render();
    const auto [first, last] = f.list->visibleRows();
    s.counters["visible_rows"] = last - first + 1;
}
BENCHMARK(BM_SidebarFrame)->Unit(benchmark::kMillisecond);

// The floor: the same visible rows painted straight from their layouts, made once.
void BM_SidebarReferenceFrame(benchmark::State &s) {
    Frame f;
    auto &rows = const_cast<SidebarRows &>(f.sidebar->rows());
    const auto [first, last] = f.list->visibleRows();
    struct Cached {
        int row;
        QRectF rect;
        RowLayout layout;
    };
    std::vector<Cached> cached;
    for (int row = first; row <= last; ++row)
        cached.push_back({row, f.list->rowRect(row), rows.layoutRow(row, f.list->viewport()->width())});
    const auto tokens = f.state.tokens();
    for (auto _ : s) {
        f.image.fill(Qt::transparent);
        QPainter p(&f.image);
        for (const Cached &c : cached) rows.paintRow(p, c.row, c.rect, c.layout, RowPaintState{.tokens = *tokens});
        p.end();
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_SidebarReferenceFrame)->Unit(benchmark::kMillisecond);

// One row down or up, then the frame.
void BM_SidebarScrollStep(benchmark::State &s) {
    Frame f;
    double at = f.list->scrollPosition();
    bool down = true;
    for (auto _ : s) {
        at += down ? 58 : -58;
        down = !down;
        f.list->scrollTo(at);
        f.render();
    }
}
BENCHMARK(BM_SidebarScrollStep)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace sidebar_bench

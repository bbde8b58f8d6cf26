// The conversation pane with real message rows: one frame of 50 visible rows with warm caches
// against drawing the same texts from cached QTextLayouts on plain rounded rectangles; opening a
// chat of 100,000 messages against one of 100, to the first painted frame; a new message in
// each; and the list paints in ten idle seconds after settling.

#include "bench/features/chat/chat_timeline.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/day_grouping.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/pane/message_list.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/edge_fade.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTextLayout>
#include <benchmark/benchmark.h>

namespace chat_pane_bench {

namespace {

using chat_timeline::timeline;

struct Window {
    /// Opens chat "c1" of `messages`; with `alongside`, a second chat of that many is loaded first.
    explicit Window(int messages, int height = 2400, int alongside = 0) {
        window.resize(1000, height);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        if (alongside > 0) {
            Chat other = chat;
            other.id = "c2";
            state->chats.append(other);
            state->msgs["c2"] = timeline(alongside);
        }
        state->sync.historyLoaded.insert("c1");
        state->msgs["c1"] = timeline(messages);
        state->openChat.activeChatId = "c1";
    }
    void open() {
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(window.rect());
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~Window() {
        delete panel;
        state->dispose();
    }
    VirtualList &list() { return panel->messageList()->list(); }
    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

void BM_PaneFrameOf50Rows(benchmark::State &state) {
    Window w(2000);
    w.open();
    const auto [first, last] = w.list().visibleRows();
    state.counters["rows"] = last - first + 1;
    QImage target(w.list().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&target);
        // Only what the list paints: its viewport fills no background of its own (the pane's
        // wallpaper lies under it), while render() would fill one as for a window.
        w.list().viewport()->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
}
BENCHMARK(BM_PaneFrameOf50Rows)->Unit(benchmark::kMillisecond);

void BM_SameTextsOnRoundedRects(benchmark::State &state) { chat_timeline::sameTextsOnRoundedRects(state); }
BENCHMARK(BM_SameTextsOnRoundedRects)->Unit(benchmark::kMillisecond);

// Both runs hold the same two chats in memory, 100 and 100,000 messages, and open one of them:
// filling the state writes 64 MB either way, so both opens start with caches as cold, and the
// difference is what the open chat's length costs. The second argument 1 fades the list's edges
// through a graphics effect that renders the whole list offscreen on every paint, for
// comparison with the list masking its own bands (0).
void BM_OpenChatToFirstPaint(benchmark::State &state) {
    const int n = int(state.range(0));
    const int other = n == 100 ? 100'000 : 100;
    EdgeFade::setEffectForEveryChild(state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<Window>(n, 800, other);
        state.ResumeTiming();
        w->open();
        w->list().viewport()->repaint();
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
    EdgeFade::setEffectForEveryChild(false);
}
BENCHMARK(BM_OpenChatToFirstPaint)
    ->ArgNames({"messages", "effect"})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Where the days of a conversation start, found over its whole timeline as opening it does (the
// rows themselves are made as they come into view).
void BM_DayRowIndex(benchmark::State &state) {
    const QList<Message> rows = timeline(int(state.range(0)));
    DayRowIndex index;
    for (auto _ : state) {
        index.build(rows, QStringLiteral("2024-06-01"));
        benchmark::DoNotOptimize(index.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DayRowIndex)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A message arriving in an open chat of 100 or 100,000 messages, from the state's append to the
// painted frame: the pane reads the timeline in place (the append copies no message), the rows
// are extended and the list takes the change near its view, so both cost the same.
void BM_NewMessageToPaint(benchmark::State &state) {
    Window w(int(state.range(0)), 800);
    w.open();
    // Room for the appends: a list grows geometrically, so its rare reallocation is spread over
    // the appends; left in, it would be the whole first, timed iteration.
    w.state->msgs["c1"].reserve(w.state->msgs["c1"].size() + 20'000);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Message m = w.state->msgs["c1"].constLast();
        m.id = "new" + QString::number(next++);
        m.seq += 1;
        m.timeUnix += 30;
        state.ResumeTiming();
        w.state->msgs["c1"].append(std::move(m));
        w.state->_bumpMsgs();
        w.state->notify();
        QApplication::processEvents();
        w.list().viewport()->repaint();
    }
}
BENCHMARK(BM_NewMessageToPaint)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_IdlePaintsIn10s(benchmark::State &state) {
    for (auto _ : state) {
        Window w(500, 800);
        w.open();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
        const int before = w.list().paintCount();
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 50);
        state.counters["paints"] = w.list().paintCount() - before;
    }
}
BENCHMARK(BM_IdlePaintsIn10s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

}  // namespace chat_pane_bench

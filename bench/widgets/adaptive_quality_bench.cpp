// What watching frame times costs: a scroll frame of the chat pane (50 visible rows) delivered
// with the window's frame probe and adaptive quality listening, against the same frame without
// them; and `feed` alone against the least a frame counter can do (two counters and a
// comparison), with the heap allocations per frame counted.

#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/message_list.h"
#include "platform/engine/frame_timings.h"
#include "services/adaptive_quality.h"
#include "state/app_state.h"
#include "widgets/virtual_list.h"

#include <QApplication>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> gAllocations{0};

}  // namespace

void *operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace adaptive_quality_bench {

namespace {

QList<Message> timeline(int n) {
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    QList<Message> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.seq = i + 1;
        m.timeUnix = start + qint64(i) * 97;
        m.time = "12:34";
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 5);
            m.senderId = QString("u%1").arg(i % 5);
        }
        m.text = i % 4 == 0 ? QString("ok %1").arg(i) : QString("A short line number %1").arg(i);
        rows << m;
    }
    return rows;
}

// Scrolls the pane by a few rows and back, one frame per step, so that every frame paints
// rows that moved.
void BM_ScrollFrame(benchmark::State &state) {
    const bool watched = state.range(0) != 0;
    QWidget window;
    window.resize(1000, 2400);
    auto *app = new AppState(&window);
    app->settings.reduceMotion = true;
    Chat chat;
    chat.id = "c1";
    chat.name = "Chat";
    app->chats = {chat};
    app->sync.historyLoaded.insert("c1");
    app->msgs["c1"] = timeline(2000);
    app->openChat.activeChatId = "c1";
    auto *panel = new ChatPanel(*app, &window);
    panel->setGeometry(window.rect());
    window.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    std::unique_ptr<platform::WindowFrameProbe> probe;
    AdaptiveQuality quality(AdaptiveQualityEnv{.elapsedMs = [] { return 20'000.0; }});
    if (watched) {
        probe = std::make_unique<platform::WindowFrameProbe>(&window);
        quality.startWith(probe.get(), 60);
    }
    QScrollBar *bar = panel->messageList()->list().verticalScrollBar();
    const int base = bar->value();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(base - 40 * (step++ % 8));
        QApplication::processEvents();
    }
    state.counters["frames"] = probe ? double(probe->frameCount()) : 0.0;
    delete panel;
    app->dispose();
}
BENCHMARK(BM_ScrollFrame)->ArgName("watched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Feed(benchmark::State &state) {
    AdaptiveQuality quality(AdaptiveQualityEnv{.elapsedMs = [] { return 20'000.0; }});
    quality.setEnabled(true);
    double raster = 0;
    const long long before = gAllocations.load();
    long long frames = 0;
    for (auto _ : state) {
        // Fast frames: the governors keep counting windows and never trip.
        raster = raster > 8 ? 1 : raster + 0.5;
        quality.feed(20'000, 1, raster);
        ++frames;
    }
    state.counters["allocs_per_frame"] = double(gAllocations.load() - before) / double(std::max(1LL, frames));
    benchmark::DoNotOptimize(quality.lowPower());
}
BENCHMARK(BM_Feed);

// Two counters and a comparison per frame: the floor.
void BM_TwoCountersAndAComparison(benchmark::State &state) {
    int frames = 0;
    int slow = 0;
    double raster = 0;
    for (auto _ : state) {
        raster = raster > 8 ? 1 : raster + 0.5;
        benchmark::DoNotOptimize(raster);
        ++frames;
        if (raster > 20.8) ++slow;
        if (frames == 120) frames = slow = 0;
        benchmark::DoNotOptimize(frames);
        benchmark::DoNotOptimize(slow);
    }
}
BENCHMARK(BM_TwoCountersAndAComparison);

}  // namespace

}  // namespace adaptive_quality_bench

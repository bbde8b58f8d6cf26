// The ordered chat list that every build of the chat list, the folder counters and the phone
// home list reads: a recompute for 1,000 rows with 10 pinned chats against a plain stable sort
// of the same rows by time, and a read with unchanged keys (a memo hit).

#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace chat_order_bench {

namespace {

constexpr int kRows = 1000;
constexpr int kPins = 10;

QList<Chat> rows() {
    QList<Chat> out;
    for (int i = 0; i < kRows; ++i) {
        Chat c;
        c.id = QStringLiteral("c%1").arg(i);
        c.name = QStringLiteral("Chat %1").arg(i);
        c.prev = QStringLiteral("preview");
        // Times in a scrambled order, so that the sort has work to do.
        c.timeUnix = 1'700'000'000 + (i * 7919) % kRows;
        c.pin = i % (kRows / kPins) == 0;
        out << c;
    }
    return out;
}

struct Fixture {
    platform::PreferencesStore prefs{QString()};
    std::unique_ptr<AppState> state;
    Fixture() {
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs});
        state->chats = rows();
        for (int i = 0; i < kPins; i += 2)
            state->folderState.pinOrder << QStringLiteral("c%1").arg(i * (kRows / kPins));
    }
    ~Fixture() { state->dispose(); }
};

void BM_PlainStableSortByTime(benchmark::State &bench) {
    const QList<Chat> source = rows();
    for (auto _ : bench) {
        QList<Chat> sorted = source;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Chat &a, const Chat &b) { return a.timeUnix > b.timeUnix; });
        benchmark::DoNotOptimize(sorted.constData());
    }
}
BENCHMARK(BM_PlainStableSortByTime);

void BM_VisibleChatsRecompute(benchmark::State &bench) {
    Fixture f;
    for (auto _ : bench) {
        f.state->_bumpChats();
        benchmark::DoNotOptimize(f.state->visibleChats().constData());
    }
}
BENCHMARK(BM_VisibleChatsRecompute);

void BM_VisibleChatsMemoHit(benchmark::State &bench) {
    Fixture f;
    f.state->visibleChats();
    for (auto _ : bench) benchmark::DoNotOptimize(f.state->visibleChats().constData());
}
BENCHMARK(BM_VisibleChatsMemoHit);

}  // namespace

}  // namespace chat_order_bench

// The window state at the size of a large account:
// - a notification that changes one chat's unread counter, with the sidebar shown over 20,000
//   chats against the same over 200 (the rows changed in place are refreshed alone);
// - a new message in one chat's timeline, with the sidebar shown, at 20,000 chats against 200
//   (the row it moves is placed alone), and a chat opened (the rows opened and left change alone);
// - a periodic sync's answer that differs in one chat's preview, taken with the sidebar shown, at
//   20,000 chats against 200 (the row changes in place); beside it the same answer taken as a new
//   list, as every answer that changes anything was taken before, and the comparison that finds
//   the changed row (it runs a slice of time at a time, the event loop turning in between);
// - 5,000 live new messages applied to 50 chats (ingestion, counters, previews, one notification
//   for the burst), against 5,000 plain appends of the same messages to the same timelines;
// - the chat lookup by id at 1k, 10k and 100k chats.

#include "features/chat/sidebar/sidebar.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"
#include "state/chat_list_diff.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <memory>

namespace scale_bench {

namespace {

Chat makeChat(int i) {
    Chat c;
    c.id = QStringLiteral("c%1").arg(i);
    c.name = QStringLiteral("Chat number %1").arg(i);
    c.av = "#3478F6";
    c.txt = "C";
    c.prev = QStringLiteral("The last message of chat %1").arg(i);
    c.time = "12:34";
    c.timeUnix = 1'700'000'000 - i;
    c.unread = 1;
    return c;
}

struct Window {
    explicit Window(int chats) {
        state = std::make_unique<AppState>(AppStateEnv{.preferences = &prefs});
        state->settings.reduceMotion = true;
        // Desktop notifications are the platform's work, not the state's.
        state->settings.notifPrefs[QStringLiteral("private")] = false;
        state->sync.chatsLoaded = true;
        for (int i = 0; i < chats; ++i) state->chats << makeChat(i);
        state->_bumpChats();
    }
    void showSidebar() {
        sidebar = std::make_unique<Sidebar>(*state);
        sidebar->resize(332, 720);
        sidebar->show();
        // The first layout queues more work (the header's measure, the first paint): all of it
        // belongs to the set-up, not to what a benchmark times.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    ~Window() {
        sidebar.reset();
        state->dispose();
    }
    platform::PreferencesStore prefs{QString()};
    std::unique_ptr<AppState> state;
    std::unique_ptr<Sidebar> sidebar;
};

// A chat on screen changes its counter; the state notifies and the window handles the turn.
void BM_NotifyOneChat(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    w.showSidebar();
    const QString id = QStringLiteral("c3");
    int unread = 1;
    for (auto _ : bench) {
        w.state->_chatListRow(id)->unread = ++unread;
        w.state->_touchChat(id);
        w.state->notify();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_NotifyOneChat)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// A chat's own timeline changes (a bot's answer appended, as a send or a history page changes
// it): the state tells which timeline moved, so the ordered lists place that one row again.
void BM_TimelineOfOneChat(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    w.showSidebar();
    const QString id = QStringLiteral("c3");
    int i = 0;
    for (auto _ : bench) {
        Message m;
        m.id = QStringLiteral("b%1").arg(++i);
        m.seq = i;
        m.text = QStringLiteral("answer %1").arg(i);
        m.timeUnix = 1'700'000'100 + i;
        w.state->appendBotMessage(id, m);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TimelineOfOneChat)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// Two chats opened in turn, each with unread messages the first time: the rows of the chats
// opened and left change in place.
void BM_OpenChat(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    w.showSidebar();
    int i = 0;
    for (auto _ : bench) {
        w.state->openChatWith(QStringLiteral("c%1").arg(3 + (i++ % 2)));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_OpenChat)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// The turn that ends a sync whose answer differs in one chat's preview (a new last message: its
// time and counter move too, so the row goes to the head of the list): the answer's rows are
// taken, the state notifies and the window handles the turn. The comparison that found the row
// ran before, a slice at a time (BM_SyncAnswerCompare); each answer differs in the same row, so
// its result holds for every one.
void BM_SyncAnswerOneChanged(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    w.showSidebar();
    QList<Chat> answer = w.state->chats.toList();
    const auto newMessage = [&answer](int i) {
        answer[3].prev = QStringLiteral("answer %1").arg(i);
        answer[3].timeUnix = 1'700'000'100 + i;
        ++answer[3].unread;
    };
    newMessage(0);
    ChatListDiff diff;
    diff.read(w.state->chats, answer, 0, answer.size());
    if (!diff.few() || diff.changed.size() != 1) bench.SkipWithError("the answer should differ in one row");
    int i = 0;
    for (auto _ : bench) {
        ChatRows before = w.state->_takeRefreshedChats(answer, diff);
        QCoreApplication::processEvents();
        answer[3] = w.state->chats[3];
        newMessage(++i);
    }
}
BENCHMARK(BM_SyncAnswerOneChanged)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// The same answer taken as a new list: every row swapped, reconciled and built again.
void BM_SyncAnswerNewList(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    w.showSidebar();
    ChatListDiff diff;
    diff.sameShown = diff.sameRows = false;
    int i = 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        QList<Chat> answer = w.state->chats.toList();
        answer[3].prev = QStringLiteral("answer %1").arg(++i);
        answer[3].timeUnix = 1'700'000'100 + i;
        ++answer[3].unread;
        bench.ResumeTiming();
        ChatRows before = w.state->_takeRefreshedChats(answer, diff);
        QCoreApplication::processEvents();
        bench.PauseTiming();
        before = ChatRows();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_SyncAnswerNewList)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

// The comparison of such an answer with the shown rows, whole (a refresh spreads it over slices).
void BM_SyncAnswerCompare(benchmark::State &bench) {
    Window w(int(bench.range(0)));
    QList<Chat> answer = w.state->chats.toList();
    answer[3].prev = QStringLiteral("answer");
    for (auto _ : bench) {
        ChatListDiff diff;
        diff.read(w.state->chats, answer, 0, answer.size());
        benchmark::DoNotOptimize(diff.changed.data());
    }
}
BENCHMARK(BM_SyncAnswerCompare)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

constexpr int kEvents = 5000;
constexpr int kLiveChats = 50;

Message liveMessage(int i) {
    Message m;
    m.id = QStringLiteral("m%1").arg(i);
    m.seq = i + 1;
    m.text = QStringLiteral("message %1").arg(i);
    m.sender = QStringLiteral("Peer");
    m.senderId = QStringLiteral("peer");
    m.timeUnix = 1'700'000'100 + i;
    m.time = "12:35";
    return m;
}

// Each message as the facade hands it over, then the turn that publishes them. Kept out of line
// so that a profiler can collect this part alone.
[[gnu::noinline]] void applyLiveBurst(AppState &state) {
    for (int i = 0; i < kEvents; ++i) state.ingestRemote(QStringLiteral("c%1").arg(i % kLiveChats), liveMessage(i));
    QCoreApplication::processEvents();
}

// The live road: the burst with and without the sidebar shown.
void BM_LiveEvents(benchmark::State &bench) {
    const bool sidebar = bench.range(0) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto w = std::make_unique<Window>(2000);
        if (sidebar) w->showSidebar();
        bench.ResumeTiming();
        applyLiveBurst(*w->state);
        bench.PauseTiming();
        w.reset();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_LiveEvents)->ArgName("sidebar")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same messages appended to the same timelines, with one notification; out of line as above.
[[gnu::noinline]] void applyPlainAppends(AppState &state) {
    for (int i = 0; i < kEvents; ++i) state.msgs[QStringLiteral("c%1").arg(i % kLiveChats)].append(liveMessage(i));
    state._bumpMsgs();
    state.notify();
    QCoreApplication::processEvents();
}

void BM_PlainAppends(benchmark::State &bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        auto w = std::make_unique<Window>(2000);
        bench.ResumeTiming();
        applyPlainAppends(*w->state);
        bench.PauseTiming();
        w.reset();
        bench.ResumeTiming();
    }
}
BENCHMARK(BM_PlainAppends)->Unit(benchmark::kMillisecond);

// Lookups of ids spread over the whole list (range(1) == 0), or of the same 1,024 ids whatever
// the list's size, so that what the memory holds stays the same (range(1) == 1).
void BM_LookupChat(benchmark::State &bench) {
    const int count = int(bench.range(0));
    Window w(count);
    QStringList ids;
    for (int i = 0; i < 1024; ++i)
        ids << QStringLiteral("c%1").arg(bench.range(1) ? (i * 7919) % 1024 : (i * 7919) % count);
    qsizetype next = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(w.state->_lookupChat(ids[next]));
        next = (next + 1) & 1023;
    }
    bench.counters["rebuilds"] = double(w.state->chatIndex().rebuilds());
}
BENCHMARK(BM_LookupChat)->ArgsProduct({{1000, 10'000, 100'000}, {0, 1}})->ArgNames({"chats", "sameIds"});

}  // namespace

}  // namespace scale_bench

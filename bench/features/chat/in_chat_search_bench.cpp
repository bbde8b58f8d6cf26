// The in-chat search and the date calendar over long chats: a keystroke in a chat of 100k (and
// 200k) loaded messages without a facade, every message matching, to the search bar's repaint,
// against QString::contains over the same texts into a vector; opening the calendar over 100k
// messages to its first frame (with the day rows the conversation's list keeps) against counting
// precomputed day keys; and a rebuild of the open calendar with its day summary warm.

#include "features/chat/pane/day_grouping.h"
#include "features/chat/search/date_calendar.h"
#include "features/chat/search/in_chat_search_bar.h"
#include "state/app_state.h"

#include <QApplication>
#include <QHash>
#include <benchmark/benchmark.h>

#include <vector>

namespace in_chat_search_bench {

namespace {

// About 1,100 messages a day over three months for 100k.
QList<Message> timeline(int n) {
    const qint64 start = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).toSecsSinceEpoch();
    QList<Message> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        Message m;
        m.id = "m" + QString::number(i);
        m.out = i % 3 == 0;
        m.seq = i + 1;
        m.timeUnix = start + qint64(i) * 78;
        m.time = "12:34";
        if (!m.out) {
            m.sender = QString("Sender %1").arg(i % 5);
            m.senderId = QString("u%1").arg(i % 5);
        }
        m.text = QString("Сообщение номер %1").arg(i);
        rows << m;
    }
    return rows;
}

struct Window {
    explicit Window(int messages) {
        window.resize(900, 700);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        state->setClock([] { return QDateTime(QDate(2024, 4, 10), QTime(12, 0)); });
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->msgs["c1"] = timeline(messages);
        state->openChat.activeChatId = "c1";
        state->openChatSearch();
        bar = new InChatSearchBar(*state, &window);
        bar->setGeometry(0, 0, 700, 44);
        calendar = new DateCalendar(*state, &window);
        // The day rows the conversation's list keeps, as the pane hands them to its calendar.
        dayRows.build(state->msgs["c1"], state->today());
        calendar->setDayRows([this](const QList<Message> &shown) -> const DayRowIndex * {
            return shown.constData() == state->msgs["c1"].constData() ? &dayRows : nullptr;
        });
        window.show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    ~Window() { state->dispose(); }
    QWidget window;
    AppState *state = nullptr;
    InChatSearchBar *bar = nullptr;
    DateCalendar *calendar = nullptr;
    DayRowIndex dayRows;
};

// Two queries that every message holds, typed in turn.
const QString kQueries[] = {QStringLiteral("сообщение"), QStringLiteral("Сообщени")};

void BM_KeystrokeMatchingEveryMessage(benchmark::State &state) {
    Window w(int(state.range(0)));
    int turn = 0;
    for (auto _ : state) {
        w.state->setInChatQuery(kQueries[turn++ % 2]);
        w.bar->repaint();
    }
    if (w.state->search.inChatMatches.size() != state.range(0)) state.SkipWithError("not every message matched");
    state.counters["messages"] = double(state.range(0));
}
BENCHMARK(BM_KeystrokeMatchingEveryMessage)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_ReferenceContainsIntoAVector(benchmark::State &state) {
    const QList<Message> messages = timeline(int(state.range(0)));
    std::vector<QString> texts;
    for (const Message &m : messages) texts.push_back(*m.text);
    int turn = 0;
    for (auto _ : state) {
        const QString q = kQueries[turn++ % 2].toLower();
        std::vector<QString> found;
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (it->contains(q, Qt::CaseInsensitive)) found.push_back(*it);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ReferenceContainsIntoAVector)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void BM_CalendarOpenToFirstFrame(benchmark::State &state) {
    Window w(int(state.range(0)));
    for (auto _ : state) {
        // A changed timeline: the day summary is computed afresh.
        ++w.state->msgsVersion;
        w.state->openDateCalendar("2024-03-20");
        w.calendar->repaint();
        state.PauseTiming();
        w.state->closeDateCalendar();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CalendarOpenToFirstFrame)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ReferenceCountPrecomputedDayKeys(benchmark::State &state) {
    const QList<Message> messages = timeline(int(state.range(0)));
    const QStringList keys = effectiveDates(messages, "2024-04-10");
    for (auto _ : state) {
        QHash<QString, qint64> counts;
        for (const QString &key : keys) ++counts[key];
        benchmark::DoNotOptimize(counts);
    }
}
BENCHMARK(BM_ReferenceCountPrecomputedDayKeys)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_CalendarRebuildWarm(benchmark::State &state) {
    Window w(int(state.range(0)));
    w.state->openDateCalendar("2024-03-20");
    const int before = w.calendar->summaries();
    // What every notification of the state costs the open calendar; it paints only when asked.
    for (auto _ : state) w.calendar->rebuild();
    if (w.calendar->summaries() != before) state.SkipWithError("the warm rebuild summarised again");
}
BENCHMARK(BM_CalendarRebuildWarm)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace in_chat_search_bench

// The in-chat search bar and the date calendar in the real conversation pane offscreen, in both
// themes: the bar's status and chevrons, closing in one press, the remote match preview, and the
// calendar's months, arrows, wheel, day taps, selections and deletion.

#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/message_list.h"
#include "features/chat/search/date_calendar.h"
#include "features/chat/search/in_chat_search_bar.h"
#include "fakes/fake_tolvar_families.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

namespace search_views_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The pane's clock: 2024-06-15 12:00 local time.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

// Seconds since the epoch at 10:00 local time on that day, then whole minutes added: on(d, 2) is
// 120 seconds after on(d). Ten in the morning keeps messages of 2024-06-15 before the pane's noon
// clock.
qint64 on(QDate day, int minute = 0) { return QDateTime(day, QTime(10, 0)).toSecsSinceEpoch() + minute * 60; }

// The clock label is made from the same timestamp as timeUnix, so the two can't disagree. The
// sender is fixed, and the preview header test expects the name "Ann".
Message msg(const QString &id, qint64 seq, qint64 time, const QString &text) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.timeUnix = time;
    m.time = QDateTime::fromSecsSinceEpoch(time).toString("HH:mm");
    m.text = text;
    m.sender = QStringLiteral("Ann");
    m.senderId = QStringLiteral("u_ann");
    return m;
}

// Messages on 2024-03-10 (1), 2024-05-30 (2), 2024-06-03 (1), 2024-06-04 (4), 2024-06-15 (1).
QList<Message> history() {
    QList<Message> out;
    qint64 seq = 1;
    // Captures seq by reference, so numbering runs on over the days: m1 is in March, m2 and m3 on
    // May 30, m4 on June 3, m5 to m8 on June 4 and m9 on June 15. The tests name these ids, so a
    // new day in the middle shifts them.
    const auto add = [&](QDate day, int n) {
        for (int i = 0; i < n; ++i, ++seq)
            out << msg(QStringLiteral("m%1").arg(seq), seq, on(day, i), QStringLiteral("text %1").arg(seq));
    };
    add(QDate(2024, 3, 10), 1);
    add(QDate(2024, 5, 30), 2);
    add(QDate(2024, 6, 3), 1);
    add(QDate(2024, 6, 4), 4);
    add(QDate(2024, 6, 15), 1);
    return out;
}

// One test's window, state and panel with a chat already open. The service is not set here: a test
// that needs the fake assigns it after construction, so opening the chat asks the fake for
// nothing.
struct Pane {
    explicit Pane(AppTheme theme, QList<Message> messages = history(), QString chatId = "c1") {
        window.resize(900, 700);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        // A fixed clock keeps "today" at 2024-06-15, so the calendar's last month and its future
        // days are the same whenever the tests run.
        state->setClock([] { return kNow; });
        Chat chat;
        chat.id = chatId;
        chat.name = "Chat";
        state->chats = {chat};
        state->msgs[chatId] = std::move(messages);
        // Marked as loaded before the chat is opened below, so the messages put in msgs stand as
        // its loaded history.
        state->sync.historyLoaded.insert(chatId);
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(0, 0, 900, 700);
        // Shown before anything is checked, since a child of a hidden window never reports
        // isVisible().
        window.show();
        pump();
        state->openChat.activeChatId = chatId;
        state->notify();
        settle();
    }
    // The body runs before the members are destroyed. The state lets go of the fake first, and the
    // panel, which holds a reference to the state, is deleted before the state is disposed.
    ~Pane() {
        state->service = nullptr;
        delete panel;
        state->dispose();
    }
    // Several short rounds instead of one, because work done in one round can queue more for the
    // next.
    void settle() {
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    }
    InChatSearchBar *bar() { return panel->findChild<InChatSearchBar *>(); }
    DateCalendar *calendar() { return panel->findChild<DateCalendar *>(); }
    // A press without its release and without settling, for a control that has to act on the press
    // itself.
    void press(QWidget *w, QPointF at) { QTest::mousePress(w, Qt::LeftButton, {}, at.toPoint()); }
    void tap(QWidget *w, QPointF at) {
        QTest::mousePress(w, Qt::LeftButton, {}, at.toPoint());
        QTest::mouseRelease(w, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    // A null rectangle means the day has no cell in the shown grid. ASSERT returns from this
    // helper alone: the failure is recorded, but the calling test goes on.
    void tapDay(const QString &day) {
        const QRectF cell = calendar()->cellRect(day);
        ASSERT_FALSE(cell.isNull()) << day.toStdString();
        tap(calendar(), cell.center());
    }
    // The index counts buttons of the current mode, so the same number means different actions: 0
    // starts selecting days in normal mode and asks for the deletion in select mode, 1 applies the
    // wheel's month or confirms the deletion.
    void tapFooter(int index) { tap(calendar(), calendar()->footerRect(index).center()); }
    // The search's 220 ms pause ends now.
    void firePause() {
        // Stopped first so that the timer can't also fire by itself later. The timeout signal is
        // then invoked by name, which runs its handlers before the call returns.
        state->search._inChatTimer->stop();
        QMetaObject::invokeMethod(state->search._inChatTimer.data(), "timeout");
    }
    void openCalendar(const QString &day) {
        state->openDateCalendar(day);
        settle();
    }

    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    FakeTolvarService facade;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};

}  // namespace

TEST(InChatSearchBarView, StatusAndChevrons) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(theme == AppTheme::dark ? "dark" : "light");
        Pane p(theme);
        p.state->service = &p.facade;
        p.state->openChatSearch();
        p.settle();
        InChatSearchBar *bar = p.bar();
        ASSERT_TRUE(bar && bar->isVisible());
        EXPECT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); })) << "the field takes the keys";
        // The rows share one pane and run in order, each from the state the one before left, so
        // they can't be reordered or run alone.
        struct Row {
            const char *name;
            std::function<void()> step;
            QString status;
            bool stepping;
        };
        // The steps only run in the loop below. The second row reads the status while the search's
        // pause is still on: settling takes four rounds of 5 ms, well under 220 ms.
        const Row rows[] = {
            {"empty", [] {}, "", false},
            {"waiting for the first batch", [&] { p.state->setInChatQuery("text"); }, "Загрузка…", false},
            {"matches with more to come",
             [&] {
                 // The pause is cancelled and nextMatch() starts the search instead, so a late
                 // timeout can't ask a second time. Two matches and a page flag of true give "1 из
                 // 2+", the plus standing for more to come.
                 p.state->search._inChatTimer->stop();
                 p.facade.reply("lookupHistory", HistoryPage{{msg("m8", 8, on(QDate(2024, 6, 15)), "text 8"),
                                                              msg("m9", 9, on(QDate(2024, 6, 15), 1), "text 9")},
                                                             true});
                 p.state->nextMatch();
             },
             "1 из 2+", true},
            {"run out of pages",
             [&] {
                 // The empty page with false says nothing is left, so the plus goes. Two steps
                 // from the first of two matches end on the second and don't wrap round to the
                 // first.
                 p.facade.reply("lookupHistory", HistoryPage{{}, false});
                 p.state->nextMatch();
                 p.state->nextMatch();
             },
             "2 из 2", true},
            {"no match",
             [&] {
                 // The answer is queued before the query is set, as the request goes out when
                 // firePause() ends the pause.
                 p.facade.reply("lookupHistory", HistoryPage{{}, false});
                 p.state->setInChatQuery("cactus");
                 p.firePause();
             },
             "Нет совпадений", false},
            {"a failed request",
             [&] {
                 // The fake answers with an exception instead of a page, and the status turns into
                 // the retry label.
                 p.facade.fail("lookupHistory", std::make_exception_ptr(std::runtime_error("down")));
                 p.state->setInChatQuery("other");
                 p.firePause();
             },
             "Повторить", false},
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            row.step();
            p.settle();
            EXPECT_EQ(bar->shown().status, row.status);
            EXPECT_EQ(bar->shown().stepping, row.stepping);
        }
        // A tap on the retry asks for the same page again.
        const int asked = p.facade.callCount("lookupHistory");
        // The failed request has to stay the last row, because the tap below lands on the retry
        // label it left. The empty page queued here then turns the label into "Нет совпадений".
        p.facade.reply("lookupHistory", HistoryPage{{}, false});
        p.tap(bar, bar->statusRect().center());
        EXPECT_EQ(p.facade.callCount("lookupHistory"), asked + 1);
        EXPECT_EQ(bar->shown().status, "Нет совпадений");
    }
}

TEST(InChatSearchBarView, OnePressOnCloseWhileTypingCloses) {
    Pane p(AppTheme::dark);
    p.state->openChatSearchWith("#news");
    p.settle();
    InChatSearchBar *bar = p.bar();
    EXPECT_EQ(bar->field()->text(), "#news") << "a hashtag's search shows its text";
    // The field has to hold the focus first, since the case at stake is closing while the user
    // types.
    ASSERT_TRUE(waitUntil([&] { return bar->field()->hasFocus(); }));
    auto *close = bar->findChild<QWidget *>("InChatSearchClose");
    ASSERT_TRUE(close);
    p.press(close, QPointF(close->width() / 2.0, close->height() / 2.0));
    p.settle();
    EXPECT_FALSE(p.state->search.inChatSearchOpen);
    // isHidden() is true only when the bar itself was hidden, while isVisible() would also be
    // false under a hidden parent.
    EXPECT_TRUE(bar->isHidden());
}

TEST(InChatSearchBarView, ARemoteMatchIsPreviewedALoadedOneScrolledTo) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(theme == AppTheme::dark ? "dark" : "light");
        Pane p(theme);
        p.state->service = &p.facade;
        // Pages list the oldest match first, and the search starts from the end: m2 is shown
        // first, and "old", which is not in history(), comes after it.
        p.facade.reply("lookupHistory", HistoryPage{{msg("old", 0, on(QDate(2023, 1, 2)), "text from long ago"),
                                                     msg("m2", 2, on(QDate(2024, 5, 30)), "text 2")},
                                                    true});
        p.state->openChatSearch();
        p.state->setInChatQuery("text");
        p.firePause();
        p.settle();
        auto *preview = p.bar()->findChild<QScrollArea *>("InChatSearchPreview");
        ASSERT_TRUE(preview);
        // The newest match, m2, is loaded: no preview, the list goes to it and highlights it.
        EXPECT_FALSE(preview->isVisible());
        // The jump target is cleared once the list has reached the message, so the wait comes
        // before the highlight is read.
        EXPECT_TRUE(waitUntil([&] { return !p.state->search.jumpTarget; }));
        EXPECT_EQ(p.state->search.highlightId, "m2");
        // The next match is the older one: from m2 of 2024 to "old" of 2023.
        p.state->nextMatch();
        p.settle();
        EXPECT_TRUE(preview->isVisible()) << "the old match lies beyond the loaded history";
        EXPECT_EQ(p.bar()->shown().previewText, "text from long ago");
        EXPECT_TRUE(p.bar()->shown().previewHeader.startsWith("Ann · 2023-01-02 · "));
        EXPECT_GT(p.bar()->height(), 44) << "the header column makes room for it";
        p.state->prevMatch();
        p.settle();
        EXPECT_FALSE(preview->isVisible());
    }
}

TEST(DateCalendarView, MonthsArrowsAndTheWheel) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(theme == AppTheme::dark ? "dark" : "light");
        Pane p(theme);
        // A separator three months back opens its month.
        p.openCalendar("2024-03-10");
        // The pointer is kept over the closings and reopenings below, so closing the calendar must
        // hide this widget and not delete it.
        DateCalendar *cal = p.calendar();
        ASSERT_TRUE(cal && cal->isVisible());
        EXPECT_EQ(cal->title(), "Март 2024 г.");
        EXPECT_FALSE(cal->prevEnabled()) << "the first message's month";
        EXPECT_TRUE(cal->nextEnabled());
        p.tap(cal, cal->prevRect().center());
        EXPECT_EQ(cal->title(), "Март 2024 г.") << "a disabled arrow does nothing";
        // Three taps lead from March over April and May to June. April has no messages and is
        // still not skipped.
        for (int i = 0; i < 3; ++i) p.tap(cal, cal->nextRect().center());
        EXPECT_EQ(cal->title(), "Июнь 2024 г.");
        EXPECT_FALSE(cal->nextEnabled()) << "today's month";
        EXPECT_FALSE(cal->cellRect("2024-06-15").isNull()) << "the grid follows the month";
        // A day in the middle of the month is checked because days near a month's edge can also
        // appear in the neighbouring month's grid.
        EXPECT_TRUE(cal->cellRect("2024-03-15").isNull());
        // The wheel: from June, one item up is May.
        p.tap(cal, cal->titleRect().center());
        ASSERT_EQ(cal->mode(), DateCalendar::Mode::picker);
        // Wheel items count from the first message's month: March is 0, April 1, May 2 and June 3.
        EXPECT_EQ(cal->wheelItem(), 3);
        cal->setWheelItem(2);
        p.tapFooter(1);  // "Показать"
        EXPECT_EQ(cal->mode(), DateCalendar::Mode::normal);
        EXPECT_EQ(cal->title(), "Май 2024 г.");
        EXPECT_FALSE(cal->cellRect("2024-05-15").isNull());
        p.state->closeDateCalendar();
        p.settle();
        // A day older than every message opens the first message's month; a bad day today's.
        p.openCalendar("2023-11-02");
        EXPECT_EQ(cal->title(), "Март 2024 г.");
        p.state->closeDateCalendar();
        // Text that is no date falls back to the clock's month, not to the first message's as the
        // early date above does.
        p.openCalendar("nonsense");
        EXPECT_EQ(cal->title(), "Июнь 2024 г.");
    }
}

// Weeks start on Monday, so the rows are the blank cells before the 1st plus the days, divided by
// 7 and rounded up. August 2021 has 6 + 31 = 37 cells and needs 6 rows, March 0 + 31 needs 5, and
// February 0 + 28 needs 4.
TEST(DateCalendarView, GridRows) {
    const struct {
        int year, month, rows;
    } cases[] = {
        {2021, 3, 5},  // starts on a Monday
        {2021, 8, 6},  // 31 days starting on a Sunday
        {2021, 2, 4},  // 28 days starting on a Monday
    };
    for (const auto &c : cases) EXPECT_EQ(DateCalendar::gridRows(c.year, c.month), c.rows) << c.year << "-" << c.month;
}

TEST(DateCalendarView, ADayWithMessagesJumps) {
    Pane p(AppTheme::dark);
    p.openCalendar("2024-06-04");
    // Read before both taps, so the growth by exactly one below also shows that the day without
    // messages asked for no jump.
    const qint64 before = p.state->previews.jumpDateSeq;
    p.tapDay("2024-06-05");  // no messages: nothing
    EXPECT_TRUE(p.state->previews.dateCalendarOpen);
    // June 2024 starts on a Saturday, so the first week of its grid runs from May 27 to June 2 and
    // has a cell for May 30.
    p.tapDay("2024-05-30");  // the neighbouring month's day with messages
    EXPECT_FALSE(p.state->previews.dateCalendarOpen);
    EXPECT_EQ(p.state->previews.jumpDateSeq, before + 1);
    EXPECT_EQ(p.state->previews.jumpDate, "2024-05-30");
}

TEST(DateCalendarView, SelectingDaysAndDeletingThem) {
    for (const AppTheme theme : kThemes) {
        SCOPED_TRACE(theme == AppTheme::dark ? "dark" : "light");
        Pane p(theme);
        p.openCalendar("2024-06-04");
        DateCalendar *cal = p.calendar();
        p.tapFooter(0);  // "Выбрать дни"
        ASSERT_EQ(cal->mode(), DateCalendar::Mode::select);
        EXPECT_EQ(cal->title(), "Выберите дни");
        // The cell is in the grid, or tapDay() would fail, but a selection takes days of the shown
        // month only.
        p.tapDay("2024-05-30");  // the neighbouring month: not in select
        EXPECT_TRUE(cal->selectedDays().isEmpty());
        p.tapDay("2024-06-20");  // the future
        EXPECT_TRUE(cal->selectedDays().isEmpty());
        // Two taps mark the ends of a range, and the later day may come first. Days without
        // messages can be selected too.
        p.tapDay("2024-06-06");
        p.tapDay("2024-06-05");
        EXPECT_EQ(cal->selectedDays(), QStringList({"2024-06-05", "2024-06-06"})) << "either order";
        EXPECT_EQ(cal->footerButtons()[0], std::pair(QString("Удалить"), false)) << "no message: faint and inert";
        p.tapFooter(0);
        EXPECT_FALSE(cal->confirming());
        // With a range complete, the next tap doesn't stretch it but starts a new selection.
        p.tapDay("2024-06-03");  // a new single day
        EXPECT_EQ(cal->selectedDays(), QStringList({"2024-06-03"}));
        p.tapDay("2024-06-03");
        EXPECT_TRUE(cal->selectedDays().isEmpty()) << "the single day again empties the selection";
        p.tapDay("2024-06-03");
        p.tapDay("2024-06-04");
        EXPECT_EQ(cal->title(), "Выбрано: 2 дня");
        // One message on June 3 and four on June 4 make 5. The pair holds the button's label and
        // whether it is enabled.
        EXPECT_EQ(cal->footerButtons()[0], std::pair(QString("Удалить (5)"), true));
        // The first tap only asks. The messages go when the confirmation's own button is tapped.
        p.tapFooter(0);
        ASSERT_TRUE(cal->confirming());
        EXPECT_EQ(cal->confirmationLine(), "Удалить 5 сообщений за 2 дня?");
        p.tapFooter(1);  // "Удалить"
        EXPECT_FALSE(p.state->previews.dateCalendarOpen);
        QStringList left;
        for (const Message &m : p.state->msgs["c1"]) left << *m.id;
        // m4 to m8 were the messages of the two days, and their neighbours on May 30 and June 15
        // stay.
        EXPECT_EQ(left, QStringList({"m1", "m2", "m3", "m9"}));
        // The next opening starts afresh.
        p.openCalendar("2024-06-04");
        EXPECT_EQ(cal->mode(), DateCalendar::Mode::normal);
        EXPECT_TRUE(cal->selectedDays().isEmpty());
    }
}

TEST(DateCalendarView, SavedMessagesCountWhatTheDeletionRemoves) {
    // Saved messages filtered by a tag: the marks follow the filter, the delete count does not.
    Pane p(AppTheme::dark, history(), "saved");
    p.state->openChat.savedChatId = "saved";
    // Only m5 of June 4 carries the tag, so the filter leaves one message while the two selected
    // days hold five.
    p.state->openChat.savedTags["m5"] = {"work"};
    p.state->openChat.savedTagFilter = "work";
    p.state->notify();
    p.openCalendar("2024-06-04");
    DateCalendar *cal = p.calendar();
    p.tapFooter(0);
    p.tapDay("2024-06-03");
    p.tapDay("2024-06-04");
    EXPECT_EQ(cal->deleteTotal(), 5) << "every message of the two days is deleted";
    p.tapFooter(0);
    EXPECT_EQ(cal->confirmationLine(), "Удалить 5 сообщений за 2 дня?");
    p.tapFooter(1);
    // Nine messages less the five of both days, tagged or not.
    EXPECT_EQ(p.state->msgs["saved"].size(), 4);
}

}  // namespace search_views_test

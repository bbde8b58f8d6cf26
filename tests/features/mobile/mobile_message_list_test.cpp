// The phone message list on a real window state, offscreen: where a chat opens, the pin check,
// following and counting new messages, the scroll-down button, paging, jumps to a message or a
// day, viewport changes, the empty states, and swipe to reply with mouse and touch drags.

#include "features/chat/bubble/message_bubble.h"
#include "features/mobile/mobile_chat_screen.h"
#include "platform/haptics/haptics.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/virtual_list.h"

#include <QPointingDevice>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace mobile_message_list_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Noon local time on 5 March 2024 plus whole days. Minutes may exceed an hour: at(0, 203) is
// 15:23, still the same day, so such messages fall under the same day separator.
qint64 at(int day, int minutes = 0) {
    return QDateTime(QDate(2024, 3, 5).addDays(day), QTime(12, 0)).toSecsSinceEpoch() + minutes * 60;
}

// Only incoming messages get a sender. The display time stays at 12:00 whatever `time` is, so
// order and day have to come from timeUnix.
Message msg(const QString &id, bool out, qint64 time = at(0)) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = QStringLiteral("message ") + id;
    m.timeUnix = time;
    m.time = QStringLiteral("12:00");
    m.seq = 1;
    if (!out) {
        m.sender = QStringLiteral("Ann");
        m.senderId = QStringLiteral("u_ann");
    }
    return m;
}

// `n` messages, every third one the user's own.
QList<Message> many(int n, const QString &prefix = "m", int day = 0) {
    QList<Message> out;
    // Indices divisible by 3 are outgoing, so m10, m28 and m55, which the tests below pick, are
    // incoming. Messages lie one minute apart, oldest first.
    for (int i = 0; i < n; ++i) out << msg(prefix + QString::number(i), i % 3 == 0, at(day, i));
    return out;
}

// The fixture for the tests here: a window, an app state with the single chat c1, and the chat
// screen on top. The constructor fills the state, shows the window, and only then opens the chat,
// so the list opens in a viewport that already has its size. Later changes go through the state
// followed by notify() and settle(), after which positions can be read.
struct List {
    explicit List(QList<Message> messages, qint64 unread = 0, std::function<void(AppState &)> arrange = {}) {
        window.resize(420, 800);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->search.unreadAtOpen = unread;
        state->msgs["c1"] = std::move(messages);
        // Marks the history as loaded, so an empty chat counts as truly empty; the loading case in
        // EmptyChats takes this mark away again.
        state->sync.historyLoaded.insert("c1");
        screen = new MobileChatScreen(*state, {}, {}, {}, {}, &window);
        screen->setGeometry(0, 0, 420, 800);
        window.show();
        pump();
        state->openChat.activeChatId = "c1";
        // Runs after the chat is made active but before notify(), so a case's changes are in place
        // when the screen is told of the open chat. The check matters because calling an empty
        // std::function throws.
        if (arrange) arrange(*state);
        state->notify();
        settle();
    }
    ~List() {
        // The screen was built on *state, so it has to go before the state is disposed. The window
        // is a member and outlives this body.
        delete screen;
        state->dispose();
    }
    void settle() {
        // Several short turns instead of one, because work done in one turn can queue more for the
        // next. The total of about 20 ms stays well below the delayed effects that the tests wait
        // for separately.
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    }
    MobileMessageList &list() { return *screen->messageList(); }
    VirtualList &vl() { return list().list(); }
    MessageRowSource &source() { return list().rows().source(); }
    QWidget *viewport() { return vl().viewport(); }
    // Looks only among the rows the list currently reports, so an empty result means the row is
    // not in view. List index 0 is the newest row, which makes position(0) the usual test for
    // standing at the newest message.
    std::optional<RowPosition> position(int index) {
        for (const RowPosition &p : list().positions())
            if (p.index == index) return p;
        return std::nullopt;
    }
    void append(const Message &m) {
        // The message goes in at the end, as the newest, before the bump and the notification, so
        // whoever reacts to them finds it there.
        state->msgs["c1"].append(m);
        state->_bumpMsgs();
        state->notify();
        settle();
    }
    // The list index of the message `id`.
    int indexOf(const QString &id) { return source().listIndexOfRow(source().rowOfMessageKey(id)); }
    // The centre of the row of message `id` in the viewport.
    QPoint centreOf(const QString &id) { return vl().rowRect(source().rowOfMessageKey(id)).center().toPoint(); }

    QWidget window;
    AppState *state = nullptr;
    MobileChatScreen *screen = nullptr;
};

// A mouse drag on `w` from `from` through `steps` (each an offset from `from`), released at the end
// unless `release` is false.
void mouseDrag(QWidget *w, QPoint from, const QList<QPoint> &steps, bool release = true) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    // Steps are offsets from the press, not from each other: {-10, -30, -60} ends 60 px to the
    // left, not 100. Each move is delivered synchronously, so the swipe state can be read as soon
    // as this returns.
    for (const QPoint &d : steps) {
        // A move names no button of its own but carries the left one as held; without that it
        // would be a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + d), w->mapToGlobal(QPointF(from + d)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    if (release) QTest::mouseRelease(w, Qt::LeftButton, {}, from + (steps.isEmpty() ? QPoint() : steps.last()));
}

}  // namespace

// ---- Where the list stands ---------------------------------------------------------------------

TEST(MobileMessageList, OpensAtTheBottomOrTheFirstUnread) {
    {
        List l(many(60));
        EXPECT_TRUE(l.list().atBottom().value());
        EXPECT_EQ(l.list().unreadBelow().value(), 0);
        ASSERT_TRUE(l.position(0));
        EXPECT_FALSE(l.list().downButton()->isVisible()) << "the button hides while the newest row shows";
    }
    {
        // Five tall incoming messages at the end fill the view above the newest one.
        QList<Message> m = many(40);
        const QString tall = QString("A long line that wraps in its bubble over several lines. ").repeated(7);
        // These follow the 40 short messages in time (minutes 60 to 64 against 0 to 39), and u0 is
        // the oldest of the five unread.
        for (int i = 0; i < 5; ++i) {
            Message in = msg(QStringLiteral("u%1").arg(i), false, at(0, 60 + i));
            in.text = tall;
            m << in;
        }
        List l(m, 5);
        const std::optional<RowPosition> p = l.position(l.indexOf("u0"));
        ASSERT_TRUE(p);
        // Edges are fractions of the viewport height counted up from the bottom, so 0.85 puts the
        // row's lower edge 15 % below the top.
        EXPECT_NEAR(p->leading, 0.85, 0.01) << "the oldest unread sits near the top";
        EXPECT_TRUE(l.position(0).has_value());
        EXPECT_EQ(l.list().unreadBelow().value(), 5);
        // The count is read again after a pause because a delayed check clears it when the chat
        // does not fill the view, as the next test shows.
        pump(std::chrono::milliseconds(260));
        EXPECT_EQ(l.list().unreadBelow().value(), 5) << "a full screen keeps the unread position";
        EXPECT_TRUE(l.list().unreadMode());
    }
}

TEST(MobileMessageList, AChatThatFitsGoesToTheBottomAfterThePinCheck) {
    List l({msg("a", false), msg("b", false), msg("c", false)}, 2);
    // Has to be read before the delayed check runs; the constructor's settling is short enough to
    // leave the count at 2.
    EXPECT_EQ(l.list().unreadBelow().value(), 2);
    EXPECT_TRUE(waitUntil([&] { return l.list().unreadBelow().value() == 0; }, std::chrono::milliseconds(600)));
    EXPECT_TRUE(l.list().atBottom().value());
    EXPECT_TRUE(l.list().stuck());
}

TEST(MobileMessageList, NewMessagesFollowOrCount) {
    List l(many(80));
    // Scrolled far up: an incoming message adds to the badge, an own one jumps to the bottom.
    l.vl().scrollTo(0);
    l.settle();
    ASSERT_FALSE(l.list().atBottom().value());
    l.append(msg("in1", false, at(0, 200)));
    l.append(msg("in2", false, at(0, 201)));
    EXPECT_EQ(l.list().unreadBelow().value(), 2);
    l.append(msg("out1", true, at(0, 202)));
    EXPECT_TRUE(l.list().atBottom().value());
    EXPECT_TRUE(l.position(0).has_value());
    // At the bottom an incoming message is followed, not counted.
    l.append(msg("in3", false, at(0, 203)));
    EXPECT_EQ(l.list().unreadBelow().value(), 0);
    EXPECT_TRUE(l.position(0).has_value());
    // The source has one more row after the last message, so the newest message sits at rowCount()
    // - 2.
    EXPECT_EQ(l.source().rowKey(l.source().rowCount() - 2), l.state->msgs["c1"].last().viewKey());
}

TEST(MobileMessageList, OutgoingMessagesNeverCount) {
    QList<Message> mine;
    for (int i = 0; i < 40; ++i) mine << msg(QStringLiteral("o%1").arg(i), true, at(0, i));
    // The state claims three unread messages, but all 40 are outgoing, so the list finds none to
    // open at and starts at the bottom.
    List l(mine, 3);
    EXPECT_EQ(l.list().unreadBelow().value(), 0) << "no incoming message to open at";
    EXPECT_TRUE(l.list().atBottom().value());
}

TEST(MobileMessageList, TheScrollDownBadge) {
    List l(many(80));
    l.vl().scrollTo(0);
    l.settle();
    // The count is set directly, which spares appending a hundred messages; 100 is the first value
    // the badge text has to cap.
    l.list().unreadBelow().setValue(100);
    auto *button = l.list().downButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(tabBadgeText(l.list().unreadBelow().value()), "99+");
    l.list().pressScrollDown();
    // Read before settle(): the press clears the count at once and does not wait for the scroll to
    // arrive.
    EXPECT_EQ(l.list().unreadBelow().value(), 0);
    l.settle();
    EXPECT_TRUE(l.position(0).has_value());
    EXPECT_TRUE(l.list().atBottom().value());
    EXPECT_FALSE(button->isVisible());
}

// Feeds made-up position reports straight into onPositions(), so each threshold can be met exactly
// without scrolling there.
TEST(MobileMessageList, SyntheticReports) {
    List l(many(80));
    const int rows = l.source().dayRows().size();
    // One of the three oldest rows at the top asks for older history, on every report.
    const int before = l.list().olderAsks();
    // The oldest row has index rows - 1. With 81 rows, say, the three oldest are 80, 79 and 78, so
    // the first entry here just qualifies and 77, the fourth oldest, does not.
    const QList<RowPosition> nearOldest = {{rows - 1 - 2, 0.9, 1.05}, {rows - 1 - 3, 0.8, 0.9}};
    l.list().onPositions(nearOldest);
    // The same report is sent twice on purpose: repeats are not filtered out, so the counter must
    // rise by two.
    l.list().onPositions(nearOldest);
    EXPECT_EQ(l.list().olderAsks(), before + 2);
    l.list().onPositions({{rows - 1 - 3, 0.9, 1.05}});
    EXPECT_EQ(l.list().olderAsks(), before + 2) << "the fourth oldest row asks for nothing";
    // Counting down while scrolling over the unread messages: the count never grows.
    l.list().unreadBelow().setValue(3);
    l.list().onPositions({{5, 0.1, 0.2}, {6, 0.2, 0.3}});
    EXPECT_LE(l.list().unreadBelow().value(), 3);
    // The newest row at rest clears it.
    const double h = l.vl().viewport()->height();
    l.list().onPositions({{0, 28 / h, 60 / h}, {1, 60 / h, 90 / h}});
    EXPECT_EQ(l.list().unreadBelow().value(), 0);
    EXPECT_TRUE(l.list().atBottom().value());
    EXPECT_EQ(l.screen->headerShrink().value(), 0);
    // 96 px away from the bottom the header is compact; the pill shows towards older rows.
    l.list().onPositions({{0, (28.0 - 100) / h, 0.0}, {3, 0.1, 0.3}, {4, 0.85, 0.95}});
    EXPECT_EQ(l.screen->headerShrink().value(), 1);
    // The last report reached up to index 4 and this one reaches 5, which counts as moving towards
    // older rows.
    l.list().onPositions({{5, 0.85, 0.95}});
    EXPECT_TRUE(l.screen->dayPillVisible().value());
    EXPECT_TRUE(waitUntil([&] { return !l.screen->dayPillVisible().value(); }, std::chrono::milliseconds(1500)))
        << "a second without reports hides the pill";
}

TEST(MobileMessageList, JumpsToAMessageOrADay) {
    {
        List l(many(80));
        // The target is a one-time request: the list takes it out of the state, scrolls, and puts
        // the id into highlightId, which empties by itself a little later.
        l.state->search.jumpTarget = "m10";
        l.state->notify();
        l.settle();
        const std::optional<RowPosition> p = l.position(l.indexOf("m10"));
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->leading, 0.4, 0.02);
        EXPECT_EQ(l.state->search.highlightId, "m10");
        EXPECT_FALSE(l.state->search.jumpTarget);
        EXPECT_TRUE(waitUntil([&] { return !l.state->search.highlightId; }, std::chrono::milliseconds(2000)));
    }
    {
        // A message the view leaves out (outside the open thread) is dropped from the jump.
        QList<Message> m = many(10);
        // Only m2 is marked as a reply to m1, so with the thread of m1 open, m5 is not among the
        // rows. Its jump must still be cleared, or it would stay pending.
        m[2].threadRootId = "m1";
        List l(m, 0, [](AppState &s) { s.admin.threadRootId = "m1"; });
        l.state->search.jumpTarget = "m5";
        l.state->notify();
        l.settle();
        EXPECT_FALSE(l.state->search.jumpTarget);
    }
    {
        // Forty messages on each of two days, so the older day's separator lies far above the view
        // that opens at the bottom.
        QList<Message> m = many(40, "a", 0) + many(40, "b", 1);
        List l(m);
        l.state->openDateCalendar(QStringLiteral("2024-03-05"));
        l.state->previews.jumpDate = QStringLiteral("2024-03-05");
        // The date and its raised counter go in together before a single notify(), here and for
        // the second request below.
        ++l.state->previews.jumpDateSeq;
        l.state->notify();
        l.settle();
        // The optional is dereferenced unchecked, which is fine only for a day that has messages;
        // 5 March is the day of the "a" messages.
        const int sep = *l.source().dayRows().separatorRow(QStringLiteral("2024-03-05"));
        // Converts a row counted from the oldest into an index counted from the newest: with 82
        // rows, the separator at row 0 gets index 81.
        const int index = l.source().dayRows().size() - 1 - sep;
        const std::optional<RowPosition> p = l.position(index);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->leading, 0.85, 0.02) << "the day's separator near the top";
        const double scroll = l.vl().scrollPosition();
        l.state->previews.jumpDate = QStringLiteral("2024-04-01");
        ++l.state->previews.jumpDateSeq;
        l.state->notify();
        l.settle();
        EXPECT_EQ(l.vl().scrollPosition(), scroll) << "a day after the last message does nothing";
    }
}

TEST(MobileMessageList, AViewportChangeNearTheBottomKeepsTheNewestInView) {
    List l(many(80));
    // The viewport loses 300 px. If the scroll offset stayed as it was, the newest rows would end
    // up below the lower edge.
    l.screen->resize(420, 500);
    l.settle();
    EXPECT_TRUE(l.position(0).has_value());
    l.screen->resize(420, 800);
    l.settle();
    EXPECT_TRUE(l.position(0).has_value());
}

TEST(MobileMessageList, EmptyChats) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        // Three separate flags, because the greeting can show without its sticker and a chat can
        // show neither greeting nor skeleton.
        bool greeting, skeleton, sticker;
    };
    const Case cases[] = {
        {"settled: the greeting", [](AppState &) {}, true, false, true},
        {"still loading: placeholder bubbles",
         [](AppState &s) {
             // Undoes the fixture's mark and records a fetch under way, so the empty list means
             // "not known yet" instead of "no messages".
             s.sync.historyLoaded.remove("c1");
             s.paging.historyFetching.insert("c1");
         },
         false, true, false},
        {"saved messages: nothing",
         [](AppState &s) {
             s.chats[0].saved = true;
             s.openChat.savedChatId = "c1";
         },
         false, false, false},
        {"no right to post: the greeting without its sticker",
         [](AppState &s) {
             s.chats[0].kind = "guild_text";  // a guild channel without the right to send
             s.chats[0].guildId = "g1";
         },
         true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window and state, so nothing from one arrangement carries over
        // into the next.
        List l({}, 0, c.arrange);
        EXPECT_EQ(l.list().showsGreeting(), c.greeting);
        EXPECT_EQ(l.list().showsSkeleton(), c.skeleton);
        EXPECT_EQ(l.list().showsGreetingSticker(), c.sticker);
    }
}

// ---- Swipe to reply ----------------------------------------------------------------------------

TEST(SwipeToReply, MouseDrags) {
    // The recorder is never handed to the list, yet it counts the list's clicks, so it has to be
    // alive while the drags run.
    platform::RecordingHaptics haptics;
    List l(many(30));
    // The second newest of 30 messages and an incoming one, so it is in view when the chat opens
    // at the bottom.
    const QString id = "m28";
    const QString key = l.state->msgs["c1"][28].viewKey();
    QPoint c = l.centreOf(id);
    // 60 px to the left replies once.
    mouseDrag(l.viewport(), c, {{-10, 0}, {-30, 0}, {-60, 0}});
    // One click for one outward crossing of the 52 px threshold, which lies between the steps at
    // 30 and 60.
    EXPECT_EQ(haptics.calls.size(), 1);
    ASSERT_TRUE(l.state->openChat.replyQuotes.contains("c1"));
    EXPECT_EQ(l.state->openChat.replyQuotes.value("c1").msgId, id);
    EXPECT_EQ(l.list().swipes().offset(key), 0) << "back in place";
    // Without clearing the first reply, the next check for "no reply" would find the old one.
    l.state->openChat.replyQuotes.clear();
    l.state->notify();
    l.settle();
    c = l.centreOf(id);  // the reply bar came and went: the rows moved
    // 60 then back to 40: no reply; crossing 52 again clicks again.
    mouseDrag(l.viewport(), c, {{-30, 0}, {-60, 0}, {-40, 0}});
    EXPECT_FALSE(l.state->openChat.replyQuotes.contains("c1"));
    // The total so far: one from the first drag and one from this one. Coming back from 60 to 40
    // crosses the threshold inwards and does not click.
    EXPECT_EQ(haptics.calls.size(), 2);
    mouseDrag(l.viewport(), c, {{-30, 0}, {-60, 0}, {-40, 0}, {-60, 0}}, false);
    // This drag goes out across 52 twice, which takes the total from 2 to 4. The button is left
    // down so that the offset can be read in mid-drag.
    EXPECT_EQ(haptics.calls.size(), 4);
    EXPECT_LT(l.list().swipes().offset(key), -52);
    // Never past 72, nor right of its place.
    QMouseEvent far(QEvent::MouseMove, QPointF(c + QPoint(-200, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(l.viewport(), &far);
    EXPECT_EQ(l.list().swipes().offset(key), -72);
    QMouseEvent right(QEvent::MouseMove, QPointF(c + QPoint(100, 0)), QPointF(), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(l.viewport(), &right);
    // A pull to the right stops at 0. It also takes back the earlier pull past 52, so the release
    // below must not reply.
    EXPECT_EQ(l.list().swipes().offset(key), 0);
    QTest::mouseRelease(l.viewport(), Qt::LeftButton, {}, c + QPoint(100, 0));
    EXPECT_FALSE(l.state->openChat.replyQuotes.contains("c1"));
}

TEST(SwipeToReply, WhereRowsDoNotMove) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        int x;      // the press's x, -1 for the row's centre
        QPoint to;  // the drag's end, from the press
    };
    const Case cases[] = {
        {"20 px from the left edge", {}, 20, {-60, 0}},
        {"20 px from the right edge", {}, 400, {-60, 0}},
        {"no right to post",
         [](AppState &s) {
             s.chats[0].kind = "guild_text";  // a guild channel without the right to send
             s.chats[0].guildId = "g1";
         },
         -1,
         {-60, 0}},
        {"a vertical drag scrolls instead", {}, -1, {-4, 120}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        List l(many(60), 0, c.arrange);
        QPoint from = l.centreOf("m55");
        // Only x is replaced; y stays in the row of m55, so the press still lands on that message.
        // The window is 420 px wide, which makes x = 400 the point 20 px from the right edge.
        if (c.x >= 0) from.setX(c.x);
        const double scroll = l.vl().scrollPosition();
        // The drag runs in thirds, for instance -20, -40, -60. The sideways cases end past the 52
        // px threshold, so a row that could move would have replied.
        mouseDrag(l.viewport(), from, {c.to / 3, c.to * 2 / 3, c.to});
        for (const Message &m : l.state->msgs["c1"]) EXPECT_EQ(l.list().swipes().offset(m.viewKey()), 0);
        EXPECT_FALSE(l.state->openChat.replyQuotes.contains("c1"));
        // Only the vertical drag must scroll. It pulls downwards because the list stands at the
        // bottom, where an upward drag would have nowhere to go.
        if (c.to.y() != 0) {
            EXPECT_NE(l.vl().scrollPosition(), scroll);
        }
    }
}

TEST(SwipeToReply, TouchDragsAndACancel) {
    platform::RecordingHaptics haptics;
    List l(many(30));
    const QString key = l.state->msgs["c1"][28].viewKey();
    const QPoint c = l.centreOf("m28");
    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    // A touch sequence sends its event when the temporary is destroyed at the end of the
    // statement, so each step has to stay a statement of its own.
    QTest::touchEvent(l.viewport(), touch.get()).press(0, c);
    for (int dx : {-10, -25, -45, -60}) QTest::touchEvent(l.viewport(), touch.get()).move(0, c + QPoint(dx, 0));
    // The pull counts from the press. Taking the slop off the 60 px could leave the row short of
    // 52 although the finger had gone past it.
    EXPECT_LE(l.list().swipes().offset(key), -52) << "the slop counts towards the pull";
    QTest::touchEvent(l.viewport(), touch.get()).release(0, c + QPoint(-60, 0));
    ASSERT_TRUE(l.state->openChat.replyQuotes.contains("c1"));
    l.state->openChat.replyQuotes.clear();
    // A cancelled drag goes back without a reply.
    SwipeToReply &swipes = l.list().swipes();
    // Drives the swipe directly, without pointer events. The update of -60 is past the threshold,
    // and asserting armed() first proves that it is the cancel that prevents the reply.
    swipes.dragStart(key);
    swipes.dragUpdate(-60);
    ASSERT_TRUE(swipes.armed());
    swipes.dragCancel();
    l.settle();
    EXPECT_EQ(swipes.offset(key), 0);
    EXPECT_FALSE(l.state->openChat.replyQuotes.contains("c1"));
}

}  // namespace mobile_message_list_test

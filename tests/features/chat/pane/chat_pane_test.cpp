// The real conversation pane offscreen: where a chat opens, following and counting new
// messages, jumps and highlights, anchors under older pages and a growing composer, the date
// pill, drops, and the header, pinned and selection bars; and the list's counting rules.

#include "app/desktop_keys.h"
#include "app/shell.h"
#include "app/root_navigator.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/context_menu_kit.h"
#include "features/chat/pane/date_pill.h"
#include "features/chat/pane/drop_zone.h"
#include "features/chat/pane/jump_button.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "features/chat/pane/message_list.h"
#include "features/chat/pane/pane_header.h"
#include "features/chat/pane/pinned_bar.h"
#include "features/chat/pane/quote_choice.h"
#include "features/chat/pane/selection_bar.h"
#include "features/panels/sticker_panel.h"
#include "util/selectable_editable_text.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "platform/clipboard/clipboard.h"
#include "widgets/edge_fade.h"
#include "widgets/edge_veil.h"
#include "widgets/root_overlay.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace chat_pane_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

// 2024-03-05 12:00 local time plus `minutes`.
qint64 at(int day, int minutes = 0) {
    // The day is added to the date and not as 86400 seconds, so a day offset still lands on local
    // noon across a clock change. Minutes are plain seconds on top and may pass 59: at(0, 100) is
    // 13:40 on 5 March.
    return QDateTime(QDate(2024, 3, 5).addDays(day), QTime(12, 0)).toSecsSinceEpoch() + minutes * 60;
}

// An empty text is replaced by "message <id>", so a caller who needs a blank message has to pass
// white space. The shown time string stays "12:00" whatever `time` is, so ordering and day rows
// must come from timeUnix. Incoming messages share one sender, which lets neighbours form a group.
Message msg(const QString &id, bool out, qint64 time = at(0), const QString &text = QString()) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = text.isEmpty() ? QStringLiteral("message ") + id : text;
    m.timeUnix = time;
    m.time = QStringLiteral("12:00");
    m.seq = 1;
    if (!out) {
        m.sender = QStringLiteral("Ann");
        m.senderId = QStringLiteral("u_ann");
    }
    return m;
}

// Oldest first, one minute apart. Indexes 0, 3, 6 and so on are the user's own and the rest
// incoming, so many(20) ends with m19, an incoming one (19 % 3 = 1). Two batches in one chat need
// different prefixes, or their ids would collide.
QList<Message> many(int n, const QString &prefix = "m", int day = 0) {
    QList<Message> out;
    for (int i = 0; i < n; ++i) out << msg(prefix + QString::number(i), i % 3 == 0, at(day, i));
    return out;
}

// Builds the state first, then the panel that reads it, shows the window, and last opens chat "c1"
// by setting the active id and notifying. The opening position is therefore worked out with real
// sizes, as the unread count and the history are in place before the chat becomes active.
struct Pane {
    explicit Pane(QList<Message> messages, qint64 unread = 0, std::function<void(AppState &)> arrange = {}) {
        window.resize(900, 700);
        state = new AppState(&window);
        // Animations are off by default, so positions are final after a settle; a test about
        // motion turns this back off itself.
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->search.unreadAtOpen = unread;
        state->msgs["c1"] = std::move(messages);
        // Marks the first history load as done, so an empty chat counts as settled and not as
        // still loading.
        state->sync.historyLoaded.insert("c1");
        panel = new ChatPanel(*state, &window);
        panel->setGeometry(0, 0, 900, 700);
        window.show();
        pump();
        // The chat opens in a pane already on screen, as in the window.
        state->openChat.activeChatId = "c1";
        // Runs after the chat is made active but before the notify, so the pane sees the changes
        // and the opening in one notification. A jump target or thread root set here is thus
        // already there when the chat opens.
        if (arrange) arrange(*state);
        state->notify();
        settle();
    }
    // The panel was built on a reference to the state, so it goes first, while the state still
    // works. The window is a member and is destroyed after this body.
    ~Pane() {
        delete panel;
        state->dispose();
    }
    // Several short rounds of the event loop, since work handled in one round can post more for
    // the next. It covers about 20 ms, so anything that depends on a timer or a longer animation
    // is waited for with waitUntil instead.
    void settle() {
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    }
    MessageList &list() { return *panel->messageList(); }
    VirtualList &vl() { return list().list(); }
    MessageRowSource &source() { return list().rows().source(); }
    // `index` counts from the newest message (0), unlike row numbers, which run from the top down.
    // Nothing comes back when the list reports no position for it.
    std::optional<RowPosition> position(int index) {
        for (const RowPosition &p : list().positions())
            if (p.index == index) return p;
        return std::nullopt;
    }
    // The state's timeline is changed first, then the message change is announced with the bump
    // and the notify. Tests that edit msgs directly repeat the same pair.
    void append(const Message &m) {
        state->msgs["c1"].append(m);
        state->_bumpMsgs();
        state->notify();
        settle();
    }
    // The top-most fully shown message row's key and top.
    std::pair<QString, double> firstShown() {
        // The range can begin with a row cut by the top edge, which has a negative top and is
        // skipped, as are rows without a day row. The result carries the row's key and not its
        // number, because numbers shift when older messages are put in front. With no such row it
        // is an empty key and 0.
        const auto [first, last] = vl().visibleRows();
        for (int r = first; r <= last; ++r) {
            const QRectF box = vl().rowRect(r);
            if (box.top() >= 0 && source().dayRowAt(r)) return {source().rowKey(r), box.top()};
        }
        return {};
    }

    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
};

}  // namespace

// ---- Rules -----------------------------------------------------------------------------------

TEST(MessageListRules, NewestRowAtBottom) {
    // H = 1000, bottom inset 12: resting leading edge 0.012.
    struct Case {
        const char *name;
        // A position is an index, a leading and a trailing edge, the edges as shares of the view's
        // height measured up from its bottom. With 1000 px, {0, -0.2, 0.1} is the newest row
        // reaching from 200 px below the bottom edge to 100 px above it.
        QList<RowPosition> rows;
        double height;
        bool atBottom;
    } cases[] = {
        {"resting", {{0, 0.012, 0.1}, {1, 0.1, 0.2}}, 1000, true},
        {"scrolled back a little", {{0, -0.2, 0.1}}, 1000, true},
        {"reading inside a tall newest message", {{0, -1.5, 0.6}}, 1000, false},
        {"newest row scrolled high up is not at the bottom either way", {{0, -0.3, 0.1}}, 1000, false},
        {"newest row not reported", {{1, 0.1, 0.3}}, 1000, false},
        {"no height", {{0, 0.012, 0.1}}, 0, false},
    };
    // The cases bracket the allowance: a newest row whose lower edge is 200 px under the view
    // still counts as at the bottom, 300 px does not. A missing newest row or a height of 0 gives
    // false.
    for (const Case &c : cases) EXPECT_EQ(newestRowAtBottom(c.rows, 12, c.height), c.atBottom) << c.name;
}

TEST(MessageListRules, UnreadStillBelowAndNearBottom) {
    // Rows: separator, in(0), out(1), in(2), in(3): list indexes 0 = in(3), 1 = in(2), 2 = out, 3 = in(0).
    const QList<Message> m = {msg("a", false), msg("b", true), msg("c", false), msg("d", false)};
    // The second argument is today's date, the same day as the messages, so the rows are one
    // separator and four messages.
    const ChatListRows rows = buildDayRows(m, "2024-03-05");
    // Without reported positions nothing is known to be seen, so the whole count of three stands.
    EXPECT_EQ(unreadStillBelow(m, {}, rows, 3), 3) << "nothing reported: all below";
    // The lowest row in view is index 2. Below it lie indexes 1 and 0, both incoming, so two of
    // the three are still unread.
    EXPECT_EQ(unreadStillBelow(m, {{3, 0.5, 0.6}, {2, 0.3, 0.5}}, rows, 3), 2) << "above the view: below it";
    // Index 0 has its upper edge at 0.1, so part of it shows and nothing is left below.
    EXPECT_EQ(unreadStillBelow(m, {{1, 0.1, 0.3}, {0, -0.1, 0.1}}, rows, 2), 0);
    // Here the upper edge is exactly 0.0: the row touches the bottom edge but shows no pixel, so
    // it still counts as below.
    EXPECT_EQ(unreadStillBelow(m, {{1, 0.1, 0.3}, {0, -0.1, 0.0}}, rows, 2), 1) << "a row below the bottom edge";
    EXPECT_EQ(unreadStillBelow(m, {}, rows, 0), 0);
    // An unread count without any rows to count through gives 0 and not the count passed in.
    EXPECT_EQ(unreadStillBelow(m, {}, ChatListRows{}, 2), 0);

    // The first argument decides alone when true, even with no positions at all.
    EXPECT_TRUE(nearBottom(true, {}, 12, 600));
    EXPECT_TRUE(nearBottom(false, {{0, -0.3, 0.1}}, 12, 600)) << "12 + 180 < 240";
    EXPECT_FALSE(nearBottom(false, {{0, -0.4, 0.1}}, 12, 600)) << "12 + 240 > 240";
    EXPECT_FALSE(nearBottom(false, {{1, 0.1, 0.2}}, 12, 600));
    // A height of 0 cannot turn the shares into pixels, so the answer is no although the edge
    // itself is at 0.
    EXPECT_FALSE(nearBottom(false, {{0, 0, 0.1}}, 12, 0));
}

TEST(MessageListRules, BadgesAndLabels) {
    // The badge has no text at 0 and stops growing after two digits: 99 is the last exact number,
    // 100 and 250 read the same.
    for (const auto &[count, text] :
         std::vector<std::pair<int, QString>>{{0, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}})
        EXPECT_EQ(jumpBadgeText(count), text) << count;

    QWidget window;
    AppState state(&window);
    state.openChat.activeChatId = "c1";
    EXPECT_EQ(state.selCountLabel(), "Выберите сообщения");
    // The counts pick the three Russian plural forms. The last digit decides, so 21 goes with 1
    // and 22 with 3, but 11 is an exception and goes with 5.
    for (const auto &[n, text] : std::vector<std::pair<int, QString>>{{1, "1 сообщение"},
                                                                      {3, "3 сообщения"},
                                                                      {5, "5 сообщений"},
                                                                      {11, "11 сообщений"},
                                                                      {21, "21 сообщение"},
                                                                      {22, "22 сообщения"}}) {
        // The set is emptied first so that its size is exactly n. This state holds no messages, so
        // the label has to come from the number of indexes alone.
        state.composer.selectedIdx.clear();
        for (int i = 0; i < n; ++i) state.composer.selectedIdx.insert(i);
        EXPECT_EQ(state.selCountLabel(), text) << n;
    }
    state.dispose();

    // A comment thread has a fixed title, its own wording for a count of 0, and does not mention
    // the name passed in. Topics and the general thread put the forum's name before the count and
    // turn the last flag on.
    EXPECT_EQ(threadTitles(ThreadView::comments, 0, "Chan", ""),
              (ThreadTitles{"Обсуждение", "Пока нет комментариев", false}));
    EXPECT_EQ(threadTitles(ThreadView::comments, 2, "Chan", ""), (ThreadTitles{"Обсуждение", "2 комментария", false}));
    EXPECT_EQ(threadTitles(ThreadView::topic, 5, "Forum", "# Rules"),
              (ThreadTitles{"# Rules", "Forum · 5 сообщений", true}));
    EXPECT_EQ(threadTitles(ThreadView::general, 1, "Forum", ""), (ThreadTitles{"Общая", "Forum · 1 сообщение", true}));
}

TEST(ContextMenuPieces, Placement) {
    struct Case {
        const char *name;
        QSizeF overlay, menu;
        QPointF anchor;
        // The placed top left corner, then the point inside the menu that it grows from. That
        // point is the anchor seen from the menu: an anchor at x 900 with the menu at 660 gives
        // 240, its right edge.
        CtxPlacement placed;
    } cases[] = {
        {"room to the right and below", {1000, 800}, {240, 300}, {100, 100}, {{100, 100}, {0, 0}}},
        {"100 from the right edge: opens to the left", {1000, 800}, {240, 300}, {900, 100}, {{660, 100}, {240, 0}}},
        {"near the bottom: opens above", {1000, 800}, {240, 300}, {100, 700}, {{100, 400}, {0, 300}}},
        {"taller than the room: top at 40", {1000, 400}, {240, 380}, {100, 200}, {{100, 40}, {0, 160}}},
        {"wider than the overlay: left at 8", {200, 800}, {240, 100}, {100, 100}, {{8, 100}, {92, 0}}},
        {"pushed away: grows from its nearest point", {1000, 800}, {240, 300}, {2, 10}, {{8, 40}, {0, 0}}},
    };
    // Worked by hand: 900 + 240 passes 1000, so the menu goes to 900 - 240 = 660. 700 + 300 passes
    // 800, so it goes to 700 - 300 = 400. With a height of 380 in 400 neither side fits and the
    // top is held at 40. An anchor at (2, 10) lies outside the menu placed at (8, 40), so the
    // growth point is held at its corner (0, 0).
    for (const Case &c : cases) EXPECT_EQ(placeCtxMenu(c.overlay, c.menu, c.anchor), c.placed) << c.name;
    // An overlay this small leaves no room, and the limit stops at 0 instead of turning negative.
    EXPECT_EQ(ctxMenuLimit({10, 30}), QSizeF(0, 0));
    EXPECT_EQ(quickReactions().size(), 6);
    EXPECT_EQ(allReactions().size(), 54);
    EXPECT_NEAR(ctxReveal(0.6, false).opacity, 1.0, 1e-9) << "opaque after 60 % of the opening";
    // The opening starts at a quarter of the final size and not from nothing.
    EXPECT_NEAR(ctxReveal(0, false).scale, 0.25, 1e-9);
}

// ---- The real pane ---------------------------------------------------------------------------

TEST(ChatPane, OpensAtTheOldestUnreadNearTheTop) {
    // The forty older messages give the list something to scroll through above the unread ones.
    QList<Message> m = many(40);
    // The newest six: in, out, out, in, out, in (oldest first): the third-newest incoming row
    // is at list index 5. They are tall enough to fill the view below that row.
    const QString tall = QString("A long line that wraps in its bubble over several lines. ").repeated(6);
    m << msg("u1", false, at(0, 50), tall) << msg("o1", true, at(0, 51), tall) << msg("o2", true, at(0, 52), tall)
      << msg("u2", false, at(0, 53), tall) << msg("o3", true, at(0, 54), tall) << msg("u3", false, at(0, 55), tall);
    // Three unread means the third incoming message from the end. List indexes are u3 = 0, o3 = 1,
    // u2 = 2, o2 = 3, o1 = 4, u1 = 5; counting the user's own messages too would stop at u2.
    Pane p(m, 3);
    // The row has a position once the list has laid it out and scrolled to it, so this is waited
    // for before the value is read.
    ASSERT_TRUE(waitUntil([&] { return p.position(5).has_value(); }));
    // The row's lower edge rests 85 % of the way up the view, which leaves the rest of the height
    // for the row itself and what lies above it.
    EXPECT_NEAR(p.position(5)->leading, 0.85, 0.01);
    EXPECT_EQ(p.list().unread().value(), 3);
    // The badge holds while the newest row stays in view.
    EXPECT_TRUE(p.position(0).has_value());
    // A second look after more events, so a late position report cannot clear the count unnoticed.
    p.settle();
    EXPECT_EQ(p.list().unread().value(), 3);
}

TEST(ChatPane, FollowsAtTheBottomAndCountsWhileReadingAbove) {
    Pane p(many(60));
    EXPECT_TRUE(p.list().atBottom().value());
    EXPECT_NEAR(p.vl().scrollPosition(), p.vl().maxScroll(), 0.5);
    p.append(msg("own", true, at(0, 100)));
    EXPECT_NEAR(p.vl().scrollPosition(), p.vl().maxScroll(), 0.5) << "the own message is followed";
    EXPECT_EQ(p.list().unread().value(), 0);

    // 900 px is more than the height of the window, so the newest message is wholly out of view
    // and beyond any allowance for being at the bottom.
    p.vl().scrollTo(p.vl().maxScroll() - 900);
    p.settle();
    EXPECT_FALSE(p.list().atBottom().value());
    // Taken before the appends and compared exactly afterwards, key and pixel: a list that
    // followed or shifted by a fraction would differ.
    const auto before = p.firstShown();
    p.append(msg("in1", false, at(0, 101)));
    p.append(msg("in2", false, at(0, 102)));
    // Both messages are incoming and below the view, so the count grows by one for each.
    EXPECT_EQ(p.list().unread().value(), 2);
    EXPECT_EQ(p.firstShown(), before) << "reading above, nothing moves";
    p.append(msg("own2", true, at(0, 103)));
    EXPECT_EQ(p.list().unread().value(), 2) << "the user's own message counts for nothing";
    EXPECT_EQ(p.firstShown(), before);

    // The press both scrolls down and clears the count of two.
    p.list().pressJumpToBottom();
    p.settle();
    EXPECT_EQ(p.list().unread().value(), 0);
    EXPECT_TRUE(p.list().atBottom().value());
    EXPECT_NEAR(p.vl().scrollPosition(), p.vl().maxScroll(), 0.5);
}

TEST(ChatPane, JumpTargetsAndTheHighlight) {
    // A target the thread hides is used up without scrolling, and its highlight goes.
    {
        QList<Message> m = many(30);
        m[3].threadRootId = "root";
        Pane p(m, 0, [](AppState &s) {
            // With the thread of m3 open, m10 is not part of what is shown, so its jump has no row
            // to go to.
            s.admin.threadRootId = "m3";
            s.search.jumpTarget = "m10";
            s.search.highlightId = "m10";
        });
        // The target has to be cleared even though no row was found; otherwise it would stay
        // pending for a later change of the list.
        EXPECT_TRUE(waitUntil([&] { return !p.state->search.jumpTarget; }));
        EXPECT_FALSE(p.state->search.highlightId);
    }
    // A shown target is jumped to and highlighted; the highlight clears after 1600 ms unless the
    // in-chat search is open.
    for (const bool searching : {false, true}) {
        Pane p(many(60));
        // The search is opened and settled before the jump, because it makes the header taller and
        // the list's inset with it.
        p.state->search.inChatSearchOpen = searching;
        p.state->notify();
        p.settle();
        p.state->search.jumpTarget = "m20";
        p.state->notify();
        // The highlight is set by the jump and not by the test, so its arrival shows that the jump
        // was carried out. The row is looked up afterwards.
        ASSERT_TRUE(waitUntil([&] { return p.state->search.highlightId == QString("m20"); }));
        EXPECT_FALSE(p.state->search.jumpTarget);
        const int row = p.source().rowOfMessageKey("m20");
        // The distance from the view's bottom edge to the row's lower edge, as a share of the
        // height: the same measure as a position's leading edge. The target rests 40 % up, with 2
        // % allowed.
        EXPECT_NEAR((p.vl().viewport()->height() - p.vl().rowRect(row).bottom()) / p.vl().viewport()->height(), 0.4,
                    0.02);
        if (searching) {
            // Here a fixed pause is needed, since the point is that nothing happens: 1700 ms runs
            // past the 1600 ms after which the highlight would have cleared.
            pump(std::chrono::milliseconds(1700));
            EXPECT_TRUE(p.state->search.highlightId);
        } else {
            // Waited for, not timed: a loaded machine may fire the timer late.
            EXPECT_TRUE(waitUntil([&] { return !p.state->search.highlightId; }));
        }
    }
}

TEST(ChatPane, TheHighlightBoxFadesInAndOut) {
    Pane p(many(40));
    // Turned on after the pane has opened, so the opening itself was not animated and the fade
    // below is the motion under test.
    p.state->settings.reduceMotion = false;
    // The fades move only when the test sets their time, so a slow machine reads the same values.
    p.list().holdHighlightFade();
    p.state->setHighlight(QString("m30"));
    // The list picks up the new highlight during these rounds and starts its fade at 0; seeking
    // before that would have no fade to move.
    p.settle();
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m30"), 0.0) << "it starts faint";
    p.list().seekHighlightFade(150);
    // 150 is halfway through a fade of 300. The check asks for a value strictly between the ends,
    // so it does not depend on the easing curve.
    const double halfway = p.list().highlightStrength("m30");
    EXPECT_GT(halfway, 0.0);
    EXPECT_LT(halfway, 1.0);
    p.list().seekHighlightFade(300);
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m30"), 1.0);
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m31"), 0.0);

    // Moving on: the old box fades out while the new one fades in, then only the new one shows.
    p.state->setHighlight(QString("m31"));
    p.settle();
    p.list().seekHighlightFade(150);
    const double leaving = p.list().highlightStrength("m30"), coming = p.list().highlightStrength("m31");
    EXPECT_GT(leaving, 0.0);
    EXPECT_LT(leaving, 1.0);
    EXPECT_GT(coming, 0.0);
    EXPECT_LT(coming, 1.0);
    // This holds at any moment when both boxes read one progress value, one as t and the other as
    // 1 - t. Two separately timed fades could drift apart.
    EXPECT_NEAR(leaving + coming, 1.0, 1e-9) << "one box's loss is the other's gain";
    p.list().seekHighlightFade(300);
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m30"), 0.0);
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m31"), 1.0);

    // With reduced motion the box simply appears and goes.
    p.state->settings.reduceMotion = true;
    p.state->setHighlight(QString("m32"));
    p.settle();
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m32"), 1.0);
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m31"), 0.0);
    p.state->setHighlight(std::nullopt);
    p.settle();
    EXPECT_DOUBLE_EQ(p.list().highlightStrength("m32"), 0.0);
}

TEST(ChatPane, AnOpenThreadMarksTheStartOfItsDiscussion) {
    // Few enough rows that all are laid out in the view.
    QList<Message> m = many(9);
    // m6, m7 and m8 become replies to m5, so m5 is the root and the discussion begins right after
    // it.
    for (int i = 6; i < 9; ++i) m[i].threadRootId = "m5";
    Pane plain(m);
    const int plainRoot = plain.source().rowOfMessageKey("m5");
    ASSERT_GE(plainRoot, 0);
    EXPECT_FALSE(plain.source().startsDiscussion(plainRoot)) << "no marker without an open thread";

    Pane thread(m, 0, [](AppState &s) { s.admin.threadRootId = "m5"; });
    const int root = thread.source().rowOfMessageKey("m5");
    ASSERT_GE(root, 0);
    int marked = 0;
    // The whole list is counted, so a marker repeated on a reply would show up as well as one that
    // is missing.
    for (int r = 0; r < thread.source().rowCount(); ++r) marked += thread.source().startsDiscussion(r) ? 1 : 0;
    EXPECT_EQ(marked, 1);
    EXPECT_TRUE(thread.source().startsDiscussion(root));
    // The last layout is stored by row key and exists for rows that have been laid out, which is
    // why the root must be in view.
    const auto L = thread.source().lastLayout(thread.source().rowKey(root));
    ASSERT_TRUE(L);
    // The stored layout is that of the bubble alone. A row height that left the marker out would
    // make it overlap the first reply.
    EXPECT_NEAR(thread.vl().rowRect(root).height(), L->height + startOfDiscussionHeight(), 0.5)
        << "the marker adds its own height under the root message";
}

TEST(ChatPane, TheNavigationKeysScrollTheHistory) {
    Pane p(many(120));
    // The key handling belongs to the window, and the pane adds its list to it under the name
    // "history".
    DesktopKeys &keys = DesktopKeys::of(&p.window);
    ASSERT_TRUE(keys.hasRegion("history"));
    QScrollBar *bar = p.vl().verticalScrollBar();
    // There must be far more to scroll than a line step, or a step and a jump to the end could not
    // be told apart.
    ASSERT_GT(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the newest messages";

    // Up moves towards older messages, Home to the oldest, End back to the newest.
    ASSERT_TRUE(keys.scrollRegion("history", ScrollStep::lineUp));
    // Waited for, not timed: a loaded machine may run the step's animation late.
    EXPECT_TRUE(waitUntil([&] { return std::abs(bar->value() - (bar->maximum() - keyscroll::kLineStep)) <= 1; }))
        << bar->value() << " of " << bar->maximum();
    ASSERT_TRUE(keys.scrollRegion("history", ScrollStep::home));
    // Going home can start a fetch of older messages before the bar stands at 0. Either outcome
    // shows that the list went to its oldest end.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 0 || p.state->paging.historyFetching.contains("c1"); }));
    ASSERT_TRUE(keys.scrollRegion("history", ScrollStep::end));
    ASSERT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }))
        << bar->value() << " of " << bar->maximum() << " fetching " << p.state->paging.historyFetching.contains("c1");
    p.settle();
    EXPECT_TRUE(p.list().atBottom().value());

    // A press in the list makes it the last region, and takes the focus from nowhere.
    QTest::mouseClick(p.vl().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(keys.lastRegion, QString("history"));
}

TEST(ChatPane, OlderPagesAndAGrowingComposerKeepTheView) {
    // Placed on day 1, so the page put in front below, on day 0, is really older and brings a day
    // separator of its own.
    Pane p(many(80, "m", 1));
    // The middle leaves room on both sides, so the position cannot be held by the end of the
    // scroll range.
    p.vl().scrollTo(p.vl().maxScroll() / 2);
    p.settle();
    const auto before = p.firstShown();
    ASSERT_FALSE(before.first.isEmpty());
    // The thirty older messages are joined in front of the present ones, and the list sees them as
    // one change of the whole timeline.
    QList<Message> older = many(30, "old", 0);
    older += p.state->msgs["c1"];
    p.state->msgs["c1"] = older;
    p.state->_bumpMsgs();
    p.state->notify();
    p.settle();
    // Looked up by key: the row number has grown by the older messages and their separator, while
    // the key is the same.
    const int row = p.source().rowOf(before.first);
    ASSERT_GE(row, 0);
    // One pixel is allowed, as the new rows' heights above may add up to a fraction.
    EXPECT_NEAR(p.vl().rowRect(row).top(), before.second, 1.0) << "the first visible row keeps its pixel";

    // Slightly above the bottom, a shorter list area (a growing composer) keeps the newest row
    // down.
    p.vl().scrollTo(p.vl().maxScroll() - 20);
    p.settle();
    ASSERT_TRUE(p.list().atBottom().value());
    // The list is made 40 px shorter directly, in place of a composer that grows. Keeping the
    // scroll offset instead would leave the newest row further below the edge.
    p.list().resize(p.list().width(), p.list().height() - 40);
    p.settle();
    EXPECT_NEAR(p.vl().scrollPosition(), p.vl().maxScroll(), 0.5);
}

TEST(ChatPane, DatePillFollowsTheScrolling) {
    QList<Message> m = many(30, "a", 0);
    m += many(30, "b", 1);
    m += many(30, "c", 2);
    Pane p(m);
    // A pill that is still partly faded in counts as visible, so "not visible" means fully gone.
    auto visible = [&] { return p.panel->findChild<FloatingDatePill *>()->shown() > 0; };
    // A negative distance goes towards older messages. Moves are relative because the pill reacts
    // to the direction of the last movement.
    const auto by = [&](double dy) {
        p.vl().scrollTo(p.vl().scrollPosition() + dy);
        p.settle();
    };
    by(-1500);
    by(-60);  // back in history
    EXPECT_TRUE(visible());
    EXPECT_FALSE(p.panel->findChild<FloatingDatePill *>()->label().isEmpty());
    by(40);  // towards newer messages
    EXPECT_FALSE(visible());
    by(-60);
    ASSERT_TRUE(visible());
    // The list does not move here, so the pill has to go by its own timer. That takes longer than
    // a settle, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !visible(); })) << "hidden a second after the last movement";

    // Going back, a separator that enters at the top (within its upper 18 %) hides the pill.
    int sep = -1;
    // The search starts at row 2 to pass over the oldest day's separator at the top, which has no
    // older messages to scroll in from. It stops at the next separator.
    for (int r = 2; r < p.source().rowCount() && sep < 0; ++r) {
        if (p.source().separatorAt(r)) sep = r;
    }
    ASSERT_GT(sep, 0);
    // Places the separator by its distance from the bottom edge: at 1.2 it is above the view.
    // Going to 1.1 moves the content down, which is a step back in history, so the pill shows
    // while the separator is still outside.
    p.vl().alignRow(sep, 1.2);
    p.settle();
    p.vl().alignRow(sep, 1.1);
    p.settle();
    ASSERT_TRUE(visible());
    // At 0.97 the separator is just inside the top edge, 3 % down and so within the 18 %.
    p.vl().alignRow(sep, 0.97);
    p.settle();
    EXPECT_FALSE(visible());
}

// Under a tall header column (a pinned bar) the oldest day's separator rests just below it once
// the view reaches the top of the history, lower than the top 18 % of the whole view: the pill
// would show that very day over it, so the separator counts as at the top of what shows.
TEST(ChatPane, TheDatePillHidesWhileItsSeparatorShowsJustBelowATallHeader) {
    QWidget window;
    window.resize(900, 700);
    AppState state(&window);
    state.settings.reduceMotion = true;
    Chat chat;
    chat.id = "c1";
    state.chats = {chat};
    QList<Message> m = many(30, "a", 0);
    m += many(30, "b", 1);
    state.msgs["c1"] = m;
    state.sync.historyLoaded.insert("c1");
    // These stand in for the insets the panel would supply. 170 of 700 px is about 24 % of the
    // view, so a separator resting under that header is lower than the top 18 %.
    ValueNotifier<double> top(170), bottom(12);
    ValueNotifier<std::optional<QString>> day;
    ValueNotifier<bool> visible(false);
    // The list writes the day and the visibility into the two notifiers. They are declared before
    // it and so are destroyed after it.
    MessageList list(state, top, bottom, day, visible, &window);
    list.setGeometry(0, 0, 900, 700);
    window.show();
    pump();
    state.openChat.activeChatId = "c1";
    state.notify();
    const auto settle = [] {
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    };
    settle();
    VirtualList &vl = list.list();
    // Small steps make the list see a steady movement back in history, as one jump to 0 would not.
    // The cap of 200 steps, 10000 px in all, ends the loop should the position stop changing.
    for (int i = 0; i < 200 && vl.scrollPosition() > 0; ++i) {
        vl.scrollTo(std::max(0.0, vl.scrollPosition() - 50));
        settle();
        // Close to the top the oldest separator may already be in view and hide the pill, so its
        // visibility is required only while more than 300 px remain.
        if (vl.scrollPosition() > 300) {
            EXPECT_TRUE(visible.value()) << "going back in history shows the pill";
        }
    }
    // The loop can also end at its cap, so reaching the top is checked before the rows are read.
    ASSERT_EQ(vl.scrollPosition(), 0);
    MessageRowSource &source = list.rows().source();
    int first = -1;
    for (int r = 0; r < source.rowCount() && first < 0; ++r)
        if (source.separatorAt(r)) first = r;
    ASSERT_GE(first, 0);
    // A separator under the header column would be covered, and hiding the pill would then leave
    // no day label at all.
    EXPECT_GE(vl.rowRect(first).top(), top.value() - 1) << "the oldest separator shows below the header";
    EXPECT_FALSE(visible.value()) << "one label for the day, not two";
    state.dispose();
}

// The floating pill keeps its plate's fill between paints: over a backdrop it shows exactly
// what painting it in place shows, and a new label, place in the pixel or theme paints afresh.
TEST(ChatPane, TheFloatingPillShowsWhatPaintingItInPlaceShows) {
    QWidget backdrop;
    // The backdrop fills itself with one known colour, the same one the comparison image starts
    // from, so what the pill blends with is equal in both.
    backdrop.setAutoFillBackground(true);
    QPalette palette = backdrop.palette();
    palette.setColor(QPalette::Window, QColor(90, 140, 200));
    backdrop.setPalette(palette);
    AppState state(&backdrop);
    state.settings.reduceMotion = true;
    ValueNotifier<std::optional<QString>> day(QStringLiteral("2024-03-05"));
    ValueNotifier<bool> visible(true);
    auto *pill = new FloatingDatePill(state, day, visible, &backdrop);
    // Draws the expected picture with the separator painter straight onto the backdrop's colour,
    // with no stored plate involved.
    const auto inPlace = [&] {
        QImage image(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 140, 200));
        QPainter p(&image);
        p.translate(pill->pos());
        // A separator row has space above its pill which the floating widget leaves out, so the
        // row is drawn that much higher to bring the two pills to the same place.
        paintDaySeparator(p, QRectF(0, -pane::kDayPillAbove, pill->width(), daySeparatorRowHeight()), pill->label(),
                          *state.tokens(), true);
        return image;
    };
    // Converted to the format of the expected image, as the comparison is between images of one
    // format.
    const auto shown = [&] { return backdrop.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    const auto check = [&](const char *what) {
        shown();  // a paint that keeps the plate
        EXPECT_EQ(shown(), inPlace()) << what;
    };
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    // The cases run in order on the same pill, and each builds on the one before. The plate left
    // by the last case is what a missed repaint would show. A width of 301 instead of 300 puts the
    // centre at 150.5, so the pill's edges fall between pixels.
    const Case cases[] = {
        {"first paint", [] {}},
        {"a longer label", [&] { day.setValue(QStringLiteral("2023-11-28")); }},
        {"half a pixel further", [&] { pill->setGeometry(20, 11, 301, 32); }},
        {"the light theme",
         [&] {
             state.appearance.theme = AppTheme::light;
             state.notify();
         }},
    };
    backdrop.resize(360, 60);
    pill->setGeometry(20, 10, 300, 32);
    for (const Case &c : cases) {
        c.change();
        check(c.what);
    }
}

TEST(ChatPane, DayLabelsCountFromTheStatesClock) {
    // The state's today is 2024-03-06: a message of the 5th is yesterday's, whatever the
    // machine's calendar says.
    QList<Message> m = many(3, "a", 0);
    m += many(3, "b", 1);
    // The clock is set before the first notify, so the day rows are built with it from the start.
    Pane p(m, 0, [](AppState &s) { s.setClock([] { return QDateTime(QDate(2024, 3, 6), QTime(15, 0)); }); });
    QStringList labels;
    for (int r = 0; r < p.source().rowCount(); ++r) {
        if (p.source().separatorAt(r)) labels << p.source().rowAccessibleName(r);
    }
    // Rows run from the oldest down, so the 5th comes first as yesterday and the 6th second as
    // today.
    EXPECT_EQ(labels, QStringList({l10n::tr("Вчера"), l10n::tr("Сегодня")}));
}

TEST(ChatPane, WallpaperOnlyWithAPictureAndTheListFadedAtItsEdges) {
    Pane p(many(120));
    Wallpaper *wall = p.panel->wallpaper();
    ASSERT_TRUE(wall);
    EXPECT_FALSE(wall->isVisible()) << "no picture: the panel's own colour";
    // Setting the path is enough for the layer to show; its pixels are not checked here.
    p.state->appearance.wallpaperImage = "/media/bg.png";
    p.state->notify();
    p.settle();
    EXPECT_TRUE(wall->isVisible());
    EXPECT_EQ(wall->geometry(), p.panel->rect().adjusted(1, 1, -1, -1)) << "inside the panel's border";
    // Among sibling widgets Qt keeps the children in stacking order, so a lower index is painted
    // underneath.
    const QObjectList &layers = p.panel->children();
    EXPECT_LT(layers.indexOf(wall), layers.indexOf(p.panel->messageArea())) << "under the message area";

    // The list sits in the fade, which reaches down to the composer and fades its top under the
    // header column.
    EdgeFade *area = p.panel->messageArea();
    EXPECT_EQ(p.list().parentWidget(), area);
    // QRect's bottom() is the last row inside it, one less than top plus height, hence the + 1.
    // The 12 is the gap that stays under the composer.
    EXPECT_EQ(area->geometry().bottom() + 1, p.panel->height() - 12 - int(p.panel->composerHeight()));
    EXPECT_DOUBLE_EQ(area->top(), p.panel->headerHeight() + 12);
    EXPECT_DOUBLE_EQ(area->bottom(), 16);
    // The list masks the bands itself as it paints its rows: nothing renders it offscreen.
    EXPECT_FALSE(area->usesEffect());
    EXPECT_EQ(area->graphicsEffect(), nullptr);
    // The fade widget hands its two bands on to the list; if the two differed, rows would fade at
    // the wrong height.
    EXPECT_EQ(p.vl().edgeFade(), std::make_pair(p.panel->headerHeight() + 12, 16.0));

    // At rest the faded list paints nothing more.
    const int paints = p.vl().paintCount();
    p.settle();
    p.settle();
    EXPECT_EQ(p.vl().paintCount(), paints);

    p.state->appearance.wallpaperImage.clear();
    p.state->notify();
    p.settle();
    EXPECT_FALSE(wall->isVisible());
}

// What the window shows (its backing store, as the screen gets it) against a fresh paint of it:
// the number of pixels of `area` that differ.
int stalePixels(QWidget &window, const QRect &area) {
    // Read from the screen, so pixels that should have been repainted and were not are still in
    // it. Both images go to a format without alpha, or equal colours could compare as different.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int differ = 0;
    // The edges are inclusive, as QRect's bottom() and right() lie inside the area. The area is in
    // window coordinates and has to lie within the window.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y)) ++differ;
    return differ;
}

TEST(ChatPane, ASentMessagesEntranceLeavesNoTraceBelowItsBubble) {
    // The entrance exists only with motion on, which the fixture turns off, so it is turned on
    // again before the chat opens.
    Pane p(many(30), 0, [](AppState &s) { s.settings.reduceMotion = false; });
    for (int sent = 0; sent < 3; ++sent) {
        const QString id = QStringLiteral("sent%1").arg(sent);
        p.append(msg(id, true, at(0, 40 + sent), QStringLiteral("just sent ") + id));
        // The start is waited for first. Without it the wait for the end could pass at once,
        // before the entrance had begun.
        ASSERT_TRUE(waitUntil([&] { return p.list().rows().entranceRunning(id); }, std::chrono::seconds(2)))
            << id.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !p.list().rows().entranceRunning(id); }, std::chrono::seconds(2)))
            << id.toStdString();
        p.settle();
        // The list's viewport moved into window coordinates, because both pictures cover the whole
        // window.
        const QRect list(p.vl().viewport()->mapTo(&p.window, QPoint()), p.vl().viewport()->size());
        EXPECT_EQ(stalePixels(p.window, list), 0) << "after the entrance of " << id.toStdString();
    }
}

TEST(ChatPane, EdgeBandsLieOverTheListUnderTheHeaderAndTheComposer) {
    Pane p(many(120));
    EdgeBlur *top = p.panel->topBlur();
    EdgeBlur *bottom = p.panel->bottomBlur();
    ASSERT_TRUE(top && bottom);
    EXPECT_TRUE(top->isVisible() && bottom->isVisible());
    const int w = p.panel->width(), h = p.panel->height();
    // Measured heights may be fractions. Rounding up makes the band cover the last partial pixel
    // row.
    const auto band = [](double extent) { return int(std::ceil(extent)); };
    EXPECT_EQ(top->geometry(), QRect(0, 0, w, band(p.panel->headerHeight() + 10)));
    // The bottom band is laid from the panel's lower edge upwards, so its rounded height is used
    // for both its top and its size.
    EXPECT_EQ(bottom->geometry(),
              QRect(0, h - band(p.panel->composerHeight() + 18), w, band(p.panel->composerHeight() + 18)));
    EXPECT_TRUE(top->isTop() && !bottom->isTop());
    EXPECT_TRUE(top->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(bottom->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Over the list, under the header column and the composer.
    const QObjectList &layers = p.panel->children();
    const auto at = [&](QObject *o) { return layers.indexOf(o); };
    EXPECT_LT(at(p.panel->messageArea()), at(top));
    EXPECT_LT(at(p.panel->messageArea()), at(bottom));
    EXPECT_LT(at(top), at(p.panel->headerColumn()));
    EXPECT_LT(at(bottom), at(p.panel->composer()));

    // Each band is drawn once; scrolling the list under it only shows the same image again.
    const int topRasters = top->rasters(), bottomRasters = bottom->rasters();
    EXPECT_EQ(topRasters, 1);
    EXPECT_EQ(bottomRasters, 1);
    for (int i = 0; i < 5; ++i) {
        p.vl().scrollTo(p.vl().scrollPosition() - 40);
        p.settle();
    }
    EXPECT_EQ(top->rasters(), topRasters);
    EXPECT_EQ(bottom->rasters(), bottomRasters);

    // A taller header column moves the top band's inner edge with it.
    p.state->search.inChatSearchOpen = true;
    p.state->notify();
    p.settle();
    // Makes sure the search really made the header taller; with an unchanged header the next two
    // checks would prove nothing new.
    EXPECT_GT(p.panel->headerHeight(), 100);
    EXPECT_EQ(top->height(), band(p.panel->headerHeight() + 10));
    EXPECT_DOUBLE_EQ(p.panel->messageArea()->top(), p.panel->headerHeight() + 12) << "the list's fade too";

    // No chat, no bands.
    p.state->openChat.activeChatId.clear();
    p.state->notify();
    p.settle();
    EXPECT_FALSE(top->isVisible() || bottom->isVisible());
}

TEST(ChatPane, AnIdleListPaintsNothingOnUnrelatedChangesAndOnceOnATokenChange) {
    Pane p(many(120));
    p.settle();
    const int before = p.vl().paintCount();
    // Changes the list does not show: another chat's draft, the window's focus, a bare notify.
    for (int i = 0; i < 100; ++i) {
        if (i % 2) p.state->openChat.drafts[QStringLiteral("c9")] = QString::number(i);
        p.state->sync.appForeground = i % 3 != 0;
        p.state->notify();
        if (i % 10 == 0) p.settle();
    }
    p.settle();
    EXPECT_EQ(p.vl().paintCount(), before);

    p.state->appearance.theme = AppTheme::light;
    p.state->notify();
    p.settle();
    p.settle();
    // Exactly one paint for the theme, although two settles follow: the list must take the new
    // colours and then come to rest.
    EXPECT_EQ(p.vl().paintCount(), before + 1);
}

TEST(ChatPane, DropsOpenThePreview) {
    QTemporaryDir dir;
    QStringList files;
    // Even numbers become text files and odd ones pictures, so index 0 should be a file and index
    // 1 a photo. Twelve are made to go past the limit of ten.
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.%2").arg(i).arg(i % 2 ? "png" : "txt"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        files << path;
    }
    QDir(dir.path()).mkdir("folder");
    Pane p(many(5));
    p.panel->dropped(files);
    // The preview is filled some time after the drop returns, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return !p.state->mediaSend.previewFiles.isEmpty(); }));
    EXPECT_EQ(p.state->mediaSend.previewFiles.size(), 10);
    EXPECT_EQ(p.state->mediaSend.previewFiles[1].kind, "photo");
    EXPECT_EQ(p.state->mediaSend.previewFiles[0].kind, "file");

    // The half under the pointer decides; folders are left out.
    p.panel->dragEntered();
    EXPECT_TRUE(p.panel->dragging());
    // The panel is 900 wide, so x = 700 is in the right half, which sends as files, and x = 100 in
    // the left half, for photos.
    p.panel->dragMovedTo(QPointF(700, 300));
    EXPECT_FALSE(p.panel->photoZone());
    EXPECT_FALSE(p.panel->dropOverlay()->photoZone());
    p.panel->dragMovedTo(QPointF(100, 300));
    EXPECT_TRUE(p.panel->photoZone());
    p.panel->dragMovedTo(QPointF(800, 300));
    // The pointer was last in the right half, so a picture among the paths is still sent as a
    // file. Of the three paths the folder drops out.
    p.panel->dropped({dir.filePath("folder"), files[0], files[1]});
    EXPECT_FALSE(p.panel->dragging());
    // Two and not twelve: the second drop replaces the ten files of the first and does not add to
    // them.
    ASSERT_TRUE(waitUntil([&] { return p.state->mediaSend.previewFiles.size() == 2; }));
    EXPECT_TRUE(p.state->mediaSend.previewAsFiles);

    // Under the sticker manager a drop does nothing.
    p.state->mediaSend.previewFiles.clear();
    p.state->stickerState.stickerManagerOpen = true;
    p.state->notify();
    p.panel->dropped(files);
    // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong
    // preview time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(p.state->mediaSend.previewFiles.isEmpty());
}

// A repaint of several rectangles (the list and the strip a closing menu reached past it)
// paints each as a repaint of the whole pane does, corners included.
TEST(ChatPane, ThePaneBoxPaintsARegionOfSeveralRectanglesAsAWhole) {
    Pane p(many(6, "m", 0));
    ChatPanel &pane = *p.panel;
    // Renders the panel's own box without its children, limited to the region. The offset is zero,
    // so image pixels and panel coordinates are the same.
    const auto painted = [&](const QRegion &region) {
        QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent makes an unpainted pixel read 0, which the count of pixels
        // outside the region relies on.
        image.fill(Qt::transparent);
        pane.render(&image, QPoint(), region, QWidget::DrawWindowBackground);
        return image;
    };
    const QImage whole = painted(QRegion(pane.rect()));
    // A large area that takes in the two top corners, a short strip under it, and a small
    // rectangle at the bottom left corner. The corners are where painting per rectangle could
    // differ from painting the whole.
    const QRegion parts = QRegion(0, 0, 900, 600) + QRegion(300, 600, 200, 8) + QRegion(0, 680, 40, 20);
    const QImage some = painted(parts);
    int differing = 0, outside = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            if (parts.contains(QPoint(x, y))) differing += whole.pixel(x, y) != some.pixel(x, y);
            else outside += some.pixel(x, y) != 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(outside, 0) << "nothing is painted outside the region";
}

// The header keeps a picture of itself while the list under it moves: whatever it shows
// changing paints it afresh, as a new header in the same state paints it.
TEST(ChatPane, TheHeaderRepaintsWhatItShowsWhenItChanges) {
    Pane p(many(6, "m", 0));
    auto *header = p.panel->findChild<ChatPaneHeader *>();
    ASSERT_NE(header, nullptr);
    const auto shown = [](QWidget *w) { return w->grab().toImage(); };
    // A second header is built on the same state, parent and size. It has no earlier picture to
    // reuse, so it shows what the current state should look like. It is gone again when the lambda
    // returns.
    const auto fresh = [&] {
        ChatPaneHeader again(*p.state, std::nullopt, header->parentWidget());
        again.setGeometry(header->geometry());
        again.show();
        p.settle();
        return shown(&again);
    };
    const QImage first = shown(header);
    EXPECT_EQ(first, fresh());
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a new name",
         [&] {
             p.state->chats[0].name = "A much longer name of the chat";
             p.state->notify();
         }},
        {"a member online",
         [&] {
             p.state->chats[0].peerId = "u2";
             p.state->chats[0].online = true;
             p.state->notify();
         }},
        {"the light theme",
         [&] {
             p.state->appearance.theme = AppTheme::light;
             p.state->notify();
         }},
    };
    // Carries the last picture from case to case, as the changes add up on one chat.
    QImage before = first;
    for (const Case &c : cases) {
        c.change();
        p.settle();
        const QImage now = shown(header);
        // The picture must differ from the last one, or the comparison with a fresh header could
        // pass on a change that shows nothing.
        EXPECT_NE(now, before) << c.what;
        EXPECT_EQ(now, fresh()) << c.what;
        before = now;
    }
    // A hovered button is drawn, and no longer once the pointer leaves.
    const QPointF button = header->buttons().first().second.center();
    QMouseEvent move(QEvent::MouseMove, button, header->mapToGlobal(button), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // The event is sent straight to the header and handled before the call returns, so the picture
    // can be taken without a settle.
    QApplication::sendEvent(header, &move);
    EXPECT_NE(shown(header), before);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(header, &leave);
    EXPECT_EQ(shown(header), before);
}

TEST(ChatPane, HeaderKinds) {
    struct Case {
        const char *name;
        std::function<void(Chat &)> chat;
        // Compared as a list, so the order from left to right matters as well as which buttons are
        // there.
        QList<ChatPaneHeader::Button> buttons;
        bool status;
    };
    using B = ChatPaneHeader::Button;
    const std::vector<Case> cases = {
        {"saved messages", [](Chat &c) { c.saved = true; }, {B::search, B::menu}, false},
        {"channel",
         [](Chat &c) {
             c.kind = "channel";
             c.group = true;
             c.memberCount = 5;
         },
         {B::search, B::menu},
         true},
        {"guild text channel",
         [](Chat &c) {
             c.kind = "guild_text";
             c.guildId = "g";
         },
         {B::search, B::members, B::menu},
         true},
        {"guild voice channel",
         [](Chat &c) {
             c.kind = "guild_voice";
             c.guildId = "g";
         },
         {B::search, B::voice, B::video, B::menu},
         true},
        {"direct chat",
         [](Chat &c) {
             c.peerId = "u2";
             c.online = true;
         },
         {B::search, B::voice, B::video, B::menu},
         true},
    };
    for (const Case &c : cases) {
        // The case changes the fixture's one chat before the first notify, so the header is built
        // for that kind and not switched to it later.
        Pane p({}, 0, [&](AppState &s) { c.chat(s.chats[0]); });
        auto *header = p.panel->findChild<ChatPaneHeader *>();
        QList<B> shown;
        for (const auto &b : header->buttons()) shown << b.first;
        EXPECT_EQ(shown, c.buttons) << c.name;
        EXPECT_EQ(!header->statusText().isEmpty(), c.status) << c.name << " " << header->statusText().toStdString();
    }
}

TEST(ChatPane, TheListStartsEightBelowTheMeasuredHeader) {
    Pane p(many(30));
    const double plain = p.panel->headerHeight();
    EXPECT_EQ(p.panel->topInset().value(), plain + 8);
    p.state->openChat.localPins.insert("c1", ReplyQuote{.name = "Ann", .text = "pinned", .msgId = "m3"});
    p.state->notify();
    p.settle();
    // The bar must have added height, otherwise the inset below would match with the old header
    // too.
    ASSERT_GT(p.panel->headerHeight(), plain) << "the pinned bar joins the header";
    EXPECT_EQ(p.panel->topInset().value(), p.panel->headerHeight() + 8);
    auto *bar = p.panel->findChild<PinnedBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->line(), "Ann: pinned");
    // Inserting under the same chat replaces the pin, and the bar found above is expected to take
    // the new line without being made again.
    p.state->openChat.localPins.insert("c1", ReplyQuote{.name = "", .text = "pinned", .msgId = "m3"});
    p.state->notify();
    p.settle();
    EXPECT_EQ(bar->line(), "pinned") << "no sender, no colon";
}

TEST(ChatPane, SelectionBarAndDeleteChoice) {
    Pane p(many(6));
    p.state->composer.selecting = true;
    p.state->notify();
    p.settle();
    auto *bar = p.panel->findChild<SelectionBar *>();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_EQ(bar->title(), "Выберите сообщения");
    EXPECT_FALSE(bar->actionsEnabled());
    // The click goes to the delete button's centre while nothing is selected. A dialog would
    // appear as an entry of the root overlay.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->buttonRect(SelectionBar::Button::remove).center().toPoint());
    EXPECT_TRUE(RootOverlay::of(p.panel).entries().isEmpty()) << "nothing selected: delete does nothing";

    // Others' messages in a group without the right to delete them: only "for me" is offered.
    p.state->chats[0].group = true;
    p.state->chats[0].kind = "group";
    // Index 1 is m1, incoming, and index 0 below is m0, the user's own (0 % 3 = 0).
    p.state->toggleSelect(1);  // incoming
    EXPECT_FALSE(deleteForAllOffered(*p.state));
    p.state->toggleSelect(0);  // the user's own
    // The selection now holds both messages, so one of the user's own is enough here for the offer
    // to appear.
    EXPECT_TRUE(deleteForAllOffered(*p.state));
}

TEST(ChatPane, TheStickerPanelIsKeptBetweenOpeningsAndOpensEmpty) {
    Pane p({});
    EXPECT_FALSE(p.panel->findChild<StickerPanel *>()) << "made at the first opening";
    p.state->toggleStickerPanel();
    p.settle();
    // A QPointer becomes null when the widget is deleted, so the later check on it shows that
    // closing hid the panel and did not destroy it.
    QPointer<StickerPanel> sticker = p.panel->findChild<StickerPanel *>();
    ASSERT_TRUE(sticker);
    EXPECT_TRUE(sticker->isVisible());
    sticker->searchField()->setValue({QStringLiteral("cat"), TextSelection::collapsed(3)});
    // The change handler is called by hand with the field's text, so the panel's own search text
    // is set too and both have something to lose.
    sticker->_onSearchChanged(QStringLiteral("cat"));
    p.state->toggleStickerPanel();
    p.settle();
    ASSERT_TRUE(sticker) << "kept";
    EXPECT_FALSE(sticker->isVisible());
    p.state->toggleStickerPanel();
    p.settle();
    // The same object and not an equal one: reopening must not build a second panel.
    EXPECT_EQ(p.panel->findChild<StickerPanel *>(), sticker.data());
    EXPECT_TRUE(sticker->isVisible());
    EXPECT_EQ(sticker->searchText(), QString());
    EXPECT_EQ(sticker->searchField()->text(), QString());
}

TEST(ChatPane, EmptyConversations) {
    struct Case {
        const char *name;
        std::function<void(AppState &)> arrange;
        bool greeting, skeleton;
    };
    const std::vector<Case> cases = {
        {"settled history: the greeting", [](AppState &) {}, true, false},
        {"first load in flight: placeholder bubbles",
         [](AppState &s) {
             // The fixture marks the history as loaded, so that is taken back before the fetch is
             // marked as running.
             s.sync.historyLoaded.remove("c1");
             s.paging.historyFetching.insert("c1");
         },
         false, true},
        {"saved messages: nothing",
         [](AppState &s) {
             s.chats[0].saved = true;
             s.openChat.savedChatId = "c1";
         },
         false, false},
    };
    for (const Case &c : cases) {
        Pane p({}, 0, c.arrange);
        EXPECT_EQ(p.list().showsGreeting(), c.greeting) << c.name;
        EXPECT_EQ(p.list().showsSkeleton(), c.skeleton) << c.name;
    }
}

TEST(ChatPane, NewMessagesExtendTheDayRowsAsARebuildWould) {
    // Messages after the last one extend the rows in place; each step must give the rows a
    // whole rebuild gives: a message joining the last group, one of the other side, a new day.
    Pane p(many(20));
    // The steps add up in one chat. The last of the twenty messages, m19, is incoming, so a1 and
    // a2 continue its group and b1 breaks it.
    const struct {
        const char *name;
        Message message;
    } steps[] = {
        {"joins the incoming group", msg("a1", false, at(0, 30))},
        {"joins it again", msg("a2", false, at(0, 31))},
        {"the other side", msg("b1", true, at(0, 32))},
        {"the next day", msg("c1", true, at(1, 0))},
        {"no time of its own",
         [] {
             // A timeUnix of 0 and no date leave the message without a day of its own, so it tests
             // how the row in front is used when the list is extended.
             Message m = msg("d1", false, 0);
             m.date.clear();
             return m;
         }()},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        p.append(step.message);
        // Both sides work on the messages the source shows, so the comparison is about the rows
        // and not about which messages are hidden.
        EXPECT_EQ(p.source().dayRows().rows(p.source().shown()), buildDayRows(p.source().shown(), AppState::nowDate()));
    }
}

TEST(ChatPane, ReadsTheOpenTimelineWhereTheStateKeepsIt) {
    // A copy held by the pane would share the state's list, and the state's next append or edit
    // would copy every message first: the list's buffer must stay the one the state filled.
    QList<Message> messages = many(30);
    // Room for 64 means the append below fits without growing. A changed address can then only
    // come from a copy made because the list was shared.
    messages.reserve(64);
    Pane p(std::move(messages));
    // value() returns a list that shares the buffer, and constData() does not detach it, so
    // reading the address causes no copy. The pointer is kept for comparison and not read through.
    const Message *buffer = p.state->msgs.value("c1").constData();
    p.append(msg("n1", false, at(0, 60)));
    EXPECT_EQ(p.state->msgs.value("c1").constData(), buffer);
    EXPECT_EQ(p.source().message(p.source().rowOfListIndex(0)).id, "n1");

    // Writing through operator[] would copy the list first if someone else held it. Index 29 is
    // m29, next to last after the append, so it is list index 1 below.
    p.state->msgs["c1"][29].text = QStringLiteral("edited in place");
    EXPECT_EQ(p.state->msgs.value("c1").constData(), buffer);
    p.state->_bumpMsgs();
    p.state->notify();
    p.settle();
    EXPECT_EQ(p.source().message(p.source().rowOfListIndex(1)).text, "edited in place");
    EXPECT_EQ(p.source().dayRows().rows(p.source().shown()), buildDayRows(p.source().shown(), AppState::nowDate()));
}

TEST(ChatPane, DraggingOverTextsSelectsAcrossRowsAndCopies) {
    Pane p(many(6));
    // Stands in for the clipboard, so the copied text can be read back.
    platform::RecordingClipboard clipboard;
    QWidget *viewport = p.vl().viewport();
    // The main text's ends of a message in viewport coordinates.
    const auto textEnd = [&](const QString &id, bool start) {
        const int row = p.source().rowOfMessageKey(id);
        const auto L = p.source().lastLayout(p.source().rowKey(row));
        EXPECT_TRUE(L && L->mainText >= 0) << id.toStdString();
        const QSizeF size = L->texts[size_t(L->mainText)]->size();
        // The layout's origin is relative to the row, so the row's current place in the viewport
        // is added. The points go stale when the list scrolls.
        const QPointF origin = p.vl().rowRect(row).topLeft() + L->mainTextOrigin;
        return (origin + QPointF(start ? 0.5 : size.width() - 0.5, size.height() / 2)).toPoint();
    };
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Built by hand so that it carries the held left button; a move with no button down would
        // be a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        p.settle();
    };
    // Down from the start of one text to the end of the next, and the same range upwards.
    for (const bool upwards : {false, true}) {
        const QPoint a = textEnd("m3", true), b = textEnd("m4", false);
        // Both directions must give the same text in reading order, whichever end the drag began
        // at.
        upwards ? drag(b, a) : drag(a, b);
        EXPECT_EQ(p.list().selectedText(), "message m3\nmessage m4") << upwards;
        EXPECT_EQ(p.state->composer.msgTextSelection, QString("message m3\nmessage m4"));
    }
    ASSERT_TRUE(p.list().copySelection());
    EXPECT_EQ(clipboard.text(), "message m3\nmessage m4");
    // The menu's "Копировать выделенное" copies it and clears the painted selection too.
    p.state->copySelectedText(*p.state->composer.msgTextSelection);
    EXPECT_TRUE(p.list().selectedText().isEmpty());
    EXPECT_EQ(clipboard.text(), "message m3\nmessage m4");
    // Selects again, because the menu's copy has just cleared the selection and the click below
    // needs one to clear.
    drag(textEnd("m3", true), textEnd("m4", false));

    // A click elsewhere clears it; nothing is copied then.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, textEnd("m1", true));
    p.settle();
    EXPECT_TRUE(p.list().selectedText().isEmpty());
    EXPECT_FALSE(p.state->composer.msgTextSelection);
    EXPECT_FALSE(p.list().copySelection());
}

// ---- The quote dialog ---------------------------------------------------------------------------

namespace {

// A window with a navigator in place of the whole pane. The state has three incoming messages:
// "first", the one to quote at index 1, and one of white space at index 2.
struct QuoteFixture {
    QuoteFixture() {
        window.resize(800, 600);
        state = new AppState(&window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        state->chats = {chat};
        state->msgs["c1"] = {msg("a", false, at(0), "first"), msg("q", false, at(0, 1), "Hello brave new world"),
                             msg("blank", false, at(0, 2), "   \n ")};
        state->openChat.activeChatId = "c1";
        // The page at the bottom of the navigator, so its depth is 1 without a dialog and 2 with
        // one.
        auto *home = new QWidget;
        navigator = new RootNavigator(home, &window);
        navigator->setGeometry(window.rect());
        window.show();
        pump();
    }
    ~QuoteFixture() { state->dispose(); }
    QuoteChoiceDialog *dialog() { return window.findChild<QuoteChoiceDialog *>(); }
    // Positions are gaps between characters: select(6, 11) in "Hello brave new world" takes
    // "brave". The dialog must be open, since it is used without a check.
    void select(int from, int to) {
        QPlainTextEdit &text = dialog()->textView();
        QTextCursor c = text.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        text.setTextCursor(c);
    }
    // Tells no quote at all from a quote with empty text.
    std::optional<QString> quoted() {
        const auto q = state->openChat.replyQuotes.constFind("c1");
        return q == state->openChat.replyQuotes.constEnd() ? std::nullopt : std::optional<QString>(q->text);
    }

    QWidget window;
    AppState *state = nullptr;
    RootNavigator *navigator = nullptr;
};

}  // namespace

TEST(QuoteChoice, FragmentsOfTheSelection) {
    // QTextCursor marks a line break in selected text with U+2029, so the fragment has to turn it
    // into a newline as well as trim the ends.
    const struct {
        const char *selected;
        const char *fragment;
    } cases[] = {{"", ""}, {"   ", ""}, {" brave ", "brave"}, {"new\u2029world ", "new\nworld"}};
    for (const auto &c : cases) EXPECT_EQ(quoteFragmentOf(QString::fromUtf8(c.selected)), c.fragment) << c.selected;
}

TEST(QuoteChoice, QuotesTheChosenWordAlone) {
    QuoteFixture f;
    f.state->composer.ctxMenu = CtxMenu{.kind = "msg", .msgIndex = 1, .chatId = {}, .viewKey = {}};
    // The coroutine runs up to the open dialog before the call returns, so the dialog can be
    // checked at once. The task is kept until it is waited for at the end.
    auto run = chooseQuote(f.navigator, *f.state, f.state->msgs["c1"][1]);
    ASSERT_TRUE(f.dialog());
    EXPECT_EQ(f.navigator->depth(), 2);
    EXPECT_FALSE(f.state->composer.ctxMenu) << "the context menu closes as the dialog opens";
    EXPECT_FALSE(f.dialog()->quoteButton().isEnabled());
    f.select(5, 6);  // the space after "Hello"
    EXPECT_FALSE(f.dialog()->quoteButton().isEnabled()) << "spaces alone quote nothing";
    // Positions 5 and 11 are the spaces around the word, so the range takes both of them and the
    // fragment has to lose them.
    f.select(5, 12);  // " brave "
    EXPECT_EQ(f.dialog()->fragment(), "brave");
    ASSERT_TRUE(f.dialog()->quoteButton().isEnabled());
    f.dialog()->quoteButton().click();
    // The click only finishes the dialog; the quote is stored as the coroutine runs on, so that is
    // waited for before the state is read.
    QCoro::waitFor(std::move(run));
    EXPECT_EQ(f.navigator->depth(), 1);
    EXPECT_EQ(f.quoted(), QString("brave"));
}

TEST(QuoteChoice, EndsWithoutAQuote) {
    // A message of white space opens nothing and leaves the menu open.
    {
        QuoteFixture f;
        f.state->composer.ctxMenu = CtxMenu{.kind = "msg", .msgIndex = 2, .chatId = {}, .viewKey = {}};
        auto run = chooseQuote(f.navigator, *f.state, f.state->msgs["c1"][2]);
        // The task ends by itself here. If a dialog had opened, this would wait for an answer that
        // does not come.
        QCoro::waitFor(std::move(run));
        EXPECT_FALSE(f.dialog());
        EXPECT_TRUE(f.state->composer.ctxMenu);
    }
    // A press on the barrier dismisses; Cancel cancels; another chat or a message that left
    // drops the choice.
    enum class End { barrier, cancel, chatSwitched, messageLeft };
    for (const End end : {End::barrier, End::cancel, End::chatSwitched, End::messageLeft}) {
        QuoteFixture f;
        auto run = chooseQuote(f.navigator, *f.state, f.state->msgs["c1"][1]);
        ASSERT_TRUE(f.dialog());
        // A valid fragment is selected in all four cases, so the quote button is enabled and a
        // missing quote is due to the way the dialog ended.
        f.select(6, 11);
        switch (end) {
        // The dialog widget takes in its barrier too, so a point near its corner is outside the
        // box with the text.
        case End::barrier: QTest::mouseClick(f.dialog(), Qt::LeftButton, {}, QPoint(4, 4)); break;
        case End::cancel: f.dialog()->cancelButton().click(); break;
        case End::chatSwitched:
            // The chat changes while the dialog is open, and then the quote is confirmed as usual.
            // The choice must be checked against the state after the answer and not before.
            f.state->openChat.activeChatId = "c2";
            f.dialog()->quoteButton().click();
            break;
        case End::messageLeft:
            // Removes the quoted message itself, so index 1 now belongs to another message, which
            // must not be quoted in its place.
            f.state->msgs["c1"].removeAt(1);
            f.dialog()->quoteButton().click();
            break;
        }
        QCoro::waitFor(std::move(run));
        EXPECT_EQ(f.navigator->depth(), 1) << int(end);
        f.state->openChat.activeChatId = "c1";
        EXPECT_FALSE(f.quoted()) << int(end);
    }
}

}  // namespace chat_pane_test

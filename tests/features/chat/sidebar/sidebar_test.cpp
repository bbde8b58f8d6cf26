// The desktop chat-list sidebar on real widgets, in both themes: layouts, search field, compose
// menu, archive, pinned drag, the order hook, and which rows repaint.

#include "app/desktop_keys.h"
#include "app/sidebar_view.h"
#include "features/chat/sidebar/sidebar.h"
#include "features/chat/sidebar/sidebar_metrics.h"
#include "features/chat/sidebar/sidebar_rows.h"
#include "state/app_state.h"
#include "state/guild_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "support/paint_spy.h"
#include "support/held_photos.h"
#include "support/ui_test.h"
#include "widgets/curves.h"
#include "widgets/grad_avatar.h"
#include "widgets/verified_badge.h"
#include "widgets/virtual_list.h"

#include <QLineEdit>
#include <QPointer>
#include <QPaintEvent>
#include <QRegularExpression>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QApplication>
#include <gtest/gtest.h>

namespace sidebar_test {

namespace {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

// Only the listed fields are filled in. Anything else a test needs, such as unread, online,
// verified or avatarUrl, it sets on the chat afterwards and then announces the change to the
// state.
Chat row(const QString &id, const QString &name, bool group = false, bool pin = false) {
    Chat c;
    c.id = id;
    c.name = name;
    c.group = group;
    c.pin = pin;
    c.av = "#335";
    c.txt = name.left(1);
    c.prev = "last line of " + name;
    c.time = "12:00";
    return c;
}

using testing_support::PaintSpy;

// Every test gets its own state, window and sidebar, and runs once for each theme. Tests change
// the state directly, announce it, and read the outcome from the sidebar's row model, the pixels
// of its widgets or the state itself.
class SidebarTest : public ::testing::TestWithParam<AppTheme> {
protected:
    void SetUp() override {
        state.appearance.theme = GetParam();
        state.sync.chatsLoaded = true;
        state.search.recentChatIds.clear();  // the process's preferences outlive a test
        state.search._recentChatRows.clear();
        // Tests lean on this order and these flags: state.chats[2] is c1, and p2 and c2 are the
        // two groups. Moving an entry breaks the tests that go by index.
        state.chats = {row("p1", "Pinned one", false, true), row("p2", "Pinned group", true, true), row("c1", "Anna"),
                       row("c2", "Club", true), row("c3", "Boris")};
        state.folderState.pinOrder = {"p1", "p2"};
        // The chats were written straight into the state, so the change is announced by hand.
        // Tests that do the same later also call notify(); here the sidebar does not exist yet.
        state._bumpChats();
        window.resize(332, 720);
        // The cast is unchecked, so it holds only while makeSidebar() builds a Sidebar.
        sidebar = static_cast<Sidebar *>(views::makeSidebar(state, &window));
        sidebar->setGeometry(0, 0, 332, 720);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window: without one, hasFocus() stays false and the focus
        // tests could not pass. A fatal failure in SetUp() also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        pump(20ms);
    }
    // The rows' keys from top to bottom, with the filler rows "inset" and "bottom" included, so a
    // comparison with a whole list also proves that nothing else is shown.
    QStringList keys() const {
        QStringList out;
        for (const SidebarItem &item : sidebar->rows().items) out << item.key;
        return out;
    }
    // The point is in the viewport's coordinates, so mouse events that use it go to the list's
    // viewport and not to the sidebar. The key must be among the current rows, since the index is
    // not checked here.
    QPoint centreOf(const QString &key) const {
        const int i = sidebar->rows().indexOf(key);
        return sidebar->list()->rowRect(i).center().toPoint();
    }
    int calls(const QString &prefix) const { return int(state.standInCalls.filter(prefix).size()); }

    // Members are destroyed in reverse order, so the window and its child widgets go before the
    // state that the sidebar was built on. Keep the state declared first.
    AppState state;
    QWidget window;
    Sidebar *sidebar = nullptr;
};

TEST_P(SidebarTest, RowsOpenOnClickAndRightClickGivesGlobalCoordinates) {
    EXPECT_EQ(keys(), QStringList({"inset", "pin_p1", "pin_p2", "chat:c1", "chat:c2", "chat:c3", "bottom"}));
    QWidget *viewport = sidebar->list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centreOf("chat:c1"));
    EXPECT_EQ(state.active(), "c1");
    const QPoint at = centreOf("chat:c3");
    // A press without a release: the context menu has to be there as soon as the button goes down.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    const QPoint global = viewport->mapToGlobal(at);
    ASSERT_TRUE(state.composer.ctxMenu);
    EXPECT_EQ(state.composer.ctxMenu->kind, "chat");
    EXPECT_EQ(state.composer.ctxMenu->chatId, "c3");
    EXPECT_EQ(QPointF(state.composer.ctxMenu->x, state.composer.ctxMenu->y), QPointF(global));
    EXPECT_EQ(state.active(), "c1") << "a right click opens nothing";
    // The order hook gives bare chat ids, pinned ones first, without the row prefixes "pin_" and
    // "chat:" and without the filler rows.
    EXPECT_EQ(sidebar->_chatOrder(), QStringList({"p1", "p2", "c1", "c2", "c3"}));
}

// The search tabs keep their natural widths; wider than the row together, they scroll sideways
// under the wheel, only their visible parts take presses, and a tab chosen at the edge comes whole
// into view.
TEST_P(SidebarTest, TheSearchTabsKeepTheirWidthsAndScrollSideways) {
    // The results are put in place by hand, one kind at a time, so no search has to run. The
    // generation is raised along with them before the change is announced.
    state.openChat.chatSearch = "a";
    state.search.chatMatches = {state.chats[2]};
    state.search.userResults = {UserResult{.id = "u9", .name = "Костя"}};
    state.search.groupResults = {GroupResult{.id = "p1", .name = "Кофейня"}};
    Message hit;
    hit.id = "m1";
    hit.text = "abc";
    state.search.messageMatches = {MessageHit{"c1", hit}};
    ++state.search._searchGeneration;
    state.notify();
    pump();
    // A reference to the live model, so the later reads of tabScroll see the value after each
    // wheel turn or click.
    const SidebarRows &rows = sidebar->rows();
    const int tabsRow = rows.indexOf("tabs");
    ASSERT_GE(tabsRow, 0);
    ASSERT_EQ(rows.tabSpans.size(), 5);
    EXPECT_GT(rows.tabsWidth, rows.tabsRoom) << "five tabs at their own widths overflow the row";
    QWidget *viewport = sidebar->list()->viewport();
    const QRectF box = sidebar->list()->rowRect(tabsRow);
    // The leftmost point of the row that presses tab `i`, if any shows.
    const auto pointOf = [&](int i) -> std::optional<QPoint> {
        // Tries the row pixel by pixel at mid height. A hit carries the tab's index as an offset
        // from kTab, so kTab + 4 is the fifth tab.
        for (int x = 0; x < viewport->width(); ++x) {
            const QPoint at(x, int(box.center().y()));
            if (sidebar->list()->hitTest(at).element == sidebar_hit::kTab + i) return at;
        }
        return std::nullopt;
    };
    EXPECT_FALSE(pointOf(4)) << "the last tab is beyond the row's edge";
    // The delta is passed as the wheel's angle, where 120 is one notch of an ordinary mouse, and
    // the pixel delta stays empty. sendEvent() delivers it at once; the pump lets the layout
    // follow.
    const auto wheel = [&](QPoint delta) {
        QWheelEvent event(QPointF(box.center()), viewport->mapToGlobal(box.center()), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
        pump();
    };
    const double listAt = sidebar->list()->scrollPosition();
    // Ten notches make 1200 units, meant to be more than the overflow, so the exact equality below
    // shows that the scroll stops at its end.
    for (int i = 0; i < 10; ++i) wheel(QPoint(0, -120));
    EXPECT_EQ(rows.tabScroll, rows.tabsWidth - rows.tabsRoom) << "a vertical turn moves them, up to their end";
    EXPECT_EQ(sidebar->list()->scrollPosition(), listAt) << "the list under them stays";
    const std::optional<QPoint> last = pointOf(4);
    ASSERT_TRUE(last);
    // The found point is the very first pixel of the tab, so the click goes 4 further in, clear of
    // the edge.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *last + QPoint(4, 0));
    EXPECT_EQ(sidebar->results().selected(), SearchCat::messages);

    // A sideways turn of 1200 undoes the ten notches of 120, and the scroll stops at 0.
    wheel(QPoint(1200, 0));
    EXPECT_EQ(rows.tabScroll, 0);
    const std::optional<QPoint> cut = pointOf(3);
    ASSERT_TRUE(cut) << "the fourth tab shows in part";
    QTest::mouseClick(viewport, Qt::LeftButton, {}, *cut + QPoint(2, 0));
    EXPECT_EQ(sidebar->results().selected(), SearchCat::groups);
    // A span is the tab's left and width within the unscrolled strip, and the visible part runs
    // from tabScroll to tabScroll + tabsRoom. So the tab's right end must not pass that sum; the
    // 0.01 allows for rounding.
    const auto [left, width] = rows.tabSpans[3];
    EXPECT_GT(rows.tabScroll, 0);
    EXPECT_LE(left + width, rows.tabScroll + rows.tabsRoom + 0.01) << "the chosen tab shows whole";
}

TEST_P(SidebarTest, CompactBelow150AndTheHeaderIsMeasuredAfterLayout) {
    // This sidebar is never shown or laid out, so its header has no measured height and the
    // fallback applies: 92 + 2 = 94. The fixture's own has been laid out and uses the real header
    // height.
    Sidebar fresh(state);
    EXPECT_FALSE(fresh.headerInset());
    EXPECT_EQ(fresh.listTopFree(), 94) << "92 before measuring, plus the list's own 2";
    EXPECT_TRUE(sidebar->headerInset());
    EXPECT_EQ(sidebar->listTopFree(), sidebar->findChild<QWidget *>("SidebarHeader")->height() + 12 + 2);

    // The limit is exclusive: 149.9 is compact and 150 is not. Only the width in the state changes
    // here; the widget itself keeps its geometry of 332.
    state.setSidebarWidth(149.9);
    EXPECT_TRUE(sidebar->isCompact());
    EXPECT_FALSE(sidebar->searchField()->isVisible());
    state.setSidebarWidth(150);
    EXPECT_FALSE(sidebar->isCompact());

    // The search button exists for the compact form, so the sidebar is narrowed first. Pressing it
    // sets the width back to 332 instead of opening a field in the narrow column.
    state.setSidebarWidth(100);
    QTest::mouseClick(sidebar->compactSearchButton(), Qt::LeftButton);
    EXPECT_EQ(state.openChat.sidebarWidth, 332);
    pump(10ms);
    EXPECT_FALSE(sidebar->searchField()->hasFocus()) << "widening does not focus the field";
}

TEST_P(SidebarTest, TypingIsDebouncedButBlanksApplyAtOnce) {
    QStringList applied;
    // Records a search text only when it differs from the last one recorded, since the signal also
    // fires for changes that have nothing to do with the search.
    QObject::connect(&state, &AppState::changed, &window, [&] {
        if (applied.isEmpty() || applied.last() != state.openChat.chatSearch) applied << state.openChat.chatSearch;
    });
    QLineEdit *field = sidebar->searchField();
    field->setFocus();
    QTest::keyClicks(field, "ab");
    // Events run between the keys, but no time is let pass: a loaded machine could otherwise
    // stretch a short pause past the debounce.
    pump();
    // This key must restart the debounce. If the first two letters had been applied on their own,
    // "ab" would stand before "abc" in the list.
    QTest::keyClicks(field, "c");
    EXPECT_TRUE(waitUntil([&] { return state.openChat.chatSearch == "abc"; }));
    // The pattern drops empty entries, which get recorded when the state changes before a search
    // has been applied.
    EXPECT_EQ(applied.filter(QRegularExpression("^.+$")), QStringList({"abc"})) << "one search, with the whole text";

    // With everything selected, the first blank replaces "abc" and the second makes two. The check
    // follows without a wait, so a debounced change would fail it.
    field->selectAll();
    QTest::keyClicks(field, "  ");
    EXPECT_EQ(state.openChat.chatSearch, "  ") << "blanks go at once, untrimmed";
    EXPECT_FALSE(keys().contains("tabs"));
    EXPECT_FALSE(keys().contains("archive"));
}

TEST_P(SidebarTest, FocusShowsTheSurfaceAndResultsOpenAfterClearing) {
    sidebar->searchField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return keys().contains("suggestHeader"); }));
    EXPECT_TRUE(keys().contains("suggest:c1"));
    // A chat is listed once: as soon as c2 is a recent search it leaves the suggestions. The rows
    // are read without a pump, so they must be rebuilt within the call.
    state.pushRecent("c2");
    EXPECT_TRUE(keys().contains("recent:c2"));
    EXPECT_FALSE(keys().contains("suggest:c2"));
    // Aims at the cross, 20 in from the row's right edge and 23 below its top. A press that missed
    // it would open c2, which the check on active() would catch.
    QTest::mouseClick(
        sidebar->list()->viewport(), Qt::LeftButton, {},
        sidebar->list()->rowRect(sidebar->rows().indexOf("recent:c2")).topRight().toPoint() + QPoint(-20, 23));
    EXPECT_FALSE(keys().contains("recent:c2")) << "the cross removes the recent search";
    EXPECT_TRUE(state.active().isEmpty());
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, centreOf("suggest:c3"));
    EXPECT_EQ(state.active(), "c3") << "the row under the press opens, not one of the list behind";
    EXPECT_FALSE(sidebar->searchField()->hasFocus());
    EXPECT_EQ(state.search.recentChatIds.front(), "c3");

    // Sets the search in the state directly, which skips the field and its debounce, so the result
    // row can be looked for at once.
    state.setChatSearch("anna");
    ASSERT_TRUE(keys().contains("res:chat:c1"));
    EXPECT_TRUE(keys().contains("tabs"));
    // The field gets the text as well, so that its clearing can be seen when the result opens.
    sidebar->searchField()->setText("anna");
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, centreOf("res:chat:c1"));
    EXPECT_EQ(state.active(), "c1");
    EXPECT_TRUE(sidebar->searchField()->text().isEmpty());
    EXPECT_EQ(state.openChat.chatSearch, "");
    EXPECT_EQ(state.search.recentChatIds.front(), "c1");
}

TEST_P(SidebarTest, TheComposeMenuTogglesClosesOutsideAndClosesBeforeActing) {
    QTest::mouseClick(sidebar->composeButton(), Qt::LeftButton);
    ASSERT_TRUE(sidebar->composeMenu());
    QTest::mouseClick(sidebar->composeButton(), Qt::LeftButton);
    EXPECT_FALSE(sidebar->composeMenu()) << "a second click closes it";

    sidebar->_toggleComposeMenu();
    QWidget *menu = sidebar->composeMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->geometry(), window.rect()) << "the catcher covers the window";
    // A point near the window's bottom left corner, on the catcher but off the panel.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(5, 700));
    EXPECT_FALSE(sidebar->composeMenu());
    EXPECT_FALSE(state.overlays.modal);

    // As once the group modal has landed: the item then opens it.
    sidebar->setScreenAvailable([](const char *) { return true; });
    sidebar->_toggleComposeMenu();
    menu = sidebar->composeMenu();
    const QPoint button = sidebar->composeButton()->mapTo(&window, QPoint(0, 0));
    // The menu covers the whole window, so a point in window coordinates also serves as one in the
    // menu. 110 is half the panel's width of 220, and 32 + 6 + 6 + 40 + 20 = 104 below the
    // button's top lies on the second item.
    const QPoint second(button.x() + sidebar->composeButton()->width() - 110, button.y() + 32 + 6 + 6 + 40 + 20);
    // The order can only be seen while the modal is being opened. Afterwards the menu is closed
    // either way, so the check runs inside the change signal.
    const auto watch = QObject::connect(&state, &AppState::changed, &window, [&] {
        if (state.overlays.modal == QString("group")) {
            EXPECT_FALSE(sidebar->composeMenu()) << "closed before acting";
        }
    });
    QTest::mouseClick(menu, Qt::LeftButton, {}, second);
    // The modal stays "group" and the menu is opened again below. With the watch still connected,
    // a change signal at that point would fail its check for no reason.
    QObject::disconnect(watch);
    EXPECT_EQ(state.overlays.modal, QString("group"));

    // Near the left edge of a narrow window the panel stays 8 from it.
    sidebar->setGeometry(0, 0, 200, 720);
    pump(10ms);
    sidebar->_toggleComposeMenu();
    ASSERT_TRUE(sidebar->composeMenu());
    EXPECT_EQ(sidebar->composeMenu()->property("panel").toRectF().left(), 8);
    EXPECT_EQ(sidebar->composeMenu()->property("panel").toRectF().width(), 220);
    sidebar->_closeComposeMenu();
}

TEST_P(SidebarTest, ArchiveCountsBeforeTheFilterAndKeepsGuildsUnderGroups) {
    state.chats << row("a1", "Old club", true) << row("a2", "Old friend");
    state.chatList.archivedIds = {"a1", "a2"};
    state.guilds().guildList = {Guild{.id = "g9", .name = "Server"}};
    state.guilds().archivedIds = {"g9"};
    state._bumpChats();
    state.notify();
    sidebar->setFilter(Sidebar::ChatFilter::group);
    const int archive = sidebar->rows().indexOf("archive");
    ASSERT_GE(archive, 0);
    // Two chats and one guild make 3. The group filter is on and a2 is not a group, yet it counts.
    EXPECT_EQ(sidebar->rows().items[archive].extra, "3");
    // A search of blanks hides the entry.
    state.setChatSearch("  ");
    EXPECT_FALSE(keys().contains("archive"));
    state.setChatSearch(QString());
    ASSERT_TRUE(keys().contains("archive"));
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, centreOf("archive"));
    EXPECT_TRUE(state.chatList.archivedView);
    // Inside the archive the filter does apply: a2 is gone, while the guild stays, as it belongs
    // under groups.
    EXPECT_EQ(keys(), QStringList({"inset", "archiveBack", "guild:g9", "chat:a1", "bottom"}));
    // The guild has a row but is not a chat, so it is left out of the order.
    EXPECT_EQ(sidebar->_chatOrder(), QStringList({"a1"}));
    QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, centreOf("guild:g9"));
    // Out of the archive, then opened.
    EXPECT_FALSE(state.guilds().archivedIds.contains("g9"));
    EXPECT_EQ(state.guilds().activeGuildId, "g9");

    // Before the first list arrives an empty folder shows the skeleton, after it an empty list.
    state.chatList.archivedView = false;
    // The pin order still names p1 and p2 and the archive a1 and a2. Ids without a chat give
    // neither a row nor an archive entry.
    state.chats.clear();
    state.sync.chatsLoaded = false;
    state._bumpChats();
    state.notify();
    EXPECT_EQ(keys(), QStringList({"inset", "skeleton", "bottom"}));
    state.sync.chatsLoaded = true;
    state.notify();
    EXPECT_EQ(keys(), QStringList({"inset", "bottom"}));
}

TEST_P(SidebarTest, PinnedChatsDragOnlyUnderAll) {
    QWidget *viewport = sidebar->list()->viewport();
    // Press, hold, move and release are sent one by one because a drag starts only after the hold.
    // A release before the row is lifted would count as a click and open the chat.
    const auto drag = [&](const QString &from, const QString &to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf(from));
        // Held until the hold timer has lifted the row, however late it fires.
        EXPECT_TRUE(waitUntil([&] { return sidebar->rows().draggingKey == from; }));
        QTest::mouseMove(viewport, centreOf(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf(to));
    };
    drag("pin_p1", "pin_p2");
    EXPECT_EQ(state.folderState.pinOrder, QStringList({"p2", "p1"}));
    EXPECT_TRUE(state.active().isEmpty()) << "a drop opens nothing";

    sidebar->setFilter(Sidebar::ChatFilter::dm);
    EXPECT_EQ(keys(), QStringList({"inset", "pin_p1", "chat:c1", "chat:c3", "bottom"}));
    // The order is put back so that the check at the end compares with a known start.
    state.folderState.pinOrder = {"p1", "p2"};
    QTest::mousePress(viewport, Qt::LeftButton, {}, centreOf("pin_p1"));
    // Nothing should happen here, so there is no condition to wait for. A fixed time passes
    // instead, in which the hold timer could have lifted the row.
    pump(500ms);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, centreOf("chat:c3"));
    EXPECT_EQ(state.folderState.pinOrder, QStringList({"p1", "p2"})) << "no drag under another chip";
}

TEST_P(SidebarTest, OneChatsChangeRepaintsOnlyItsRowAndAnIdleListPaintsNothing) {
    // Lets the paints left over from SetUp() finish before the spy begins to record.
    pump(50ms);
    PaintSpy spy(sidebar->list()->viewport());
    pump(300ms);
    EXPECT_TRUE(spy.regions.isEmpty()) << "idle";

    // Rounded outward to whole pixels, and the check allows one more on each side, so that a
    // repaint rounded outward in the same way is not taken for a neighbour's.
    const QRect c1 = sidebar->list()->rowRect(sidebar->rows().indexOf("chat:c1")).toAlignedRect();
    // Waits for a first paint before judging, as an empty record would pass the loop without
    // proving anything. It ends by clearing the record, so the next change starts from nothing.
    // The ASSERT leaves only this lambda, not the test.
    const auto onlyC1 = [&](const char *what) {
        ASSERT_TRUE(waitUntil([&] { return !spy.regions.isEmpty(); })) << what;
        for (const QRect &r : spy.regions)
            EXPECT_TRUE(c1.adjusted(-1, -1, 1, 1).contains(r))
                << what << " painted " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " row "
                << c1.y() << "+" << c1.height();
        spy.regions.clear();
    };
    state.typing().record("c1", "Anna", "typing");
    onlyC1("typing");
    // The row's last message becomes an own one that the other side has read, at the row's own
    // time so that the order stays.
    Message own;
    own.out = true;
    own.seq = 5;
    for (Chat &chat : state.chats) {
        if (chat.id != "c1") continue;
        // Equal to the message's seq of 5, so the other side has read up to and including it.
        chat.peerReadSeq = 5;
        own.timeUnix = chat.timeUnix;
    }
    state.msgs["c1"] = {own};
    state.receipts().notifyKey(ChangeKey{"c1", "m1"}, ReceiptState::Read);
    onlyC1("receipt");
    // Index 2 is c1. The unread count is written into the chat itself, so it is announced through
    // the state like other direct writes.
    state.chats[2].unread = 5;
    state._bumpChats();
    state.notify();
    onlyC1("unread");
}

TEST_P(SidebarTest, ARowLaidOutAgainWithItsLabelsUnchangedShapesNoText) {
    // The accessor hands out a const model, while the test has to reset its layout counter.
    SidebarRows &rows = const_cast<SidebarRows &>(sidebar->rows());
    // Changes one field of c1 and touches that chat alone. The calls below pass true, false, true,
    // so the dot differs from the time before in each later call.
    const auto relayAnna = [&](bool online) {
        state._chatListRow("c1")->online = online;
        state._touchChat("c1");
        state.notify();
        pump(20ms);
    };
    // A first round so that the labels are already shaped when the counters are read.
    relayAnna(true);
    rows.layouts = 0;
    const qint64 shaped = rows.shapes();
    relayAnna(false);  // only the online dot moves
    // Without this the next check would prove little: the shape count also stays the same when no
    // row is laid out at all.
    EXPECT_GE(rows.layouts, 1);
    EXPECT_EQ(rows.shapes(), shaped);

    // The fonts behind the labels may change: the next layout measures them again.
    Q_EMIT qGuiApp->fontDatabaseChanged();
    relayAnna(true);
    EXPECT_GT(rows.shapes(), shaped);

    const qint64 beforeResize = rows.shapes();
    // From 332 to 300 wide, so the room for the labels changes although their texts do not.
    sidebar->setGeometry(0, 0, 300, 720);
    pump(20ms);
    EXPECT_GT(rows.shapes(), beforeResize) << "a new width measures the rows again";
}

TEST_P(SidebarTest, UnrelatedChangesPaintNothingAndATokenChangeRepaintsOnce) {
    pump(50ms);
    const int before = sidebar->list()->paintCount();
    // Changes the list does not show: the open chat's draft, the window's focus, a bare notify.
    for (int i = 0; i < 100; ++i) {
        state.openChat.draftText = QString::number(i);
        state.sync.appForeground = i % 3 != 0;
        state.notify();
        // Every tenth round, ten times in all, the event loop runs, so a repaint that had been
        // scheduled would be carried out and counted.
        if (i % 10 == 0) pump(5ms);
    }
    pump(20ms);
    EXPECT_EQ(sidebar->list()->paintCount(), before);

    // Switches to the theme the test was not started with, so the tokens change in both runs.
    state.appearance.theme = GetParam() == AppTheme::dark ? AppTheme::light : AppTheme::dark;
    state.notify();
    pump(20ms);
    // A second pump gives a further repaint the time to show up, so before + 1 means exactly one.
    pump(20ms);
    EXPECT_EQ(sidebar->list()->paintCount(), before + 1);
}

using testing_support::HeldPhotos;

TEST_P(SidebarTest, AvatarPhotosLoadOnceAndRepaintOnlyTheirRow) {
    // Holds the requests until answer() is called, so the test decides when a photo arrives and
    // which image it is.
    HeldPhotos photos;
    for (Chat &chat : state.chats) {
        if (chat.id == "c1") chat.avatarUrl = "/media/anna.png";
        if (chat.id == "c3") chat.avatarUrl = "/media/boris.png";
    }
    state._bumpChats();
    state.notify();
    sidebar->setPhotoSource(&photos);
    ASSERT_TRUE(waitUntil([&] { return photos.requests.size() == 2; }));
    // The avatar is 40 wide in logical pixels and is asked for in device pixels, rounded up: 40 at
    // a ratio of 1, 50 at 1.25, 80 at 2.
    const int width = int(std::ceil(40 * sidebar->devicePixelRatioF()));
    // The requests come in row order, c1 before c3, and the chat's relative path has become a full
    // address.
    EXPECT_EQ(photos.requests[0], (AvatarPhotoRequest{"https://media.test/media/anna.png", 160, width}));
    EXPECT_EQ(photos.requests[1].url, "https://media.test/media/boris.png");

    // Installed after the requests and before the answers, to catch the repaint that the photo
    // causes.
    PaintSpy spy(sidebar->list()->viewport());
    QImage red(width, width, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    photos.answer(0, red);
    photos.answer(1, QImage());  // cannot be had: the initials stay
    ASSERT_TRUE(waitUntil([&] { return !spy.regions.isEmpty(); }));
    const QRect c1 = sidebar->list()->rowRect(sidebar->rows().indexOf("chat:c1")).toAlignedRect();
    // Boris's empty image must not repaint his row either, as nothing in it changes.
    for (const QRect &r : spy.regions) EXPECT_TRUE(c1.adjusted(-1, -1, 1, 1).contains(r));
    pump(20ms);
    const QImage shot = sidebar->list()->viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    // The avatar begins 8 + 8 into the row, and 20, half of its 40, leads on to the centre.
    // Multiplying by the ratio turns the logical point into a pixel of the grabbed image.
    const QPointF avatarCentre = QPointF(c1.left() + 8 + 8 + 20, c1.center().y());
    EXPECT_EQ(shot.pixelColor((avatarCentre * dpr).toPoint()), QColor(Qt::red));
    // Paints the rows once more: a painter that asked again for a photo it has, or for one that
    // cannot be had, would raise the count above 2.
    sidebar->list()->viewport()->update();
    pump(20ms);
    EXPECT_EQ(photos.requests.size(), 2) << "each photo is asked for once";
    // The photos object is local and is destroyed before the fixture's sidebar, so the sidebar
    // must let go of it first.
    sidebar->setPhotoSource(nullptr);
}

TEST_P(SidebarTest, TheMentionMarkIsDrawnInTheAccentColour) {
    for (Chat &chat : state.chats)
        if (chat.id == "c1") chat.mentionCount = 2;
    state._bumpChats();
    state.notify();
    pump(20ms);
    const ThemeTokens &t = *state.tokens();
    // If the two colours were the same, the counts below could not tell them apart.
    ASSERT_NE(t.accent.rgb(), t.accentText.rgb());
    const QImage shot = sidebar->list()->viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const QRectF row = sidebar->list()->rowRect(sidebar->rows().indexOf("chat:c1"));
    // The "@" sits at the end of the preview line, the lower half of the row's right end.
    const QRect end = QRectF(row.right() - 40, row.center().y(), 40, row.height() / 2).toAlignedRect();
    int accent = 0;
    int accentText = 0;
    for (int y = int(end.top() * dpr); y < int(end.bottom() * dpr); ++y) {
        for (int x = int(end.left() * dpr); x < int(end.right() * dpr); ++x) {
            // QColor::rgb() has full alpha, so the pixel's alpha is forced to full before
            // comparing. Only exact matches count: the smoothed edges of the strokes blend with
            // the background and match neither colour.
            const QRgb pixel = shot.pixel(x, y) | 0xff000000;
            accent += pixel == t.accent.rgb();
            accentText += pixel == t.accentText.rgb();
        }
    }
    EXPECT_GT(accent, 0) << "the mark's strokes are in the accent colour";
    EXPECT_EQ(accentText, 0);
}

TEST_P(SidebarTest, TheSelectedChipMovesOver160MsAndJumpsWhenMotionIsReduced) {
    QWidget *chips = sidebar->filterChips();
    auto *move = chips->findChild<QVariantAnimation *>();
    ASSERT_NE(move, nullptr);
    EXPECT_NE(move->state(), QAbstractAnimation::Running) << "nothing runs at rest";
    const QRgb accent = state.tokens()->accent.rgb();
    const int mid = chips->height() / 2;
    // Grabs the chips anew for each reading, so it shows the animation's present state without
    // waiting for a paint.
    const auto pixelAt = [&](double x, double y) {
        const QImage shot = chips->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        return shot.pixel(QPoint(int(x * dpr), int(y * dpr))) | 0xff000000;
    };
    // The first chip is selected. Two pixels below its top, above the label, its fill runs to 6
    // short of its right end (the rounded end); the second chip begins a gap further on.
    int firstEnd = 8;
    while (firstEnd < chips->width() && pixelAt(firstEnd, 2) == accent) ++firstEnd;
    // Guards the scan: had the first chip not been filled, it would have stopped at once and the
    // position of the second chip would be wrong.
    ASSERT_GT(firstEnd, 20);
    // The scan ends 6 short of the chip, so + 6 reaches its right end, the gap leads to the second
    // chip, and another 6 goes inside it. With firstEnd at 40, the first chip ends at 46.
    const double second = firstEnd + 6 + sidebar_metrics::kChipGap + 6;  // clear of its label
    const auto fillOf = [&](int chip) { return pixelAt(chip == 0 ? 6 : second, mid); };
    ASSERT_NE(fillOf(1), accent);

    state.settings.reduceMotion = false;
    QTest::mouseClick(chips, Qt::LeftButton, {}, QPoint(int(second), mid));
    EXPECT_EQ(move->state(), QAbstractAnimation::Running);
    EXPECT_EQ(move->duration(), 160);
    EXPECT_EQ(move->easingCurve(), curves::kEaseOutCubic.toEasing());
    // Sets the animation to half of its 160 ms by hand instead of waiting. No events run between
    // this and the two readings, so the clock cannot carry it further.
    move->setCurrentTime(80);
    EXPECT_NE(fillOf(1), accent) << "half way the new chip is not filled yet";
    EXPECT_NE(fillOf(0), accent) << "nor the old one still";
    ASSERT_TRUE(waitUntil([&] { return move->state() != QAbstractAnimation::Running; }, 1s));
    EXPECT_EQ(fillOf(1), accent);
    EXPECT_NE(fillOf(0), accent);

    state.settings.reduceMotion = true;
    QTest::mouseClick(chips, Qt::LeftButton, {}, QPoint(6, mid));
    // Read straight after the click, without a wait: the fill must already be on the first chip.
    EXPECT_NE(move->state(), QAbstractAnimation::Running);
    EXPECT_EQ(fillOf(0), accent);
    EXPECT_NE(fillOf(1), accent);
}

TEST_P(SidebarTest, TheVerifiedBadgeShowsItsTipTargetAndInformsOnATap) {
    // c1 is a person and c2 a group, so both forms of the badge appear, and c3 goes without.
    for (Chat &chat : state.chats) chat.verified = chat.id == "c1" || chat.id == "c2";
    state._bumpChats();
    state.notify();
    pump(20ms);
    QWidget *viewport = sidebar->list()->viewport();
    // Lays the row out at the viewport's width and looks for the badge among its elements. Their
    // rects are relative to the row, so the result is moved into the viewport's coordinates. An
    // empty rect means the row has no badge.
    const auto badgeOf = [&](const QString &key) {
        const int row = sidebar->rows().indexOf(key);
        for (const RowElement &e :
             const_cast<SidebarRows &>(sidebar->rows()).layoutRow(row, viewport->width()).elements)
            if (e.id == sidebar_hit::kVerified) return e.rect.translated(sidebar->list()->rowRect(row).topLeft());
        return QRectF();
    };
    const QRectF person = badgeOf("chat:c1");
    const QRectF community = badgeOf("chat:c2");
    ASSERT_FALSE(person.isEmpty());
    ASSERT_FALSE(community.isEmpty());
    EXPECT_TRUE(badgeOf("chat:c3").isEmpty());
    EXPECT_GT(community.width(), person.width()) << "the community form is larger";

    // Hovering the painted badge lays the live one over it; leaving it takes it away.
    QTest::mouseMove(viewport, person.center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return sidebar->verifiedOverlay() != nullptr; }));
    auto *live = static_cast<VerifiedBadge *>(sidebar->verifiedOverlay());
    EXPECT_EQ(live->geometry().topLeft(), person.topLeft().toPoint());
    EXPECT_FALSE(live->isCommunity());
    QTest::mouseMove(viewport, community.center().toPoint());
    // The person's badge may still be up for a moment, so the wait asks for the community form and
    // not just for a live badge.
    ASSERT_TRUE(waitUntil([&] {
        return sidebar->verifiedOverlay() && static_cast<VerifiedBadge *>(sidebar->verifiedOverlay())->isCommunity();
    }));
    QTest::mouseMove(viewport, centreOf("chat:c3"));
    EXPECT_TRUE(waitUntil([&] { return sidebar->verifiedOverlay() == nullptr; }));

    // A tap on the badge informs and opens no chat.
    const QString before = state.active();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, person.center().toPoint());
    EXPECT_TRUE(waitUntil([&] { return VerifiedBadge::openInfoIn(&window) != nullptr; }));
    EXPECT_EQ(state.active(), before);
}

TEST_P(SidebarTest, AnOlderSidebarsDisposalKeepsTheNewerHook) {
    // The hooks belong to the window and both sidebars share them. The local name hides the
    // fixture's keys() in this test.
    DesktopKeys &keys = DesktopKeys::of(&window);
    ASSERT_TRUE(keys.chatOrder);
    auto *newer = static_cast<Sidebar *>(views::makeSidebar(state, &window));
    newer->setGeometry(0, 0, 332, 720);
    newer->show();
    // Makes the two orders differ: the older sidebar would give all five chats, this one only the
    // groups p2 and c2. That shows whose hook answers.
    newer->setFilter(Sidebar::ChatFilter::group);
    // The older sidebar goes while the newer one's hook is installed, and its destruction must not
    // clear a hook that is no longer its own.
    delete sidebar;
    sidebar = newer;
    ASSERT_TRUE(keys.chatOrder);
    EXPECT_EQ(keys.chatOrder(), std::optional<QStringList>(QStringList({"p2", "c2"})));
    keys.requestSearch();
    EXPECT_TRUE(waitUntil([&] { return newer->searchField()->hasFocus(); })) << "the search shortcut focuses the field";
    delete newer;
    // Both sidebars have been deleted by hand, so the fixture must not keep a pointer to one. With
    // its owner gone, the hook has to be empty too.
    sidebar = nullptr;
    EXPECT_FALSE(keys.chatOrder);
}

// Each SidebarTest case runs twice, once per theme, with GetParam() giving the theme.
INSTANTIATE_TEST_SUITE_P(Themes, SidebarTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

namespace {

// The message snippet of a search hit is drawn run by run: the match in the accent colour and
// the text around it in the dim one. The spaces between them stay where they are.
TEST(SidebarSnippet, RunsKeepTheSpacesAroundTheMatchAndEndAtTheFirstCut) {
    TextStyle plain, marked;
    // The match has its own weight, so its run is measured with a different font from the text
    // around it.
    marked.weight = 600;
    const QList<TextSpan> spans =
        highlightSpans(QStringLiteral("Доска после встречи"), QStringLiteral("доска"), plain, marked);
    // The query is in lower case and the text is not, so case is ignored while the text keeps its
    // own. The match stands at the start, and no empty run comes before it.
    ASSERT_EQ(spans.size(), 2);
    const QList<TextSpan> wide = snippetRunsWithin(spans, 1000);
    ASSERT_EQ(wide.size(), 2);
    EXPECT_EQ(wide[0].text, QStringLiteral("Доска"));
    EXPECT_EQ(wide[1].text, QStringLiteral(" после встречи")) << "the space after the match is drawn";
    const QList<TextSpan> mid =
        highlightSpans(QStringLiteral("до встречи у доски завтра"), QStringLiteral("доски"), plain, marked);
    const QList<TextSpan> both = snippetRunsWithin(mid, 1000);
    ASSERT_EQ(both.size(), 3);
    EXPECT_EQ(both[0].text, QStringLiteral("до встречи у ")) << "the space before the match is drawn";
    EXPECT_EQ(both[2].text, QStringLiteral(" завтра"));

    const double matchWidth = QFontMetricsF(marked.font()).horizontalAdvance(QStringLiteral("Доска"));
    // Room for the whole match and 30 more, which is too little for " после встречи". The second
    // run is therefore shortened and ends in an ellipsis, U+2026.
    const QList<TextSpan> narrow = snippetRunsWithin(spans, matchWidth + 30);
    ASSERT_EQ(narrow.size(), 2);
    EXPECT_TRUE(narrow[1].text.endsWith(QChar(0x2026))) << "the run that does not fit is cut and ends the line";
    // With no room at all there are no runs, not even a lone ellipsis.
    EXPECT_TRUE(snippetRunsWithin(spans, 0).isEmpty());
}

}  // namespace

}  // namespace sidebar_test

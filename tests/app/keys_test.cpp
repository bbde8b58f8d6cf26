// The desktop shortcuts, the Escape chain and keyboard scrolling, driven with QTest key events.

#include "app/desktop_keys.h"
#include "app/desktop_shortcuts.h"
#include "app/root_navigator.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "state/value_notifier.h"
#include "support/ui_test.h"
#include "util/selectable_editable_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace keys_test {

namespace {

// The frame and both bars are off, so the viewport has the area's full size once laid out, and the
// scroll range is the content height less the viewport height: 3000 over 600 gives 0 to 2400. The
// area takes no focus, which leaves it to a region around it.
QScrollArea *makeArea(QWidget *parent, QSize viewport, int contentHeight) {
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->resize(viewport.width(), contentHeight);
    area->setWidget(content);
    area->resize(viewport);
    area->setFocusPolicy(Qt::NoFocus);
    return area;
}

QVariantAnimation *animationOf(QWidget *area) { return area->findChild<QVariantAnimation *>("KeyScrollAnimation"); }

// A page is 85 percent of the 600 viewport, 510, so page up from 1000 ends at 490. A line is 64
// and takes 90 ms, the other steps 180. A reversed area flips the direction: line up from 1000
// goes to 1064, and end goes to 0. End at 2400 has nowhere left to go, yet the step still returns
// true.
TEST(KeyScrollTest, StepsAnimateByTheirSizesAndAnEndIsConsumed) {
    struct Case {
        ScrollStep step;
        int from;
        bool reversed;
        std::optional<double> target;  // none: consumed without moving
        int durationMs;
    } const cases[] = {
        {ScrollStep::pageDown, 0, false, 510, 180},      {ScrollStep::lineDown, 0, false, 64, 90},
        {ScrollStep::pageUp, 1000, false, 490, 180},     {ScrollStep::home, 1000, false, 0, 180},
        {ScrollStep::end, 2400, false, std::nullopt, 0}, {ScrollStep::pageDown, 1000, true, 490, 180},
        {ScrollStep::lineUp, 1000, true, 1064, 90},      {ScrollStep::end, 1000, true, 0, 180},
    };
    for (const Case &c : cases) {
        QWidget root;
        QScrollArea *area = makeArea(&root, QSize(400, 600), 3000);
        root.resize(400, 600);
        root.show();  // a scroll area lays out its viewport once shown
        area->setProperty("keyScrollReversed", c.reversed);
        area->verticalScrollBar()->setValue(c.from);
        KeyScrollable *s = keyScrollableFor(area, Qt::Vertical);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->viewportLength(), 600);
        EXPECT_TRUE(scrollByStep(*s, c.step)) << scrollStepName(c.step).toStdString();
        QVariantAnimation *animation = animationOf(area);
        if (!c.target) {
            EXPECT_FALSE(animation && animation->state() == QAbstractAnimation::Running);
            continue;
        }
        ASSERT_TRUE(animation);
        EXPECT_DOUBLE_EQ(animation->endValue().toDouble(), *c.target) << scrollStepName(c.step).toStdString();
        EXPECT_EQ(animation->duration(), c.durationMs);
        EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::OutCubic);
    }
}

// The step starts towards a maximum of 2400, which is 3000 less 600. After about 40 of its 180 ms
// the content becomes 4000 or 2000 high and the maximum moves to 3400 or 1400. A target fixed at
// the start would stop at 2400, short of the grown end.
TEST(KeyScrollTest, AStepToAnEndLandsOnItWhenTheExtentMovesMeanwhile) {
    // Rows measured during the scroll (or a page merged) change the extent before the step ends.
    for (const bool grow : {true, false}) {
        QWidget root;
        QScrollArea *area = makeArea(&root, QSize(400, 600), 3000);
        root.resize(400, 600);
        root.show();
        QScrollBar *bar = area->verticalScrollBar();
        KeyScrollable *s = keyScrollableFor(area, Qt::Vertical);
        ASSERT_TRUE(s);
        ASSERT_TRUE(scrollByStep(*s, ScrollStep::end));
        testing_support::pump(std::chrono::milliseconds(40));
        area->widget()->resize(400, grow ? 4000 : 2000);
        QVariantAnimation *animation = animationOf(area);
        ASSERT_TRUE(animation);
        ASSERT_TRUE(testing_support::waitUntil([&] { return animation->state() == QAbstractAnimation::Stopped; }));
        EXPECT_EQ(bar->value(), bar->maximum()) << (grow ? "grown" : "shrunk");
        // Pins the extent itself, since the check above would also hold if the resize had left the
        // range alone.
        EXPECT_EQ(bar->maximum(), grow ? 3400 : 1400);
    }
}

// Being able to scroll outweighs size. The 800 square holds only 400 of content and has no range,
// so the 200 square with 1000 of content wins; given 5000 of content the large one has a range too
// and wins by its area. With both hidden the result is null.
TEST(KeyScrollTest, TheMainScrollableIsTheLargestThatCanScrollAndNeverAHiddenOne) {
    QWidget root;
    QScrollArea *big = makeArea(&root, QSize(800, 800), 400);     // cannot scroll
    QScrollArea *small = makeArea(&root, QSize(200, 200), 1000);  // can
    big->setObjectName("big");
    small->setObjectName("small");
    root.resize(1000, 1000);
    root.show();
    EXPECT_EQ(findMainScrollable(&root)->widget(), small) << "the bonus for scrolling at all wins";
    big->widget()->resize(800, 5000);
    EXPECT_EQ(findMainScrollable(&root)->widget(), big);
    big->hide();
    EXPECT_EQ(findMainScrollable(&root)->widget(), small) << "an off-screen subtree is never chosen";
    small->hide();
    EXPECT_EQ(findMainScrollable(&root), nullptr);
}

// A window with the shortcuts around a chat list region, a history region and a composer field.
class ShortcutsTest : public ::testing::Test {
protected:
    ShortcutsTest() {
        auto *content = new QWidget;
        list = new KeyScrollRegion("list", makeArea(nullptr, QSize(300, 600), 3000), content);
        history = new KeyScrollRegion("history", makeArea(nullptr, QSize(600, 600), 3000), content);
        list->setGeometry(0, 0, 300, 600);
        history->setGeometry(300, 0, 600, 600);
        composer = new QLineEdit(content);
        composer->setGeometry(300, 610, 600, 30);
        shortcuts = new DesktopShortcuts(state, content, &window);
        shortcuts->resize(900, 660);
        window.resize(900, 660);
        window.show();
        QApplication::setActiveWindow(&window);
        // Qt gives the keyboard focus only within the active window, so the focus checks of the
        // tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Activation may have handed the focus to the field; the tests start with none.
        if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();
        keys().composerFocus = composer;
        // Reads order at each call, so a test can replace the list after the fixture is built.
        keys().chatOrder = [this]() -> std::optional<QStringList> { return order; };
        state.chats = {Chat{.id = "a"}, Chat{.id = "b"}, Chat{.id = "c"}};
    }

    DesktopKeys &keys() { return DesktopKeys::of(&window); }
    // Sends the key straight to the focused widget, or to the window when nothing has the focus,
    // and returns once it is delivered. An ignored key event climbs to the parent widgets, so
    // handled is false when every widget on that way let it go.
    void press(int key, Qt::KeyboardModifiers mods = {}, const QString &text = {}, bool repeat = false) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QKeyEvent event(QEvent::KeyPress, key, mods, text, repeat);
        QApplication::sendEvent(target, &event);
        handled = event.isAccepted();
    }
    void open(const QString &id) { state.openChat.activeChatId = id; }

    AppState state;
    // Declared after state, so it is destroyed first, and its child widgets go while the state
    // they were given still exists.
    QWidget window;
    KeyScrollRegion *list;
    KeyScrollRegion *history;
    QLineEdit *composer;
    DesktopShortcuts *shortcuts;
    std::optional<QStringList> order = QStringList{"a", "b", "c"};
    bool handled = false;
};

// Without an open chat Ctrl+F raises the request count for the list search to 1. With one open it
// sets the in-chat search flag instead, so the count has to stay at 1.
TEST_F(ShortcutsTest, FindOpensTheChatSearchOrTheListSearch) {
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(keys().searchRequests(), 1);
    open("a");
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(state.search.inChatSearchOpen);
    EXPECT_EQ(keys().searchRequests(), 1);
    // With the search open the shell is covered: the key goes on to the focused view.
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(keys().searchRequests(), 1);
}

// The width goes from 120 to 332 during the key press itself, while the search request follows
// only when the loop runs, hence a count of 0 first and 1 after the wait.
TEST_F(ShortcutsTest, CtrlKWidensANarrowListAndAsksForTheSearchAFrameLater) {
    state.openChat.sidebarWidth = 120;
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(state.openChat.sidebarWidth, 332);
    EXPECT_EQ(keys().searchRequests(), 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return keys().searchRequests() == 1; }));
    state.guilds().activeGuildId = "g1";
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(handled) << "with a guild selected the key is still swallowed";
    // Gives a request that was queued after all the chance to arrive; without it the unchanged
    // count would prove nothing.
    testing_support::pump();
    EXPECT_EQ(keys().searchRequests(), 1);
}

// With no chat open, Down enters the order a, b, c at its start and Up at its end. Down on c stays
// there instead of wrapping to a, and two repeated Ups then go from c over b to a. An empty order
// leaves the key unhandled.
TEST_F(ShortcutsTest, AltArrowsStepThroughTheChatOrder) {
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(state.active(), "a");
    EXPECT_EQ(keys().lastRegion, "history");
    open("");
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(state.active(), "c");
    press(Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(handled) << "at the end: nothing changes, the key is handled";
    EXPECT_EQ(state.active(), "c");
    press(Qt::Key_Up, Qt::AltModifier, {}, true);
    press(Qt::Key_Up, Qt::AltModifier, {}, true);
    EXPECT_EQ(state.active(), "a") << "the key repeat steps on";
    order = QStringList{};
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_FALSE(handled);
}

// The letter is put into the draft through the state, and the focus is asked for through a
// counter, so the first key typed is kept although the composer does not have the focus yet.
TEST_F(ShortcutsTest, TypingWithAChatOpenGoesToTheComposer) {
    open("a");
    press(Qt::Key_A, {}, "a");
    EXPECT_TRUE(handled);
    EXPECT_EQ(state.openChat.draftText, "a");
    EXPECT_EQ(state.composerFocusRequests().value(), 1);
    // Tab and Backspace carry text too, but control characters, so a check for non-empty text
    // alone would put them into the draft.
    press(Qt::Key_Tab, {}, "\t");
    press(Qt::Key_Backspace, {}, "\b");
    EXPECT_EQ(state.openChat.draftText, "a");
    EXPECT_EQ(state.composerFocusRequests().value(), 1);
}

TEST_F(ShortcutsTest, NavigationKeysScrollTheRegionAndTheComposerTakesOnlyPages) {
    open("a");
    press(Qt::Key_PageDown);
    ASSERT_TRUE(handled);
    EXPECT_EQ(animationOf(history->child())->endValue().toDouble(), 510) << "a chat is open: the history scrolls";
    composer->setFocus();
    press(Qt::Key_Down);
    EXPECT_FALSE(handled) << "the text field gets the arrow";
    press(Qt::Key_PageDown);
    EXPECT_TRUE(handled);
    // A press into the list moves the keys there, and the focus out of the composer.
    QTest::mouseClick(list->child(), Qt::LeftButton);
    // The region takes the focus only after the loop has run, so the focus check has to wait for
    // it.
    testing_support::pump();
    EXPECT_EQ(keys().lastRegion, "list");
    EXPECT_EQ(QApplication::focusWidget(), list);
    press(Qt::Key_Down);
    EXPECT_EQ(animationOf(list->child())->endValue().toDouble(), 64);
}

// On a busy machine the loop hands out queued input before timers: a press into the history
// followed at once by a click back into the composer leaves the keys in the composer.
TEST_F(ShortcutsTest, APressIntoARegionNeverTakesTheFocusFromALaterClick) {
    open("a");
    composer->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return composer->hasFocus(); }));
    QTest::mouseClick(history->child(), Qt::LeftButton);
    QTest::mouseClick(composer, Qt::LeftButton);  // before the loop runs again
    testing_support::pump();
    // The press is still noted as the last region, though the focus stays where the later click
    // put it.
    EXPECT_EQ(keys().lastRegion, "history");
    EXPECT_EQ(QApplication::focusWidget(), composer);
    // Alone, the press still moves the keys to the region.
    QTest::mouseClick(history->child(), Qt::LeftButton);
    testing_support::pump();
    EXPECT_EQ(QApplication::focusWidget(), history);
}

// The open drawer covers the shell, so paging, typing and Ctrl+K must all come back unaccepted,
// although the open chat would otherwise take the first two. Escape alone gets through and closes
// the drawer.
TEST_F(ShortcutsTest, ACoveredShellTakesOnlyEscape) {
    open("a");
    state.overlays.drawerOpen = true;
    for (int key : {int(Qt::Key_PageDown), int(Qt::Key_A)}) {
        press(key, {}, key == Qt::Key_A ? "a" : "");
        EXPECT_FALSE(handled);
    }
    press(Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(handled);
    press(Qt::Key_Escape);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(state.overlays.drawerOpen);
}

// The menu acts on Escape but ignores the event, so the same key climbs on to the shortcuts.
// Marking it in the registry is what keeps the chain from closing the drawer with that one press.
// The second Escape finds the menu closed, is not marked and closes the drawer.
TEST_F(ShortcutsTest, AContextMenuEatsTheFirstEscape) {
    // A menu that closes itself on Escape and tells the registry, letting the key travel on.
    class Menu : public QWidget {
    public:
        using QWidget::QWidget;
        bool open = true;

    protected:
        void keyPressEvent(QKeyEvent *event) override {
            if (open && event->key() == Qt::Key_Escape) {
                DesktopKeys::of(this).consumeEscape(*event);
                open = false;
            }
            event->ignore();
        }
    };
    auto *menu = new Menu(shortcuts->child());
    menu->setFocusPolicy(Qt::StrongFocus);
    menu->show();
    menu->setFocus();
    state.overlays.drawerOpen = true;
    press(Qt::Key_Escape);
    EXPECT_FALSE(menu->open);
    EXPECT_TRUE(state.overlays.drawerOpen) << "the first Escape closed only the menu";
    press(Qt::Key_Escape);
    EXPECT_FALSE(state.overlays.drawerOpen);
}

// The settings search box is a one-line text editor: Escape typed into it still walks the
// chain, so settings close from their top level.
TEST_F(ShortcutsTest, EscapeInASettingsTextFieldStillClosesSettings) {
    auto *field =
        new SelectableEditableText({.maxLines = 1, .keyboardType = FieldInputType::plainText}, shortcuts->child());
    field->setGeometry(0, 0, 200, 34);
    field->show();
    testing_support::pump();
    field->ensureFocus();
    ASSERT_TRUE(field->editor()->hasFocus());
    state.openSettings();
    // Sent to the inner editor, the widget that really has the focus, so the key has to get past
    // both the editor and the field before the chain sees it.
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    EXPECT_FALSE(state.screens.settingsOpen);
}

// Each row opens a surface, often with a second one that has its turn later, and calls escape
// once. The answer is the expected return value, and closed checks that the first surface went and
// the second stayed. Row 1 opens a profile and the drawer: the call returns true, the modal is
// gone and the drawer is still open. Where the answer is false, whatever was open must stay open.
TEST(EscapeChainTest, EachStepActsInItsTurn) {
    struct Row {
        const char *step;
        std::function<void(AppState &)> open;
        bool answer;
        std::function<bool(const AppState &)> closed;
    };
    const Row rows[] = {
        {"1 profile", [](AppState &s) { s.overlays.modal = "profile", s.overlays.drawerOpen = true; }, true,
         [](const AppState &s) { return !s.overlays.modal && s.overlays.drawerOpen; }},
        {"2 staff admin", [](AppState &s) { s.screens.staffAdminUrl = "u", s.overlays.modal = "profile"; }, true,
         [](const AppState &s) { return !s.staffAdminOpen() && s.overlays.modal; }},
        {"3 report", [](AppState &s) { s.screens.reportDraft = ReportDraft{}; }, true,
         [](const AppState &s) { return !s.screens.reportDraft; }},
        {"4 gifts", [](AppState &s) { s.screens.giftsOpen = true, s.screens.newsOpen = true; }, false,
         [](const AppState &s) { return s.screens.giftsOpen && s.screens.newsOpen; }},
        {"4 limited",
         [](AppState &s) {
             AuthUser banned;
             // The largest possible value keeps the ban in force whatever the clock says.
             banned.banUntil = std::numeric_limits<qint64>::max();
             s.auth().user = banned;
             s.overlays.drawerOpen = true;
         },
         false, [](const AppState &s) { return s.overlays.drawerOpen; }},
        {"5 notices first", [](AppState &s) { s.screens.myNoticesOpen = s.screens.myReportsOpen = true; }, true,
         [](const AppState &s) { return !s.screens.myNoticesOpen && s.screens.myReportsOpen; }},
        {"5 queue before desk", [](AppState &s) { s.screens.staffQueueOpen = s.screens.staffDeskOpen = true; }, true,
         [](const AppState &s) { return !s.screens.staffQueueOpen && s.screens.staffDeskOpen; }},
        {"5 news", [](AppState &s) { s.screens.newsOpen = true; }, true,
         [](const AppState &s) { return !s.screens.newsOpen; }},
        {"7 appearance alone",
         [](AppState &s) { s.overlays.appearanceOpen = true, s.viewer.viewerItems = QList<ViewerItem>{}; }, true,
         [](const AppState &s) { return !s.overlays.appearanceOpen && s.viewer.viewerItems; }},
        {"8 settings at its top level", [](AppState &s) { s.openSettings(), s.overlays.appearanceOpen = true; }, true,
         [](const AppState &s) { return !s.screens.settingsOpen && s.overlays.appearanceOpen; }},
        {"8 settings on a sub-page: one step back",
         [](AppState &s) { s.openSettings(), s.screens.settingsSection = "password"; }, true,
         [](const AppState &s) { return s.screens.settingsOpen && s.screens.settingsSection == "privacy"; }},
        {"10 mini chat", [](AppState &s) { s.composer.miniChatId = "c", s.overlays.drawerOpen = true; }, true,
         [](const AppState &s) { return !s.composer.miniChatId && s.overlays.drawerOpen; }},
        {"11 drawer", [](AppState &s) { s.overlays.drawerOpen = true; }, true,
         [](const AppState &s) { return !s.overlays.drawerOpen; }},
        {"12 reply",
         [](AppState &s) { s.openChat.activeChatId = "c", s.openChat.replyQuotes.insert("c", ReplyQuote{}); }, true,
         [](const AppState &s) { return s.openChat.replyQuotes.isEmpty(); }},
        {"14 nothing", [](AppState &) {}, false, [](const AppState &) { return true; }},
    };
    for (const Row &row : rows) {
        AppState state;
        row.open(state);
        // Called directly and without a widget, so the rows test the state alone; routes and the
        // focus have the test after this one.
        EXPECT_EQ(DesktopShortcuts::escape(state, nullptr), row.answer) << row.step;
        EXPECT_TRUE(row.closed(state)) << row.step;
    }
}

// A route over the app has its turn before the app's own surfaces. Over a popup escape returns
// false and changes nothing; over a page, the kind a push without one gets, it pops the page and
// returns true. The drawer is opened first to show that the chain does not reach it under the
// popup.
TEST(EscapeChainTest, ARouteAboveTheAppGoesBackOnlyFromAPageAndTextFieldsLoseTheFocus) {
    AppState state;
    QWidget window;
    auto *home = new QWidget;
    auto *field = new QLineEdit(home);
    auto *navigator = new RootNavigator(home, &window);
    navigator->resize(400, 300);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    state.overlays.drawerOpen = true;
    if (QWidget *focus = QApplication::focusWidget()) focus->clearFocus();

    auto *dialog = new QLineEdit;
    auto popped = navigator->push(dialog, RootNavigator::RouteKind::popup);
    dialog->setFocus();
    EXPECT_FALSE(DesktopShortcuts::escape(state, home)) << "a dialog handles its own Escape";
    EXPECT_TRUE(state.overlays.drawerOpen) << "nothing of the app's own closes under a route";
    EXPECT_TRUE(navigator->maybePop(QVariant(7)));
    // The task from push ends when its route is popped and yields the value given to maybePop.
    EXPECT_EQ(QCoro::waitFor(std::move(popped)).toInt(), 7);

    auto *page = new QLineEdit;
    auto pagePop = navigator->push(page);
    page->setFocus();
    EXPECT_TRUE(DesktopShortcuts::escape(state, home));
    EXPECT_FALSE(navigator->canPop());
    QCoro::waitFor(std::move(pagePop));

    // With the route gone and the drawer closed, Escape has nothing left to close and reaches the
    // focused field.
    state.overlays.drawerOpen = false;
    field->setFocus();
    EXPECT_TRUE(DesktopShortcuts::escape(state, home)) << "Escape in a text field leaves it";
    EXPECT_FALSE(field->hasFocus());
}

}  // namespace

}  // namespace keys_test

// The context-menu overlay over the real conversation pane, in both themes: placement at the
// window's edges and a menu cut to the window, the barrier (presses outside reach nothing, the
// wheel does not scroll), moving the menu with a right press, Escape closing only the menu, the
// reveal restarting during a fade, and the menu staying on its message when a page merges.

#include "app/desktop_keys.h"
#include "app/desktop_shortcuts.h"
#include "features/chat/menus/context_menu.h"
#include "features/chat/menus/message_menu.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/pane/context_menu_kit.h"
#include "features/chat/pane/ctx_target.h"
#include "features/chat/pane/message_list.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "support/widget_picture.h"
#include "widgets/virtual_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace context_menu_test {

using testing_support::pump;
using testing_support::waitUntil;

namespace {

Message msg(const QString &id, bool out, int minute, const QString &body = QString()) {
    Message m;
    m.id = id;
    m.out = out;
    m.text = body.isEmpty() ? QStringLiteral("message ") + id : body;
    m.timeUnix = QDateTime(QDate(2024, 3, 5), QTime(12, 0)).toSecsSinceEpoch() + minute * 60;
    m.seq = minute + 1;
    if (!out) {
        m.sender = QStringLiteral("Ann");
        m.senderId = QStringLiteral("u_ann");
    }
    return m;
}

QList<Message> many(int n, const QString &prefix, int from = 100) {
    QList<Message> out;
    for (int i = 0; i < n; ++i) out << msg(prefix + QString::number(i), i % 2 == 0, from + i);
    return out;
}

struct Window {
    explicit Window(bool dark, bool reduced = true) {
        window.resize(900, 700);
        state = new AppState(&window);
        state->settings.reduceMotion = reduced;
        state->appearance.theme = dark ? AppTheme::dark : AppTheme::light;
        Chat chat;
        chat.id = "c1";
        chat.name = "Chat";
        state->chats = {chat};
        state->msgs["c1"] = many(40, "m");
        state->sync.historyLoaded.insert("c1");
        panel = new ChatPanel(*state, nullptr);
        shortcuts = new DesktopShortcuts(*state, panel, &window);
        shortcuts->setGeometry(0, 0, 900, 700);
        // A control under the barrier: it must not hear presses while a menu is open.
        below = new QPushButton(QStringLiteral("below"), &window);
        below->setGeometry(700, 10, 120, 30);
        overlay = new ContextMenuOverlay(*state, &window);
        overlay->setGeometry(0, 0, 900, 700);
        window.show();
        pump();
        state->openChat.activeChatId = "c1";
        state->notify();
        for (int i = 0; i < 4; ++i) pump(std::chrono::milliseconds(5));
    }
    ~Window() {
        delete overlay;
        delete shortcuts;
        state->dispose();
    }
    QWidget *viewport() { return panel->messageList()->list().viewport(); }
    // A window point on the row of message `timelineIndex` (at `x` of the list, else its middle).
    QPoint rowPoint(int timelineIndex, int x = -1) {
        for (int y = 0; y < viewport()->height(); y += 4) {
            const QPoint local(x < 0 ? viewport()->width() / 2 : x, y);
            const std::optional<CtxTarget> t = ctxTargetAt(&window, viewport()->mapTo(&window, local));
            if (t && t->index == timelineIndex) return viewport()->mapTo(&window, local);
        }
        return {};
    }
    void rightPress(QPoint inWindow) {
        QWidget *target = window.childAt(inWindow);
        QTest::mousePress(target, Qt::RightButton, {}, target->mapFrom(&window, inWindow));
        QTest::mouseRelease(target, Qt::RightButton, {}, target->mapFrom(&window, inWindow));
        pump();
    }

    QWidget window;
    AppState *state = nullptr;
    ChatPanel *panel = nullptr;
    DesktopShortcuts *shortcuts = nullptr;
    QPushButton *below = nullptr;
    ContextMenuOverlay *overlay = nullptr;
};

}  // namespace

class ContextMenuTest : public ::testing::TestWithParam<bool> {};

TEST_P(ContextMenuTest, PlacementAtTheEdgesAndACutMenu) {
    Window w(GetParam());
    const QPoint g = w.window.mapToGlobal(QPoint(0, 0));
    struct Case {
        const char *name;
        QPoint at;
        bool left, above;
    } cases[] = {{"room to the right and below", {100, 100}, false, false},
                 {"near the right edge", {880, 100}, true, false},
                 {"near the bottom", {100, 690}, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w.state->openMessageCtx(39, QPointF(g + c.at), true);
        pump();
        const QRect box = w.overlay->menuRect();
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.right() < c.at.x(), c.left);
        EXPECT_EQ(box.bottom() < c.at.y() + 1, c.above);
        EXPECT_GE(box.left(), 8);
        EXPECT_GE(box.top(), 40);
        EXPECT_LE(box.bottom(), 700 - 8);
        w.state->closeCtx();
        pump();
    }
    // A window lower than the menu: cut to H - 48, and the panel scrolls.
    w.window.resize(900, 260);
    w.overlay->setGeometry(0, 0, 900, 260);
    w.state->openMessageCtx(39, QPointF(g + QPoint(100, 100)), true);
    pump();
    EXPECT_LE(w.overlay->menuRect().height(), 260 - 48);
    auto *menu = qobject_cast<MsgMenu *>(w.overlay->menu());
    ASSERT_TRUE(menu);
    EXPECT_GT(menu->panelScroll()->verticalScrollBar()->maximum(), 0);
    QImage picture = w.window.grab().toImage();
    EXPECT_FALSE(picture.isNull());
}

TEST_P(ContextMenuTest, TheBarrierTakesPressesAndTheWheel) {
    Window w(GetParam());
    int clicks = 0;
    QObject::connect(w.below, &QPushButton::clicked, [&clicks] { ++clicks; });
    const QPoint row = w.rowPoint(39);
    ASSERT_FALSE(row.isNull());
    w.rightPress(row);
    ASSERT_TRUE(w.state->composer.ctxMenu);
    EXPECT_EQ(w.state->composer.ctxMenu->msgIndex, 39);
    QTest::mouseClick(w.window.childAt(QPoint(760, 25)), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(w.state->composer.ctxMenu) << "a press outside closes";
    EXPECT_EQ(clicks, 0) << "and reaches no control below";

    // The wheel closes without scrolling the list.
    w.rightPress(row);
    ASSERT_TRUE(w.state->composer.ctxMenu);
    QScrollBar *bar = w.panel->messageList()->list().verticalScrollBar();
    const int before = bar->value();
    QWheelEvent wheel(QPointF(400, 300), w.window.mapToGlobal(QPointF(400, 300)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.window.childAt(QPoint(400, 300)), &wheel);
    pump();
    EXPECT_FALSE(w.state->composer.ctxMenu);
    EXPECT_EQ(bar->value(), before);
}

TEST_P(ContextMenuTest, ARightPressMovesKeepsOrClosesTheMenu) {
    Window w(GetParam(), false);
    // The second point lies left of where the first menu opens, so the menu does not cover it.
    const QPoint first = w.rowPoint(39), second = w.rowPoint(38, 40);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    w.rightPress(first);
    ASSERT_TRUE(waitUntil([&] { return w.overlay->revealAnimation().state() != QAbstractAnimation::Running; }));
    QWidget *menu = w.overlay->menu();
    // The same spot of the same row: the same menu, no new reveal.
    w.rightPress(first);
    EXPECT_EQ(w.overlay->menu(), menu);
    EXPECT_NE(w.overlay->revealAnimation().state(), QAbstractAnimation::Running);
    // Another message: its menu (the same widgets, pointed at it) with a fresh reveal.
    int reveals = 0;
    QObject::connect(&w.overlay->revealAnimation(), &QAbstractAnimation::stateChanged, w.overlay,
                     [&reveals](QAbstractAnimation::State now) { reveals += now == QAbstractAnimation::Running; });
    w.rightPress(second);
    ASSERT_TRUE(w.state->composer.ctxMenu);
    EXPECT_EQ(w.state->composer.ctxMenu->msgIndex, 38);
    auto *moved = qobject_cast<MsgMenu *>(w.overlay->menu());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->index(), 38);
    EXPECT_EQ(w.overlay->revealAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(reveals, 1);  // started again, not carried on (a loaded machine may let frames pass)
    // Nothing under the pointer (the pane's empty header band): the menu closes.
    w.rightPress(QPoint(450, 30));
    EXPECT_FALSE(w.state->composer.ctxMenu);
}

TEST_P(ContextMenuTest, AReopenDuringTheFadeStartsFromAQuarter) {
    Window w(GetParam(), false);
    const QPoint g = w.window.mapToGlobal(QPoint(0, 0));
    w.state->openMessageCtx(39, QPointF(g + QPoint(200, 200)), true);
    ASSERT_TRUE(waitUntil([&] { return w.overlay->revealAnimation().state() != QAbstractAnimation::Running; }));
    w.state->closeCtx();
    EXPECT_TRUE(w.overlay->closing());
    EXPECT_TRUE(w.overlay->shownRequest()) << "the request outlives the state's while fading";
    EXPECT_TRUE(w.overlay->testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks pass while closing";
    pump(std::chrono::milliseconds(40));
    w.state->openMessageCtx(39, QPointF(g + QPoint(200, 200)), true);
    EXPECT_FALSE(w.overlay->closing());
    EXPECT_DOUBLE_EQ(ctxReveal(w.overlay->revealValue(), false).scale, 0.25);
    w.state->closeCtx();
    ASSERT_TRUE(waitUntil([&] { return !w.overlay->shownRequest(); }));
    EXPECT_FALSE(w.overlay->menu());
}

// The overlay keeps its message menu between openings: shown again, the menu's children are
// repainted with its box, and the window shows what the first opening showed; afterwards each
// child asks for its own repaints again.
TEST_P(ContextMenuTest, AMenuOpenedAgainShowsWhatItShowedFirst) {
    Window w(GetParam());
    const QPointF at(w.window.mapToGlobal(QPoint(200, 200)));
    const auto shown = [&] {
        pump();
        const QRect box = w.overlay->menu()->geometry();
        return w.window.screen()->grabWindow(w.window.winId(), box.x(), box.y(), box.width(), box.height()).toImage();
    };
    w.state->openMessageCtx(39, at, true);
    const QImage first = shown();
    w.state->closeCtx();
    pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.state->openMessageCtx(39, at, true);
    // The reaction pill is drawn from its kept picture from its second painting on, which rounds
    // its antialiased rim at most a level or two apart from drawing it; a part left unpainted
    // differs by far more.
    EXPECT_LE(testing_support::largestRenderDifference(shown(), first), 2);
    const QList<QWidget *> children = w.overlay->menu()->findChildren<QWidget *>();
    ASSERT_FALSE(children.isEmpty());
    for (QWidget *child : children)
        EXPECT_FALSE(child->testAttribute(Qt::WA_DontShowOnScreen)) << child->metaObject()->className();
}

TEST_P(ContextMenuTest, EscapeClosesOnlyTheMenu) {
    Window w(GetParam());
    w.state->openChatSearch();
    pump();
    ASSERT_TRUE(w.state->search.inChatSearchOpen);
    w.state->openMessageCtx(39, QPointF(w.window.mapToGlobal(QPoint(200, 200))), true);
    pump();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &w.window;
    QTest::keyClick(target, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(w.state->composer.ctxMenu);
    EXPECT_TRUE(w.state->search.inChatSearchOpen) << "the search bar behind stays";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Escape);
    pump();
    EXPECT_FALSE(w.state->search.inChatSearchOpen) << "the next Escape reaches it";
}

TEST_P(ContextMenuTest, AnOlderPageUnderAnOpenMenuKeepsItsMessage) {
    Window w(GetParam());
    const QPoint row = w.rowPoint(38);
    ASSERT_FALSE(row.isNull());
    w.rightPress(row);
    ASSERT_TRUE(w.state->composer.ctxMenu);
    QWidget *menu = w.overlay->menu();
    QList<Message> merged = many(60, "old", 0);
    merged += w.state->msgs["c1"];
    w.state->msgs["c1"] = merged;
    w.state->_bumpMsgs();
    w.state->notify();
    pump();
    ASSERT_TRUE(w.state->composer.ctxMenu);
    EXPECT_EQ(w.state->composer.ctxMenu->msgIndex, 98);
    EXPECT_EQ(w.overlay->menu(), menu) << "the same menu stays open";
    auto *msgMenu = qobject_cast<MsgMenu *>(menu);
    ASSERT_TRUE(msgMenu);
    ASSERT_TRUE(msgMenu->chooseRow("Выбрать"));
    EXPECT_EQ(w.state->composer.selectedIdx, (QSet<qint64>{98})) << "the row acts on the chosen message";
}

INSTANTIATE_TEST_SUITE_P(Themes, ContextMenuTest, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "dark" : "light"; });

}  // namespace context_menu_test

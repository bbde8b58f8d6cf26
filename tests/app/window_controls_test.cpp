// The window's placement, its saver and the caption actions, over a recording window manager.

#include "app/module_scope.h"
#include "app/title_bar.h"
#include "app/window_controls.h"
#include "app/window_controls_io.h"
#include "fake_window_manager.h"
#include "platform/engine/engine.h"
#include "platform/preferences/preferences_store.h"
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QEnterEvent>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

namespace window_controls_test {

namespace {

using platform::WindowEvent;

// Width is held to 940..8000 and height to 620..8000, each side on its own: 500 x 9000 becomes 940
// x 8000. A missing maximised flag counts as false, but a missing side gives no placement at all.
TEST(WindowPlacementTest, FromValuesClampsAndNeedsBothSides) {
    struct Case {
        std::optional<double> w, h;
        std::optional<bool> max;
        std::optional<WindowPlacement> expected;
    } const cases[] = {
        {500, 9000, std::nullopt, WindowPlacement{QSizeF(940, 8000), false}},
        {1300, 700, true, WindowPlacement{QSizeF(1300, 700), true}},
        {9000, 100, false, WindowPlacement{QSizeF(8000, 620), false}},
        {std::nullopt, std::nullopt, true, std::nullopt},  // "window.max" alone restores nothing
        {1200, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(WindowPlacement::fromValues(c.w, c.h, c.max), c.expected);
}

// Gives each test its own preferences file and an engine whose window manager is a fake, so sizes,
// events and failures are set by hand and the resulting calls can be read back.
class PlacementTest : public ::testing::Test {
protected:
    PlacementTest()
        : prefs(dir.filePath("prefs.json")) {
        manager = new FakeWindowManager;
        platform::WindowManager::install(engine, manager);
        // init is handed only the engine, so the store has to be in the engine's scope before a
        // test calls it.
        WindowControls::scope(engine).prefs = &prefs;
    }

    // Relies on the saver keeping its debounce timer as a QObject child; null if there is none.
    QTimer *debounce(PlacementSaver &saver) { return saver.findChild<QTimer *>(); }
    // Ends the debounce without waiting. QTimer's timeout is a private signal that can't be
    // emitted from here, so it is invoked by name; this works whether or not the timer is running.
    void fire(QTimer *timer) { QMetaObject::invokeMethod(timer, "timeout"); }
    std::optional<double> storedWidth() const { return prefs.getDouble(windowprefs::kWidthKey); }

    // Declaration order matters: prefs takes its path from dir, and the engine, whose scope points
    // at prefs, is destroyed before it.
    QTemporaryDir dir;
    platform::PreferencesStore prefs;
    platform::Engine engine{platform::EngineProject{}, QString(), 0};
    FakeWindowManager *manager;
    // Used by the savers that tests build directly; the tests that go through WindowControls read
    // the flag in the engine's scope instead.
    bool maximized = false;
};

TEST_F(PlacementTest, ABurstOfResizesSavesTheLastSizeOnceAfterTheDebounce) {
    PlacementSaver saver(*manager, prefs, maximized);
    QTimer *timer = debounce(saver);
    ASSERT_TRUE(timer);
    // Widths run from 1000 to 1004 with no event loop in between, so the timer can't elapse by
    // itself and only the last width may reach the store.
    for (int i = 0; i < 5; ++i) {
        manager->size = QSize(1000 + i, 700);
        Q_EMIT manager->windowEvent(WindowEvent::resize);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 400);
    }
    EXPECT_FALSE(storedWidth()) << "nothing before the debounce ends";
    fire(timer);
    EXPECT_EQ(storedWidth(), 1004);
    EXPECT_EQ(prefs.getDouble(windowprefs::kHeightKey), 700);
}

// Walks through each special state and back. The timer is fired by hand inside the state, so the
// store stays empty because the saver declines to write, not because the debounce is still
// pending.
TEST_F(PlacementTest, NothingIsSavedWhileMaximisedMinimisedOrFullScreen) {
    PlacementSaver saver(*manager, prefs, maximized);
    QTimer *timer = debounce(saver);
    const std::pair<WindowEvent, WindowEvent> states[] = {{WindowEvent::maximize, WindowEvent::unmaximize},
                                                          {WindowEvent::minimize, WindowEvent::restore},
                                                          {WindowEvent::enterFullScreen, WindowEvent::leaveFullScreen}};
    for (const auto &[enter, leave] : states) {
        Q_EMIT manager->windowEvent(enter);
        Q_EMIT manager->windowEvent(WindowEvent::resize);
        fire(timer);
        EXPECT_FALSE(storedWidth());
        Q_EMIT manager->windowEvent(leave);
    }
    EXPECT_EQ(prefs.getBool(windowprefs::kMaximizedKey), false) << "maximise and restore each write the flag";
    EXPECT_FALSE(maximized);
    // No test line sets the fake's size here, so the 1200 expected below is the width it starts
    // with.
    Q_EMIT manager->windowEvent(WindowEvent::resize);
    fire(timer);
    EXPECT_EQ(storedWidth(), 1200) << "back to normal: the size is saved again";
}

// The stored 500 x 9000 opens as 940 x 8000. init only hands over the options; running the ready
// callback then maximises before showing, so the window doesn't appear at its normal size first.
TEST_F(PlacementTest, InitAppliesTheStoredPlacementAndShowsThroughTheReadyCallback) {
    WindowPlacement::save(prefs, QSizeF(500, 9000), true);
    QCoro::waitFor(WindowControls::init(&engine));
    ASSERT_TRUE(manager->options);
    EXPECT_EQ(manager->options->size, QSize(940, 8000));
    EXPECT_EQ(manager->options->minimumSize, QSize(940, 620));
    EXPECT_TRUE(manager->options->hideTitleBar);
    EXPECT_EQ(manager->options->title, "Hadrel Chat");
    EXPECT_TRUE(manager->calls.isEmpty()) << "nothing is shown before the window is ready";
    QCoro::waitFor(manager->ready());
    EXPECT_EQ(manager->calls, QStringList({"maximize", "show", "focus"}));
    EXPECT_TRUE(WindowControls::scope(engine).maximized);
    EXPECT_TRUE(WindowControls::scope(engine).saver);
}

// With only the maximised flag stored there is no placement to restore, so the flag is dropped
// too: the window opens at 1180 x 760 and "maximize" is missing from the calls.
TEST_F(PlacementTest, InitWithoutAStoredSizeOpensAtTheDefaultSize) {
    prefs.setBool(windowprefs::kMaximizedKey, true);
    QCoro::waitFor(WindowControls::init(&engine));
    EXPECT_EQ(manager->options->size, QSize(1180, 760));
    QCoro::waitFor(manager->ready());
    EXPECT_EQ(manager->calls, QStringList({"show", "focus"}));
}

TEST_F(PlacementTest, AFailedToggleRevertsTheFlag) {
    // Held by reference, so the later checks see what each toggle leaves in the scope.
    bool &flag = WindowControls::scope(engine).maximized;
    QCoro::waitFor(WindowControls::toggleMaximize(&engine));
    EXPECT_TRUE(flag);
    EXPECT_EQ(manager->calls, QStringList({"maximize"}));
    // Set only after one toggle has succeeded: the flag is true by then, and a failed restore that
    // left it flipped would show as false.
    manager->failToggle = true;
    QCoro::waitFor(WindowControls::toggleMaximize(&engine));
    EXPECT_TRUE(flag) << "the restore failed, so the window is still maximised";
}

// Each action appends its name to one list, which checks both the wiring and the button order:
// minimise, toggle, close.
TEST(TitleBarTest, CaptionActionsAndHoverColours) {
    AppState state;
    QStringList done;
    CaptionActions actions{[&] { done << "minimize"; }, [&] { done << "toggle"; }, [&] { done << "close"; },
                           [&] { done << "drag"; }};
    TitleBar bar(state, nullptr, actions);
    bar.resize(900, titlebar::kHeight);
    bar.show();
    const QList<WinBtn *> buttons = bar.findChildren<WinBtn *>();
    ASSERT_EQ(buttons.size(), 3);
    for (WinBtn *button : buttons) QTest::mouseClick(button, Qt::LeftButton);
    // A double click on the bar itself toggles as well, hence the second "toggle" in the list; it
    // must not leave a "drag" there.
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(done, QStringList({"minimize", "toggle", "close", "toggle"}));

    WinBtn *close = buttons.last();
    // Hover is simulated by sending the enter event directly, so the result doesn't depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(close, &enter);
    EXPECT_EQ(close->boxColor(), QColor(0xE8, 0x11, 0x23));
    EXPECT_EQ(close->iconColor(), QColor(Qt::white));
    QApplication::sendEvent(buttons.first(), &enter);
    EXPECT_EQ(buttons.first()->boxColor(), state.tokens()->hover) << "the others use the theme's hover fill";
}

}  // namespace

}  // namespace window_controls_test

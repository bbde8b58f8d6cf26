// The root, the shell and their layers, offscreen.

#include "app/app_state_provider.h"
#include "app/shell.h"
#include "app/title_bar.h"
#include "fake_window_manager.h"
#include "features/mobile/mobile_shell.h"
#include "platform/engine/engine.h"
#include "app/view_table.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/pane/chat_panel.h"
#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/notify_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/shell_prefs.h"
#include "support/logged_notifications.h"
#include "support/ui_test.h"
#include "tolvar_app.h"
#include "widgets/fake_tokens.h"
#include "widgets/glass_settings.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QGraphicsOpacityEffect>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace shell_test {

namespace {

using namespace std::chrono_literals;

// The views carry no meta-object of their own, so they are found by name.
MobileShell *phoneOf(QWidget &shell) { return dynamic_cast<MobileShell *>(shell.findChild<QWidget *>("MobileShell")); }
// Gives null when the shell has no title bar, so callers assert on the result before they use it.
TitleBar *titleBarOf(QWidget &shell) { return dynamic_cast<TitleBar *>(shell.findChild<QWidget *>("TitleBar")); }

TEST(ShellLayoutTest, WideNeedsRoomForTheListAndTheChat) {
    struct Case {
        // Two limits are pinned from both sides. The window must be at least 720 wide: 719 fails
        // even with the narrowest list. Beside the list enough must remain for the chat: 1000 -
        // 452 = 548 is enough, 1000 - 453 = 547 is not.
        double width, sidebar;
        bool wide;
    } const cases[] = {{719, 84, false}, {720, 84, true}, {1000, 452, true}, {1000, 453, false}, {2000, 520, true}};
    for (const Case &c : cases)
        EXPECT_EQ(TolvarShell::isWide(c.width, 0, c.sidebar), c.wide) << c.width << " " << c.sidebar;
}

TEST(ShellLayoutTest, TheShellSwitchesLayoutsWithTheWindowAndOpensTheChatWhenNarrowing) {
    // The rest of the test needs the phone layout, so it stops here when that layout is not
    // available.
    ASSERT_TRUE(TolvarShell::phoneLayoutReady());
    AppState state;
    state.chats = {Chat{.id = "c1"}};
    state.openChatWith("c1");
    TolvarShell shell(state);
    shell.resize(1200, 800);
    shell.show();
    ASSERT_TRUE(shell.showingWide());
    EXPECT_TRUE(shell.findChild<QWidget *>("ChatPanel"));
    EXPECT_TRUE(titleBarOf(shell));
    // The layout shown is checked at once after the show, while this second value is awaited,
    // because it may only settle once events have run.
    ASSERT_TRUE(testing_support::waitUntil([&] { return shell.wide(); }));
    shell.resize(600, 800);
    // No events are pumped in between: a visible widget gets its resize event during the call, so
    // the layout has to have switched by now.
    ASSERT_FALSE(shell.showingWide());
    auto *mobile = phoneOf(shell);
    ASSERT_TRUE(mobile);
    // The chat open while narrowing is on the layer at once, without a slide.
    EXPECT_TRUE(mobile->chatOpen());
    EXPECT_EQ(mobile->chatPosition(), 1);
    // The frameless window keeps its title bar on top, the phone shell below it.
    auto *bar = titleBarOf(shell);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->mapTo(&shell, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(bar->height(), titlebar::kHeight);
    EXPECT_EQ(mobile->mapTo(&shell, QPoint(0, 0)).y(), titlebar::kHeight);
    shell.resize(1200, 800);
    EXPECT_TRUE(shell.showingWide());
    // The phone shell must be gone from the tree, not just hidden, since findChild also returns
    // hidden children. The pointers taken in the narrow layout are therefore not used from here
    // on.
    EXPECT_FALSE(phoneOf(shell));
    EXPECT_TRUE(titleBarOf(shell));
}

TEST(ShellLayoutTest, EscapeAndTheMouseBackButtonRunThePhoneBackOrder) {
    AppState state;
    state.settings.reduceMotion = true;
    state.chats = {Chat{.id = "c1"}};
    TolvarShell shell(state);
    shell.resize(600, 800);
    shell.show();
    // Qt lets window shortcuts fire only in the active window, and nothing here waits for the
    // platform to activate the shell.
    QApplication::setActiveWindow(&shell);
    auto *mobile = phoneOf(shell);
    ASSERT_TRUE(mobile);
    // Sets up the first stage of the back order: with no chat open and another tab selected, going
    // back returns to the chats tab.
    mobile->host().selectTab(MobileTab::profile);
    QTest::keyClick(&shell, Qt::Key_Escape);
    EXPECT_EQ(mobile->tab(), MobileTab::chats) << "Escape went through the back order";
    mobile->host().openChat("c1");
    ASSERT_TRUE(mobile->chatOpen());
    // Only the press is sent, without a release, so the press alone has to close the chat.
    QTest::mousePress(mobile, Qt::BackButton, {}, QPoint(200, 400));
    EXPECT_FALSE(mobile->chatOpen());
    // Nothing left: Escape does nothing, the window stays.
    QTest::keyClick(&shell, Qt::Key_Escape);
    EXPECT_TRUE(shell.isVisible());
    // Going back closes the chat's layer but keeps the chat selected in the state, so widening the
    // window could show it again.
    EXPECT_EQ(state.active(), "c1");
}

TEST(ShellLayoutTest, ThePhoneTitleBarClosesTheWindow) {
    // Declared before the state, so it is destroyed after it. This matters for the shell, which is
    // a child of the engine's view.
    platform::Engine engine{platform::EngineProject{}, QString(), 0};
    auto *manager = new FakeWindowManager;
    platform::WindowManager::install(engine, manager);
    AppState state;
    auto *shell = new TolvarShell(state, engine.view());
    shell->resize(600, 800);
    shell->show();
    auto *bar = titleBarOf(*shell);
    ASSERT_TRUE(bar);
    const QList<WinBtn *> buttons = bar->findChildren<WinBtn *>();
    // Fatal, because the last button is taken from this list next; taking it from an empty list
    // would be invalid.
    ASSERT_EQ(buttons.size(), 3);
    QTest::mouseClick(buttons.last(), Qt::LeftButton);
    // The request may reach the window manager through the event loop, so the recorded call is
    // awaited.
    ASSERT_TRUE(testing_support::waitUntil([&] { return manager->calls.contains("close"); }));
    // Deleted by hand while the state still exists. Left to the engine's view, the shell would be
    // destroyed after the state it was built on.
    delete shell;
}

TEST(ShellLayoutTest, TheOpenChatCountsAsSeenWhileTheWideLayoutShows) {
    AppState state;
    state.settings.reduceMotion = true;
    state.chats = {Chat{.id = "c1"}, Chat{.id = "c2"}};
    state.openChatWith("c1");
    TolvarShell shell(state);
    shell.resize(1200, 800);
    shell.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return shell.wide(); }));
    // Narrow, go home, widen: the chat on screen is read again.
    shell.resize(600, 800);
    auto *mobile = phoneOf(shell);
    ASSERT_TRUE(mobile);
    mobile->host().backHome();
    // The chat is still the active one here, but the home screen covers it, so being active and
    // being viewed are different things.
    EXPECT_FALSE(state.isViewingChat("c1"));
    shell.resize(1200, 800);
    // Nothing but the resize happens in between: switching to the wide layout must itself mark the
    // chat on screen as viewed again.
    EXPECT_TRUE(state.isViewingChat("c1"));
    // On the desktop, the open chat deleted and another opened: that one is read.
    QCoro::waitFor(state.leaveChat("c1"));
    EXPECT_TRUE(state.active().isEmpty());
    state.openChatWith("c2");
    EXPECT_TRUE(state.isViewingChat("c2"));
}

TEST(ShellLayoutTest, AServersTabRequestMadeBeforeTheShellIsNotActedOn) {
    AppState state;
    state.chats = {Chat{.id = "c1"}};
    TolvarShell shell(state);
    shell.resize(600, 800);
    shell.show();
    // The phone shell already exists here, so this request is obeyed. It serves as the old request
    // that a later phone shell must not repeat.
    state.requestMobileServersTab();
    state.notify();
    testing_support::pump();
    ASSERT_EQ(phoneOf(shell)->tab(), MobileTab::servers);
    shell.resize(1200, 800);
    // Going wide and back makes a new phone shell. It has to start on the chats tab, although the
    // state has seen a request for the servers tab before.
    shell.resize(600, 800);
    testing_support::pump();
    EXPECT_EQ(phoneOf(shell)->tab(), MobileTab::chats);
}

TEST(ShellLayoutTest, NotificationsThatChangeNoChromeRebuildNeitherTheShellNorThePane) {
    AppState state;
    state.chats = {Chat{.id = "c1"}};
    state.openChatWith("c1");
    TolvarShell shell(state);
    shell.resize(1200, 800);
    shell.show();
    auto *pane = shell.findChild<ChatPanel *>();
    ASSERT_TRUE(pane);
    // Lets rebuilds still pending from the first show run, so they are not counted against the
    // loop below.
    QCoreApplication::processEvents();
    const int shellBuilds = shell.builds(), paneBuilds = pane->builds();
    // Each round makes real changes, not empty notifications: a new message, a new message
    // revision, and a profile tab that alternates media, files, media, files, media.
    for (int i = 0; i < 5; ++i) {
        state.msgs["c1"].append(Message{});
        state._bumpMsgs();
        state.overlays.profileTab = i % 2 ? "files" : "media";
        state.notify();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(shell.builds(), shellBuilds);
    EXPECT_EQ(pane->builds(), paneBuilds);
    state.mediaSend.newPollOpen = true;  // one the shell lays out
    state.notify();
    // The counter-check: a field the shell does depend on adds exactly one build, and does so
    // during the notification. It shows that the equal counts above do not come from counters that
    // stand still.
    EXPECT_EQ(shell.builds(), shellBuilds + 1);
    EXPECT_EQ(pane->builds(), paneBuilds);
}

TEST(ShellLayersTest, VisibleLayersStackInTableOrderWhateverTheFlags) {
    AppState state;
    LayerStack stack(state, views::Host::shell);
    stack.resize(1200, 800);
    stack.show();
    // These three are in the list with no flag set at all, so they also appear in each expected
    // list below.
    const QStringList always{"AppDrawer", "ContextMenuOverlay", "ForcedUpdateGate"};
    EXPECT_EQ(stack.visibleLayers(), always);

    struct Case {
        std::function<void(AppState &)> open;
        QStringList expected;
    } const cases[] = {
        {[](AppState &s) {
             // The viewer's list is set but empty, and the expected layers still contain the
             // viewer: being set is what opens it, not having items.
             s.overlays.modal = "profile", s.screens.settingsOpen = true, s.viewer.viewerItems = QList<ViewerItem>{};
         },
         {"AppDrawer", "ProfileModal", "SettingsScreen", "MediaViewer", "ContextMenuOverlay", "ForcedUpdateGate"}},
        // Opened from a staff screen, the profile belongs to the root, not the shell; the screen
        // covers the chat, so the player floats (empty while nothing plays).
        {[](AppState &s) { s.overlays.modal = "profile", s.screens.staffQueueOpen = true; },
         {"AppDrawer", "PlayerCapsule", "ContextMenuOverlay", "ForcedUpdateGate"}},
        {[](AppState &s) {
             // The flags are set in the reverse of the expected order: forward options first, chat
             // info last. The result still lists ChatInfoModal, TotpSetup, ForwardOptions, so the
             // order of opening has no influence.
             s.viewer.forwardOptionsOpen = true, s.overlays.totpSetupOpen = true, s.overlays.modal = "chatInfo";
         },
         {"AppDrawer", "ChatInfoModal", "TotpSetup", "ForwardOptions", "PlayerCapsule", "ContextMenuOverlay",
          "ForcedUpdateGate"}},
    };
    for (const Case &c : cases) {
        // A new state for each case keeps flags from leaking into the next one. It is declared
        // before the stack, so it also outlives it.
        AppState fresh;
        c.open(fresh);
        LayerStack layers(fresh, views::Host::shell);
        layers.resize(1200, 800);
        EXPECT_EQ(layers.visibleLayers(), c.expected);
        // The widget stacking order is the table order too.
        QStringList raised;
        // Qt keeps child widgets in stacking order, from the bottom up, so walking the children
        // reads the real order on screen.
        for (QObject *child : layers.children()) {
            auto *w = qobject_cast<QWidget *>(child);
            // A layer may sit in a wrapper whose name carries "Reveal"; with that part removed,
            // both forms compare as the plain layer name. Children that are not widgets get an
            // empty name and are skipped by the filter.
            const QString name = w ? w->objectName().remove("Reveal") : QString();
            if (c.expected.contains(name)) raised << name;
        }
        EXPECT_EQ(raised, c.expected);
    }
}

TEST(ShellLayersTest, TheRootShowsTheProfileAboveTheStaffScreens) {
    AppState state;
    state.overlays.modal = "profile";
    // The same two flags as in the staff case of the shell's stack, which leaves the profile out.
    // Here it appears, after the staff screen in the list and therefore above it.
    state.screens.staffQueueOpen = true;
    LayerStack root(state, views::Host::root);
    EXPECT_EQ(root.visibleLayers(),
              QStringList({"StaffQueueScreen", "ProfileModal", "ToastView", "UpdateProgressOverlay"}));
}

TEST(ShellLayersTest, AnEmptyToastStaysHiddenAndADeferredLayerIsMadeOnFirstNeedAndKept) {
    AppState state;
    // The root's toast layer, made at once: it hides itself without a toast, and stays so.
    LayerStack root(state, views::Host::root);
    root.resize(800, 600);
    root.show();
    // The layer exists although there is no toast, so the next check is about its visibility and
    // not about its presence.
    ASSERT_TRUE(root.layer("ToastView"));
    EXPECT_FALSE(root.layer("ToastView")->isVisible()) << "an empty toast layer would cover the window";

    // A sub-window's stack that makes the toast only when one comes.
    const QList<const views::Entry *> entries{views::find("ContextMenuOverlay"), views::find("ToastView")};
    // The predicate names the one layer that waits. ContextMenuOverlay has no predicate and is
    // there from the start.
    LayerStack stack(state, entries, {{"ToastView", [](const AppState &s) { return s.composer.toast.has_value(); }}});
    stack.resize(800, 600);
    stack.show();
    // Passes state changes on to the stack. With the stack as the context object, the connection
    // ends when the stack is destroyed.
    QObject::connect(&state, &AppState::changed, &stack, [&stack] { stack.refresh(); });
    // Before the first toast the deferred layer is missing from the list altogether.
    EXPECT_EQ(stack.visibleLayers(), QStringList({"ContextMenuOverlay"}));
    state.showToast(QStringLiteral("Скопировано"));
    QWidget *toast = stack.layer("ToastView");
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(stack.visibleLayers(), QStringList({"ContextMenuOverlay", "ToastView"}));
    state.composer.toast.reset();
    // The toast was cleared by writing the field, which sends no signal, so the refresh is called
    // by hand.
    stack.refresh();
    EXPECT_EQ(stack.layer("ToastView"), toast) << "kept once made";
}

TEST(ResizeHandleTest, DraggingClampsAndDoubleClickRestoresTheDefault) {
    AppState state;
    SidebarResizeHandle handle(state, 6);
    EXPECT_EQ(handle.width(), 10) << "never narrower than 10 to hit";
    handle.resize(10, 600);
    handle.show();
    QTest::mousePress(&handle, Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_TRUE(handle.dragging());
    // The event is built by hand because the local position stays at the press point while the
    // global one jumps far to the left, as when the handle follows the pointer. A move names no
    // button of its own; the held left button is in the button state.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 300), QPointF(-400, 300), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&handle, &move);
    // The jump is longer than the default width of 332, so the unclamped result would be negative.
    // The width stops at 84, the narrow list also used in the layout cases.
    EXPECT_EQ(state.openChat.sidebarWidth, 84);
    QTest::mouseRelease(&handle, Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_FALSE(handle.dragging());
    QTest::mouseDClick(&handle, Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_EQ(state.openChat.sidebarWidth, 332);
    // Read back from the store as well, so the reset is saved and not only applied to the running
    // state.
    EXPECT_EQ(platform::PreferencesStore::instance().getDouble(shellprefs::kSidebarWidthKey), 332);
}

QCoro::Task<QImage> failingLoad(QString, int) {
    // Thrown before any suspension, so the failure is already in the task when the loader returns.
    // The co_return below is not reached, but it makes the function a coroutine.
    throw std::runtime_error("404");
    co_return QImage();
}

TEST(WallpaperTest, AFailingPictureKeepsTheGradientsAndTheScrim) {
    AppState state;
    GlassSettings glass;
    // The reference: the same state and glass settings, with neither picture nor scrim, grabbed
    // before the settings change.
    Wallpaper plain(state, glass, nullptr);
    plain.resize(400, 300);
    const QColor bare = plain.grab().toImage().pixelColor(200, 150);

    Wallpaper failing(state, glass, nullptr);
    failing.setLoader(&failingLoad);
    failing.resize(400, 300);
    // The scrim is set before the address, so it is already in force when the load fails.
    glass.setWallScrim(0.5);
    glass.setWallImageUrl("https://example.org/w.jpg");
    // The load runs on its own, so the test waits for the failure count; grabbing earlier could
    // catch the state before the failure.
    ASSERT_TRUE(testing_support::waitUntil([&] { return failing.failedLoads() == 1; }));
    EXPECT_TRUE(failing.picture().isNull());
    // Black at 0.5 halves each channel: a channel of 40 in the bare picture should come out as 20.
    // The tolerance of 2 leaves room for rounding.
    const QColor shown = failing.grab().toImage().pixelColor(200, 150);
    // The gradients under a black scrim at one half.
    EXPECT_NEAR(shown.red(), bare.red() / 2.0, 2);
    EXPECT_NEAR(shown.green(), bare.green() / 2.0, 2);
    EXPECT_NEAR(shown.blue(), bare.blue() / 2.0, 2);
}

// A repaint of a small part (a caret, a typed letter above) shows what a whole painting shows,
// also after the scrim and the corners changed since the last whole painting.
TEST(WallpaperTest, ARepaintOfAPartShowsWhatAWholePaintingShows) {
    AppState state;
    GlassSettings glass;
    Wallpaper wallpaper(state, glass, nullptr);
    wallpaper.setLoader(&failingLoad);
    wallpaper.resize(400, 300);
    glass.setWallImageUrl("https://example.org/w.jpg");  // the scrim shows over the gradients
    ASSERT_TRUE(testing_support::waitUntil([&] { return wallpaper.failedLoads() == 1; }));
    // Renders only the given region into a cleared image. Pixels outside the region stay
    // transparent, so the points compared must lie inside it. The flags leave out the window
    // background, so only what the wallpaper paints itself is seen.
    const auto paint = [&wallpaper](const QRegion &region) {
        QImage image(wallpaper.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        wallpaper.render(&image, QPoint(), region, QWidget::DrawChildren);
        return image;
    };
    // Done before the settings change, so that a painting kept from this moment would be out of
    // date in the partial repaints below.
    const QImage before = paint(QRegion(wallpaper.rect()));
    // Covers x from 0 to 59 and y from 0 to 49, so the sample point (59, 49) is its very last
    // pixel.
    const QRegion part(0, 0, 60, 50);
    glass.setWallScrim(0.3);
    const QImage lighter = paint(part);
    // A partial repaint has to use the new scrim at once, and not copy from the earlier whole
    // painting.
    EXPECT_NE(lighter.pixelColor(30, 40), before.pixelColor(30, 40));
    wallpaper.setCornerRadius(40);
    // The partial painting comes before the whole one on purpose. In the other order the whole
    // painting would refresh whatever is kept, and the partial one would prove nothing.
    const QImage rounded = paint(part);
    const QImage whole = paint(QRegion(wallpaper.rect()));
    for (const QPoint at : {QPoint(1, 1), QPoint(30, 40), QPoint(59, 49)})
        EXPECT_EQ(rounded.pixelColor(at), whole.pixelColor(at)) << at.x() << "," << at.y();
    // With a radius of 40 the arc's centre is (40, 40). The point (1, 1) is about 55 away and so
    // outside; (30, 40) is 10 away and inside, so the rounding must leave it unchanged.
    EXPECT_EQ(rounded.pixelColor(1, 1).alpha(), 0);  // outside the rounded corner
    EXPECT_EQ(rounded.pixelColor(30, 40), lighter.pixelColor(30, 40));
}

// A wallpaper made anew at the size of one painted before takes that painting, but only while
// everything it draws is the same: other tokens, another size or rounded corners paint afresh.
TEST(WallpaperTest, AWallpaperMadeAnewTakesOnlyAPaintingThatMatches) {
    GlassSettings glass;
    FakeTokens dark(AppTheme::dark), light(AppTheme::light);
    // The expected picture, painted straight through the layer function without a widget, with no
    // wallpaper picture and no scrim. It does not depend on anything a wallpaper may have kept.
    const auto layers = [](const ThemeTokens &tokens, QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        Wallpaper::paintLayers(painter, QRectF(QPointF(), size), tokens, QImage(), false, 0);
        return image;
    };
    // Each call makes a wallpaper and destroys it before returning, so a painting that is reused
    // must have been kept outside the widget. The colour below is a parameter so that see-through
    // pixels can be told apart.
    const auto shown = [&glass](TokenSource &tokens, QSize size, double radius, QColor under = Qt::transparent) {
        Wallpaper wallpaper(tokens, glass, nullptr);
        wallpaper.setCornerRadius(radius);
        wallpaper.resize(size);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(under);
        wallpaper.render(&image, QPoint(), QRegion(wallpaper.rect()), QWidget::DrawChildren);
        return image;
    };
    const QSize size(300, 200);
    // The first call paints, and the second, with the same tokens and size, may take the kept
    // result; both must equal the reference. The two calls after that change one input each.
    EXPECT_EQ(shown(dark, size, 0), layers(*dark.tokens(), size));
    EXPECT_EQ(shown(dark, size, 0), layers(*dark.tokens(), size)) << "the kept painting";
    EXPECT_EQ(shown(light, size, 0), layers(*light.tokens(), size)) << "other tokens";
    EXPECT_EQ(shown(dark, QSize(320, 200), 0), layers(*dark.tokens(), QSize(320, 200))) << "another size";
    // Rounded corners over white: a square painting taken from before would cover the corner
    // pixel, which must stay white.
    const QImage rounded = shown(dark, size, 40, Qt::white);
    EXPECT_EQ(rounded.pixelColor(1, 1), QColor(Qt::white)) << "outside the rounded corner, what lies below";
    EXPECT_EQ(rounded.pixelColor(150, 100), layers(*dark.tokens(), size).pixelColor(150, 100));
    // A see-through base lets what lies below show.
    ThemeTokens clearBase = *dark.tokens();
    // An alpha of 128 is about one half. Over white, this base alone turns a red of 20 into 20 *
    // 128/255 + 255 * 127/255, about 137, so a painting that ignores what lies below would differ
    // clearly.
    clearBase.wallBase = LinearGradient::flat(QColor(20, 20, 40, 128));
    FakeTokens clear;
    clear.current = std::make_shared<const ThemeTokens>(clearBase);
    QImage overWhite(size, QImage::Format_ARGB32_Premultiplied);
    overWhite.fill(Qt::white);
    // The temporary painter ends with this statement, so the image is complete and free before it
    // is compared.
    QPainter(&overWhite).drawImage(QPoint(), layers(clearBase, size));
    EXPECT_EQ(shown(clear, size, 0, Qt::white), overWhite) << "a see-through base";
}

// The scrim lies over a picture only: without one a change of it repaints nothing (the whole
// window above the wallpaper would repaint with it); over a picture it repaints.
TEST(WallpaperTest, AScrimChangeRepaintsOnlyOverAPicture) {
    AppState state;
    GlassSettings glass;
    Wallpaper wallpaper(state, glass, nullptr);
    wallpaper.setLoader(&failingLoad);
    // The widget counts as shown and receives paint events, but no window appears on the screen.
    wallpaper.setAttribute(Qt::WA_DontShowOnScreen);
    wallpaper.resize(200, 100);
    int paints = 0;
    struct Counter : QObject {
        int *paints;
        explicit Counter(int *p)
            : paints(p) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint) ++*paints;
            // Returning false passes the event on, so the wallpaper still paints; the filter only
            // counts.
            return false;
        }
    } counter(&paints);
    wallpaper.installEventFilter(&counter);
    wallpaper.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return paints > 0; }));
    // Lets paints left over from showing the widget arrive before the counter is cleared, or they
    // would be taken for the scrim's.
    testing_support::pump(20ms);
    paints = 0;
    glass.setWallScrim(0.4);
    // A repaint is scheduled and not done in the setter, so the absence of one can only be judged
    // after events have run.
    testing_support::pump(20ms);
    EXPECT_EQ(paints, 0) << "no picture";
    glass.setWallImageUrl("https://example.org/w.jpg");
    // The picture fails to load, yet from here the scrim is drawn, over the gradients: a set
    // address is enough for a scrim change to matter.
    ASSERT_TRUE(testing_support::waitUntil([&] { return wallpaper.failedLoads() == 1; }));
    testing_support::pump(20ms);
    paints = 0;
    glass.setWallScrim(0.6);
    // Asks for at least one paint, not an exact number, since Qt may merge or split repaints.
    EXPECT_TRUE(testing_support::waitUntil([&] { return paints > 0; })) << "over a picture";
}

// ---- The root ----------------------------------------------------------------------------------

class RootTest : public ::testing::Test {
protected:
    RootTest() {
        provider = new AppStateProvider([this](QObject *owner) {
            AppStateEnv env;
            // The environment points at a member of the fixture, so that member has to be built
            // before this body runs and has to outlive the state.
            env.notifications = &desktop.service;
            return new AppState(env, owner);
        });
        app = new TolvarApp(provider);
        provider->setChild(app);
        state = provider->state();
        provider->resize(1200, 800);
        provider->show();
    }
    // The body of the destructor runs before the members go, so the notification service still
    // exists while the provider and what hangs from it are destroyed.
    ~RootTest() override { delete provider; }

    void setStatus(AuthStatus status) {
        // Writing the field tells nobody; the notification after it is what makes the root look at
        // the new status.
        state->auth().status = status;
        state->notify();
    }

    // Desktop notifications are logged among the state's stand-in calls while `logPosts` is set.
    bool logPosts = false;
    // The target is looked up at each post, not at construction, when `state` is not set yet. A
    // null target means the post is not logged. `logPosts` is declared first, so it has its value
    // before this member is built.
    testing_support::LoggedNotifications desktop{[this] { return logPosts ? &state->standInCalls : nullptr; }};
    AppStateProvider *provider;
    TolvarApp *app;
    AppState *state;
};

TEST_F(RootTest, TheStatusPicksTheContentAndCrossFades) {
    ContentSwitch *content = app->authRoot()->content();
    // Nothing has set a status yet, and the root shows the splash until one is known.
    EXPECT_EQ(content->current()->objectName(), "DesktopBootSplash");
    struct Case {
        AuthStatus status;
        const char *view;
    } const cases[] = {{AuthStatus::awaitingTotp, "AuthGate"},
                       {AuthStatus::signedIn, "TolvarShell"},
                       {AuthStatus::signedOut, "AuthGate"},
                       {AuthStatus::permanentlyBanned, "AuthGate"}};
    // The last two rows both show the gate, which makes a change of status without a change of
    // view. There is no wait between rows, so each switch also starts while the fade before it is
    // still running.
    for (const Case &c : cases) {
        setStatus(c.status);
        EXPECT_EQ(content->current()->objectName(), c.view);
        EXPECT_TRUE(content->fading()) << "every status change cross-fades, gate to gate too";
    }
}

namespace {

// Lives outside any object because the message handler is a plain function without a context
// argument.
QStringList paintWarnings;

void recordPaintWarning(QtMsgType type, const QMessageLogContext &, const QString &text) {
    // Only warnings that begin with QPainter are kept; other messages are swallowed while this
    // handler is installed.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QPainter"))) paintWarnings << text;
}

// A screen with a part that fades by a graphics effect of its own, as the sign-in frames do.
QWidget *screenWithAnEffect(QColor fill) {
    struct Solid : QWidget {
        QColor fill;
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fill); }
    };
    auto *screen = new Solid;
    screen->fill = fill;
    auto *part = new Solid;
    // A darker shade, so the part can be told from the screen behind it.
    part->fill = fill.darker();
    part->setParent(screen);
    part->setGeometry(10, 10, 50, 50);
    auto *effect = new QGraphicsOpacityEffect(part);
    effect->setOpacity(0.5);
    // The widget takes ownership of the effect, so nobody else deletes it.
    part->setGraphicsEffect(effect);
    return screen;
}

}  // namespace

TEST(ContentSwitchTest, CrossFadesScreensThatUseEffectsWithoutPainterClashes) {
    QWidget window;
    window.resize(200, 120);
    auto *content = new ContentSwitch(&window);
    content->setGeometry(window.rect());
    content->setContent(0, screenWithAnEffect(Qt::red), true);
    window.show();
    QCoreApplication::processEvents();

    paintWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordPaintWarning);
    content->setContent(1, screenWithAnEffect(Qt::blue), false);
    ASSERT_TRUE(content->fading());
    // Paints at once, in the middle of the fade and while the recorder is installed. This is the
    // moment when an effect around a screen would meet the effect inside it.
    window.repaint();
    QCoreApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(paintWarnings.isEmpty()) << paintWarnings.join('\n').toStdString();
    EXPECT_EQ(content->current()->graphicsEffect(), nullptr) << "the new screen is live, not under an effect";

    // At the end only the new screen is left, drawn directly.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !content->fading(); }));
    // Each screen brings one effect. One left over means that the old screen is gone and that the
    // fade itself left none behind.
    EXPECT_EQ(content->findChildren<QGraphicsOpacityEffect *>().size(), 1) << "the new screen's own effect alone";
}

TEST_F(RootTest, NewsAndGiftsHideTheContentButKeepIt) {
    FakeTolvarService facade;
    // Set before signing in, so that calls made by the signed-in shell reach the fake.
    state->service = &facade;
    setStatus(AuthStatus::signedIn);
    ContentSwitch *content = app->authRoot()->content();
    // A guarded pointer turns null when the shell is deleted. A raw one could match by chance if a
    // rebuilt shell got the same address.
    QPointer<QWidget> shell = content->current();
    for (const bool news : {true, false}) {
        // News opens through the state's own method, gifts through the flag and a notification;
        // the content has to react to both ways.
        if (news) state->openNews();
        else {
            state->screens.giftsOpen = true;
            state->notify();
        }
        EXPECT_FALSE(content->isVisible());
        // Both are closed in each round, so closing the one that is not open must not disturb the
        // content.
        state->closeNews();
        state->closeGifts();
        EXPECT_TRUE(content->isVisible());
        EXPECT_EQ(content->current(), shell.data()) << "the same shell, not a rebuilt one";
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return facade.callCount("getGiftsHome") == 1; })) << "the probe ran";
    // Lets work that continues after the probe's answer run while the fake is still attached.
    QCoreApplication::processEvents();
    // The state lives until the fixture is destroyed, but the fake ends with this body, so the
    // pointer is taken away first.
    state->service = nullptr;
}

TEST_F(RootTest, MinimisingClosesTheTransientSurfacesAndStopsTheSync) {
    QTimer *sync = new QTimer(state);
    // The interval is far longer than the test, so the timer does not fire. Only whether it is
    // running matters.
    sync->start(10'000);
    // Put in place of the state's own timer so that the test can watch it being stopped and
    // started.
    state->sync._autoSyncTimer = sync;
    state->overlays.modal = "compose";
    state->composer.attachMenuOpen = true;
    state->composer.ctxMenu = CtxMenu{};
    state->composer.toast = "t";
    state->overlays.appearanceOpen = true;
    state->overlays.editProfileOpen = true;
    state->overlays.drawerOpen = true;
    state->viewer.forwardOptionsOpen = true;
    state->viewer.forwardPickerOpen = true;  // not one of the eight
    state->screens.settingsOpen = true;      // nor this

    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent to the provider by hand: a window that loses the focus is still on screen, so this
    // event must leave both the timer and the open surfaces alone.
    QApplication::sendEvent(provider, &deactivate);
    EXPECT_TRUE(sync->isActive()) << "losing the focus changes nothing";
    EXPECT_TRUE(state->overlays.drawerOpen);

    // The ring has to be there before the window is minimised, because minimising is what turns it
    // into a notification.
    state->calls().incoming = IncomingRing{.callId = "k1", .chatId = "c1", .callerName = "Пётр"};
    state->standInCalls.clear();
    // Logging is on only around the minimising, so the list compared below holds nothing posted
    // before or after.
    logPosts = true;
    provider->setWindowState(Qt::WindowMinimized);
    logPosts = false;
    EXPECT_FALSE(sync->isActive());
    EXPECT_FALSE(state->sync.appForeground);
    EXPECT_FALSE(state->overlays.modal || state->composer.attachMenuOpen || state->composer.ctxMenu ||
                 state->composer.toast || state->overlays.appearanceOpen || state->overlays.editProfileOpen ||
                 state->overlays.drawerOpen || state->viewer.forwardOptionsOpen);
    // The two flags outside the group survive, so minimising closes a chosen set and does not
    // reset the whole interface.
    EXPECT_TRUE(state->viewer.forwardPickerOpen && state->screens.settingsOpen);
    EXPECT_EQ(state->standInCalls, QStringList({"NotifyService.show:Пётр|Входящий звонок"}))
        << "a ringing call is shown again as a notification";

    state->openChat.activeChatId = "c1";
    state->auth().user = AuthUser{};
    // Two chats get a stacked line each, but only c1 is open. After the resume c2 must be left,
    // which shows that the clearing is limited to the open chat.
    state->desktopNotifications()._stacked.insert("c1", {"line"});
    state->desktopNotifications()._stacked.insert("c2", {"line"});
    provider->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(state->sync.appForeground);
    // The resume prunes timed messages and forgets the open chat's notification (its reload of
    // the server settings is followed in the settings tests).
    EXPECT_EQ(state->desktopNotifications()._stacked.keys(), QStringList({"c2"}));
    EXPECT_TRUE(sync->isActive()) << "back in the foreground, the periodic sync runs again";
}

TEST_F(RootTest, OnlyEnglishGivesTheEnglishFrame) {
    struct Case {
        // Pairs the chosen language with the expected frame: German falls back to the Russian
        // frame like Russian itself, and only "en" maps to English.
        const char *language, *frame;
    } const cases[] = {{"en", "en"}, {"de", "ru"}, {"ru", "ru"}};
    for (const Case &c : cases) {
        l10n::L10n::current().setLocale(c.language);
        // The locale object changes without the state knowing, so the version is raised and the
        // notification sent for the root to take up the new language.
        ++state->language.localeVersion;
        state->notify();
        EXPECT_EQ(appMaterialLocale(), c.frame);
        // The line above checks the function's answer; this one checks that the running root has
        // applied it to its own widget locale.
        EXPECT_EQ(app->locale().language(), QLocale(c.frame).language()) << c.language;
    }
    // The current locale is shared by the whole process, so it is set back for the tests that run
    // after this one.
    l10n::L10n::current().setLocale("ru");
}

}  // namespace

}  // namespace shell_test

// The module's entry point: which start-up runs in which window, and the two error paths around
// the main window's first frame. Every outside step is replaced by a recording hook.

#include "app/app_state_provider.h"
#include "app/error_paths.h"
#include "app/window_media.h"
#include "app/window_quality.h"
#include "main.h"
#include "platform/engine/engine.h"
#include "services/notify_service.h"
#include "state/app_state.h"
#include "support/ui_test.h"

#include <QAbstractButton>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace main_test {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The four names must match, in text and order, what the recording hooks append, because the tests
// compare whole lists. The table test also uses equality with this list to tell a main-window case
// from the others.
const QStringList kMainWindowSteps = {"window set-up", "notifications", "adaptive quality", "root view"};

// There is nothing to await and QCoro starts a task eagerly, so the returned task is already
// finished when the hook returns it.
QCoro::Task<> done() { co_return; }

// The text is taken by value so that it lives in the coroutine frame and is still there after the
// sleep. The exception is kept in the task and surfaces to whoever awaits it, one trip through the
// event loop after the call.
QCoro::Task<> failLater(QString text) {
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error(text.toStdString());
}

// Fails before its first suspension, so the failure arrives while the start-up step still runs.
QCoro::Task<> failNow(QString text) {
    throw std::runtime_error(text.toStdString());
    // Never reached, but needed: the keyword makes this function a coroutine. Without it the throw
    // would leave the call itself instead of being stored in the returned task.
    co_return;
}

// With a delay of zero the answer is ready before the call returns; with a positive one it arrives
// through the event loop. The controller is a by-value parameter, so it outlives the caller's
// temporary during the sleep.
QCoro::Task<platform::WindowController> lookUp(platform::WindowController controller, std::chrono::milliseconds delay) {
    if (delay > 0ms) co_await QCoro::sleepFor(delay);
    co_return controller;
}

// The await alone makes this a coroutine, so no co_return is needed. The failure comes after a
// suspension, as a rejected answer rather than as an exception from the call.
QCoro::Task<platform::WindowController> failLookUp() {
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("no controller");
}

// Collects the warnings of the hadrel.app category while it lives.
class LogCapture {
public:
    LogCapture() {
        // The list is static and shared by successive captures, so it is emptied before the
        // handler goes in; otherwise lines from an earlier capture would be counted.
        lines().clear();
        _previous = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active before, so captures have to end in the reverse order
    // of their start.
    ~LogCapture() { qInstallMessageHandler(_previous); }
    static QStringList &lines() {
        // Qt takes a plain function pointer as its handler, which cannot carry an object. The
        // captured lines therefore live in static storage that the static handler can reach.
        static QStringList captured;
        return captured;
    }

private:
    // Messages that do not match are dropped, not passed on to the previous handler, so other
    // output is silent while a capture lives.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("hadrel.app")) {
            lines().append(message);
        }
    }
    QtMessageHandler _previous;
};

class EntryPoint : public ::testing::Test {
protected:
    // Hooks that record each step; the window's start arguments are `arguments`, handed over
    // after `lookupDelay`.
    app::MainHooks recordingHooks(const QString &arguments, std::chrono::milliseconds lookupDelay = 0ms) {
        // Most hooks capture the fixture and write to `calls`, so the fixture must outlive the
        // engine's use of them. The start arguments and the delay are captured by value, so they
        // do not depend on the caller's variables.
        app::MainHooks hooks;
        hooks.currentWindowController = [arguments, lookupDelay](platform::Engine &engine) {
            return lookUp(platform::WindowController{1, arguments, &engine}, lookupDelay);
        };
        hooks.ensureMediaEngine = [this](platform::Engine &) { calls << "media engine"; };
        hooks.runMiniChatWindow = [this](platform::WindowController, QJsonObject) {
            calls << "mini";
            return done();
        };
        hooks.runFullChatWindow = [this](platform::WindowController, QJsonObject arguments) {
            // The chat id is put into the recorded text to prove that the parsed object reaches
            // the runner: a chatId of 42 is logged as "fullchat 42". A missing id would be logged
            // as 0.
            calls << "fullchat " + QString::number(arguments.value(QLatin1String("chatId")).toInteger());
            return done();
        };
        hooks.runVideoPipWindow = [this](platform::WindowController, QJsonObject) {
            calls << "pip";
            return done();
        };
        hooks.windowControlsInit = [this](QPointer<platform::Engine>) {
            calls << "window set-up";
            return done();
        };
        hooks.notifyServiceInit = [this](QPointer<platform::Engine>) {
            calls << "notifications";
            return done();
        };
        hooks.adaptiveQualityStart = [this](QPointer<platform::Engine>) {
            calls << "adaptive quality";
            return done();
        };
        hooks.buildRootView = [this] {
            calls << "root view";
            auto *root = new QWidget;
            root->setObjectName(QStringLiteral("Root"));
            return root;
        };
        return hooks;
    }

    // Waits until `calls` holds `expected`, then a little longer so that extra steps would show.
    void expectCalls(const QStringList &expected) {
        // The result of the wait is not checked here: if steps are missing after ten seconds, the
        // comparison below fails and prints both lists.
        waitUntil([&] { return calls.size() >= expected.size(); }, 10s);
        pump(50ms);
        EXPECT_EQ(calls, expected);
    }

    // A fatal assertion in a helper only leaves the helper, so a test that calls this goes on
    // after a timeout with the failure recorded.
    void waitForFirstFrame() {
        bool drawn = false;
        engine->addNextFrameCallback([&drawn] { drawn = true; });
        ASSERT_TRUE(waitUntil([&] { return drawn; }));
    }

    QStringList calls;  // declared before the engine, which holds hooks that write here
    std::unique_ptr<platform::Engine> engine =
        std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
};

TEST_F(EntryPoint, StartArgumentsChooseTheWindow) {
    struct Case {
        const char *arguments;
        QStringList expected;
    };
    // The first five rows give no usable window name: empty text, broken JSON, an array, an object
    // without "w", and a "w" that is a number. They fall back to the main window. A "w" that is an
    // unknown string does not: "settings" prepares the media engine and then runs no window.
    const Case cases[] = {
        {"", kMainWindowSteps},
        {"not json", kMainWindowSteps},
        {"[\"mini\"]", kMainWindowSteps},
        {"{\"chatId\": 1}", kMainWindowSteps},
        {"{\"w\": 7}", kMainWindowSteps},
        {"{\"w\": \"mini\"}", {"media engine", "mini"}},
        {"{\"w\": \"fullchat\", \"chatId\": 42}", {"media engine", "fullchat 42"}},
        {"{\"w\": \"pip\"}", {"media engine", "pip"}},
        {"{\"w\": \"settings\"}", {"media engine"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        calls.clear();
        // Each case needs an engine without a root view from the case before, or the null check
        // below would see the old one. The new engine is built before the assignment destroys the
        // old one.
        engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
        app::main(*engine, recordingHooks(QString::fromUtf8(c.arguments)));
        expectCalls(c.expected);
        const bool isMainWindow = c.expected == kMainWindowSteps;
        EXPECT_EQ(engine->rootView() != nullptr, isMainWindow);
    }
}

TEST_F(EntryPoint, AControllerLookupPastTheLimitStartsTheMainWindow) {
    app::MainHooks hooks = recordingHooks(QStringLiteral(R"({"w":"mini"})"), 300ms);
    // The limit runs out at 30 ms while the answer is due at 300 ms, so the main window has to
    // start without it. The later wait of 400 ms is longer than the whole delay, so the answer
    // falls inside it.
    hooks.probeLimit = 30ms;
    app::main(*engine, std::move(hooks));
    expectCalls(kMainWindowSteps);
    // The late answer lands after the main window started and is dropped.
    pump(400ms);
    EXPECT_EQ(calls, kMainWindowSteps);
}

TEST_F(EntryPoint, AFailingLookupOrRunnerStartsTheMainWindow) {
    app::MainHooks failingLookup = recordingHooks(QString());
    // Replaces only the lookup; the other recorders stay, so the fallback is seen through the same
    // list of steps.
    failingLookup.currentWindowController = [](platform::Engine &) { return failLookUp(); };
    app::main(*engine, std::move(failingLookup));
    expectCalls(kMainWindowSteps);

    calls.clear();
    engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), 0);
    app::MainHooks failingRunner = recordingHooks(QStringLiteral(R"({"w":"pip"})"));
    failingRunner.runVideoPipWindow = [this](platform::WindowController, QJsonObject) {
        // Logged before the failure, so the list shows that the runner was really entered before
        // the fallback began.
        calls << "pip";
        return failLater(QStringLiteral("no video"));
    };
    app::main(*engine, std::move(failingRunner));
    // Six steps in total: the two of the failed video window stay in the list, and the four of the
    // main window follow them.
    expectCalls(QStringList{"media engine", "pip"} + kMainWindowSteps);
}

TEST_F(EntryPoint, AViewThatThrowsBeforeTheFirstFrameShowsTheErrorPageUntilReloaded) {
    app::MainHooks hooks = recordingHooks(QString());
    int builds = 0;
    hooks.buildRootView = [&builds]() -> QWidget * {
        // The first build throws and later ones succeed, so one hook serves both the error page
        // and the reload, and the counter tells how many builds took place.
        if (++builds == 1) throw std::runtime_error("the chat list could not be read");
        auto *root = new QWidget;
        root->setObjectName(QStringLiteral("Root"));
        return root;
    };
    app::main(*engine, std::move(hooks));
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() != nullptr; }));
    QWidget *page = engine->rootView();
    EXPECT_EQ(page->objectName(), QStringLiteral("StartupError"));
    auto *text = page->findChild<QLabel *>(QStringLiteral("StartupErrorText"));
    ASSERT_NE(text, nullptr);
    // The page shows the exception's own message unchanged.
    EXPECT_EQ(text->text(), QStringLiteral("the chat list could not be read"));
    testing_support::savePicture(*page, QStringLiteral("startup_error"));

    auto *reload = page->findChild<QAbstractButton *>(QStringLiteral("StartupErrorReload"));
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->text(), QStringLiteral("Перезагрузить"));
    QTest::mouseClick(reload, Qt::LeftButton);
    // The view is fetched anew on each poll because the reload swaps the root. `page` and its
    // children belong to the replaced view and are not used after the click.
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() && engine->rootView()->objectName() == "Root"; }));
    EXPECT_EQ(builds, 2);
    // A reload builds the root again and nothing else of the start-up.
    EXPECT_EQ(calls, QStringList({"window set-up", "notifications", "adaptive quality"}));
}

TEST_F(EntryPoint, AnUnawaitedFailureBeforeTheFirstFrameReplacesTheApplication) {
    app::MainHooks hooks = recordingHooks(QString());
    // The failure is already stored in the task when the hook returns, before the first frame can
    // be drawn.
    hooks.notifyServiceInit = [](QPointer<platform::Engine>) { return failNow(QStringLiteral("no notifier")); };
    app::main(*engine, std::move(hooks));
    // Waits for the page's name and not merely for a view, since the ordinary root may be in place
    // before the error page replaces it.
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() && engine->rootView()->objectName() == "StartupError"; }));
    auto *text = engine->rootView()->findChild<QLabel *>(QStringLiteral("StartupErrorText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("no notifier"));
}

TEST_F(EntryPoint, AfterTheFirstFrameFailuresAreOnlyReported) {
    app::main(*engine, recordingHooks(QString()));
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() != nullptr; }));
    // The first frame is the dividing line: the same two kinds of failure replace the view before
    // it and are only logged after it.
    waitForFirstFrame();
    QWidget *root = engine->rootView();
    ASSERT_EQ(root->objectName(), QStringLiteral("Root"));

    // Created after start-up, so the count of two below covers only the failures provoked here.
    LogCapture log;
    // The lambda needs its written return type, since a body that only throws would be deduced as
    // void. The widget that comes back is not given to the engine, so the test owns it.
    std::unique_ptr<QWidget> failed(
        ErrorPaths::of(*engine).buildView([]() -> QWidget * { throw std::runtime_error("a row could not be built"); }));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->objectName(), QStringLiteral("EmptyView"));
    EXPECT_EQ(failed->size(), QSize(0, 0));

    ErrorPaths::of(*engine).reportUncaught(std::make_exception_ptr(std::runtime_error("a sync failed")));
    pump(50ms);
    // Compares the pointer, so even an identical root built anew would fail.
    EXPECT_EQ(engine->rootView(), root);
    // Fatal on purpose: the indexed reads below are only valid when both lines are present.
    ASSERT_EQ(LogCapture::lines().size(), 2);
    EXPECT_TRUE(LogCapture::lines().at(0).contains(QLatin1String("a row could not be built")));
    EXPECT_TRUE(LogCapture::lines().at(1).contains(QLatin1String("a sync failed")));
}

// The root view makes its state while it is built, before the engine holds it: that state still
// gets the window's own media cache (and with it the window's channels and media gate).
TEST_F(EntryPoint, TheMainWindowsStateBelongsToItsWindow) {
    app::MainHooks hooks = recordingHooks(QString());
    hooks.buildRootView = &app::makeMainRootView;
    app::main(*engine, hooks);
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() != nullptr; }, 10s));
    QWidget *root = engine->rootView();
    // The provider may be the root itself or sit somewhere below it, and findChild does not look
    // at the object it is called on, so both places are tried.
    auto *provider = qobject_cast<AppStateProvider *>(root);
    if (!provider) provider = root->findChild<AppStateProvider *>();
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(provider->state(), nullptr);
    // Compares addresses: an equal but separate cache would not do.
    EXPECT_EQ(provider->state()->mediaCache(), &windowMediaCache(*engine));
}

TEST_F(EntryPoint, TheMainWindowsStateTakesItsWindowsNotificationsAndQuality) {
    app::MainHooks hooks = recordingHooks(QString());
    hooks.buildRootView = nullptr;  // the app's own root
    app::main(*engine, hooks);
    ASSERT_TRUE(waitUntil([&] { return engine->rootView() != nullptr; }));
    auto *root = engine->rootView()->findChild<QWidget *>(QStringLiteral("TolvarApp"));
    ASSERT_NE(root, nullptr);
    // Finds the state by starting from a widget inside the window, the way a view would, and not
    // from the root.
    AppState *state = AppStateProvider::of(root)->state();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(&state->desktopNotifications(), &NotifyService::of(*engine));
    EXPECT_EQ(&state->adaptiveQuality(), &windowAdaptiveQuality(*engine));
}

TEST(MainRootView, IsTheAppOverTheWindowsStateAndTheSplashShowsTheLogo) {
    std::unique_ptr<QWidget> root(app::makeMainRootView());
    EXPECT_NE(root->findChild<QWidget *>(QStringLiteral("TolvarApp")), nullptr);

    // The splash the root shows while the account's status is still unknown.
    std::unique_ptr<QWidget> splash(app::makeDesktopBootSplash());
    splash->resize(400, 300);
    // Grabbing renders the widget without showing it, so no window and no event loop are needed.
    const QImage picture = splash->grab().toImage();
    // The backdrop at the corner, the logo's violet at the centre.
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0x08, 0x08, 0x0C));
    // The sample lies 40 pixels left of the middle: at 400 by 300 and a pixel ratio of 1 that is x
    // = 160, y = 150.
    const QColor centre = picture.pixelColor(picture.width() / 2 - 40, picture.height() / 2);
    // The two bounds together ask for a hue rather than one exact colour. A grey of 160 in each
    // channel passes the first but fails the second, which needs blue to lead green by more than
    // 60.
    EXPECT_GT(centre.blue(), 150) << centre.name().toStdString();
    EXPECT_GT(centre.blue(), centre.green() + 60) << centre.name().toStdString();
}

}  // namespace

}  // namespace main_test

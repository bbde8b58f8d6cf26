// The video picture-in-picture window in-process through the multi-window facility, offscreen,
// on the scripted engine: its size and ratio, the start arguments, the rate chip, the report's
// bytes and key order, a close without a receiver, a player that never lets go, "window_close"
// and a second leave.

#include "features/chat/video_pip_window/video_pip_window_view.h"
#include "platform/engine/engine.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/multi_window/multi_window.h"
#include "platform/window_manager/qt_window_manager.h"
#include "state/video_pip_window.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace video_pip_window_test {

using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono;

namespace {

// The log lines written while it lives.
class PipLog {
public:
    // qInstallMessageHandler returns the handler it replaces. Keeping that one lets the destructor
    // put it back, so the rest of the test run logs as before. While this handler is in place the
    // lines are only collected and not passed on.
    PipLog() { _previous = qInstallMessageHandler(&PipLog::handle); }
    ~PipLog() { qInstallMessageHandler(_previous); }
    QStringList lines() const { return seen(); }

private:
    // A Qt message handler is a plain function with no user pointer, so the lines have to live in
    // static storage that `handle` can reach without an object.
    static QStringList &seen() {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { seen() << text; }
    QtMessageHandler _previous = nullptr;
};

TEST(PipWindowRules, SizesRatesAndTheReport) {
    // The width stays 340 and the height follows the video's ratio within bounds: 340 × 1920 /
    // 1080 is about 604, which is cut to 460.
    EXPECT_EQ(pip_window::windowSize(1080, 1920), QSizeF(340, 460));
    // With no size given the ratio is 16:9, and 340 × 9 / 16 = 191.25.
    EXPECT_EQ(pip_window::windowSize(std::nullopt, std::nullopt), QSizeF(340, 191.25));
    EXPECT_EQ(pip_window::windowSize(4, 3), QSizeF(340, 255));
    // A very wide video would get 340 × 100 / 400 = 85, so the lower bound of 100 applies.
    EXPECT_EQ(pip_window::windowSize(400, 100).height(), 100);
    EXPECT_EQ(pip_window::rateLabel(1.26), "1.3x");
    EXPECT_EQ(pip_window::rateLabel(1.0), "1x");
    // A rate that is not one of the steps goes to the first step, 0.5, just as the last step, 2.0,
    // wraps round to it. 1.2 is a step, so it moves on to 1.5.
    EXPECT_EQ(pip_window::nextRate(1.26), 0.5);
    EXPECT_EQ(pip_window::nextRate(2.0), 0.5);
    EXPECT_EQ(pip_window::nextRate(1.2), 1.5);
    // The comparison is on bytes, so the key order counts too. QJsonObject writes its keys sorted,
    // and a payload built through it would begin with "muted" and fail here.
    EXPECT_EQ(pip_window::payload(90500, true, 1.5, 0.8, false),
              QByteArray(R"({"pos":90500,"playing":true,"rate":1.5,"volume":0.8,"muted":false})"));
    EXPECT_THROW(pip_window::numberArg(QJsonObject{{"vw", "wide"}}, "vw"), std::runtime_error);
}

// A main engine whose sub-windows run the picture-in-picture window with the Qt window manager.
struct WindowFixture : ::testing::Test {
    // The fake engine is installed before any window exists, so no view can reach for another one.
    // The entry point serves every engine of the project: window 0 is the main one and shows
    // nothing, while a sub-window gets its window manager first and then runs the view with its
    // parsed arguments.
    WindowFixture() {
        platform::MediaEngine::setInstance(&engine);
        platform::EngineProject project;
        project.entryPoint = [](platform::Engine &e) {
            if (e.windowId() == 0) return;
            platform::WindowManager::install(e, new platform::QtWindowManager(e));
            const QJsonObject args = QJsonDocument::fromJson(e.windowArguments().toUtf8()).object();
            runVideoPipWindowView(platform::WindowController{e.windowId(), e.windowArguments(), &e}, args);
        };
        main = std::make_unique<platform::Engine>(project, QString(), 0);
    }
    // The receiver goes first, so windows closed here cannot report into `received`. The windows
    // go before the media engine is unset, because their players belong to it. `disposeLimit` is
    // static and one test lowers it, so it is set back for the tests that follow.
    ~WindowFixture() override {
        platform::MultiWindow::setChannelReceiver(pip_window::kChannel, nullptr, {});
        platform::MultiWindow::closeAllWindows();
        PipVideo::disposeLimit = milliseconds(2000);
        platform::MediaEngine::setInstance(nullptr);
    }
    // Adds the "w" marker to its own copy of the arguments, creates the window and waits until
    // that window's engine has a started PipVideo as its root view. The result is null when no
    // such view came up, which is why callers assert it before use.
    PipVideo *open(QJsonObject args) {
        args.insert("w", "pip");
        id = platform::MultiWindow::createWindow(*main, QString::fromUtf8(QJsonDocument(args).toJson()));
        PipVideo *found = nullptr;
        waitUntil([&] {
            platform::Engine *e = platform::MultiWindow::windowEngine(id);
            found = e ? qobject_cast<PipVideo *>(e->rootView()) : nullptr;
            return found && found->started();
        });
        pump();
        return found;
    }
    platform::FakePlayer *player() const { return engine.last(); }
    void receive() {
        platform::MultiWindow::setChannelReceiver(
            pip_window::kChannel, &context,
            [this](const QString &method, const QString &argument) { received << method + " " + argument; });
    }

    // Declared before `main`, so it is destroyed after it and outlives the engine whose windows
    // use its players.
    platform::FakeMediaEngine engine;
    std::unique_ptr<platform::Engine> main;
    // The window opened last; each `open` overwrites it.
    qint64 id = 0;
    QObject context;
    QStringList received;
};

TEST_F(WindowFixture, APortraitVideoOpensAtItsRatioWithTheMinimumSize) {
    PipVideo *pip = open({{"src", "/tmp/clip.mp4"}, {"vw", 1080}, {"vh", 1920}});
    ASSERT_TRUE(pip);
    QWidget *window = platform::MultiWindow::windowWidget(id);
    // `open` waits for the view to start, not for the window to show, so visibility needs its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(window->size(), QSize(340, 460));
    EXPECT_EQ(window->minimumSize(), QSize(220, 124));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    window->resize(270, 300);
    pump();
    // The height is derived from the new width and the video's own ratio: 270 × 1920 / 1080 = 480.
    // The capped opening size of 340 × 460 would have given about 365 instead.
    EXPECT_EQ(window->size(), QSize(270, 480));
}

TEST_F(WindowFixture, StartArguments) {
    PipVideo *pip =
        open({{"src", "/tmp/clip.mp4"}, {"pos", 90500.7}, {"playing", false}, {"volume", 0}, {"rate", 1.26}});
    ASSERT_TRUE(pip && player());
    EXPECT_EQ(player()->calls.value(0), "open:/tmp/clip.mp4");
    EXPECT_FALSE(player()->calls.contains("playing"));
    EXPECT_TRUE(player()->calls.contains("volume:0"));
    // A start volume of 0 is taken as mute, and the remembered volume is 1.0. Unmuting further
    // down therefore has a level to return to, 100 on the player's scale.
    EXPECT_TRUE(pip->muted());
    EXPECT_EQ(pip->volume(), 1.0);
    EXPECT_EQ(pip->rateText(), "1.3x");
    player()->calls.clear();
    player()->emitDuration(seconds(120));
    // The start position has to wait until a duration is known. Only then comes the seek, with the
    // fraction of 90500.7 cut off, followed by the pause that "playing": false asks for.
    EXPECT_EQ(player()->calls, (QStringList{"seek:90500", "pause"}));
    pip->_cycleRate();
    EXPECT_EQ(pip->rateText(), "0.5x");
    pip->_toggleMuted();
    EXPECT_EQ(player()->volume, 100);
}

TEST_F(WindowFixture, ARateOfZeroIsClampedAndAWrongTypeMakesNoPlayer) {
    PipVideo *pip = open({{"src", "/tmp/clip.mp4"}, {"rate", 0}});
    ASSERT_TRUE(pip && player());
    EXPECT_TRUE(player()->calls.contains("rate:0.5"));
    platform::MultiWindow::closeAllWindows();
    // The count is taken after the good window, because `last()` could still return that window's
    // player. An unchanged count proves that none of the bad arguments made one.
    const int made = engine.playersMade;
    // One wrong value in each case: a number for the address, text for the position, a number
    // where a bool is due, and an address on a foreign host. The view still comes up, only without
    // a player.
    for (const QJsonObject &args : {QJsonObject{{"src", 5}}, QJsonObject{{"src", "/tmp/c.mp4"}, {"pos", "10"}},
                                    QJsonObject{{"src", "/tmp/c.mp4"}, {"playing", 1}},
                                    QJsonObject{{"src", "https://elsewhere.example/v.mp4"}}}) {
        PipVideo *bad = open(args);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->player(), nullptr);
        platform::MultiWindow::closeAllWindows();
    }
    EXPECT_EQ(engine.playersMade, made);
}

TEST_F(WindowFixture, CloseReportsThePayloadOnceAndEndsTheWindow) {
    receive();
    PipVideo *pip = open({{"src", "/tmp/clip.mp4"}});
    player()->emitPlaying(true);
    player()->emitPosition(milliseconds(12345));
    pip->_leave("closed");
    // A second leave, even with another method, must not send anything: the first one has already
    // settled the report.
    pip->_leave("expand");
    ASSERT_TRUE(waitUntil([&] { return !platform::MultiWindow::windowWidget(id); }));
    EXPECT_EQ(received, QStringList{R"(closed {"pos":12345,"playing":true,"rate":1.0,"volume":1.0,"muted":false})"});
}

TEST_F(WindowFixture, WithoutAReceiverOneLineIsLoggedAndTheWindowStillCloses) {
    PipVideo *pip = open({{"src", "/tmp/clip.mp4"}});
    // Installed after the window is up, so the start's own messages still go to the usual handler.
    // `receive()` is deliberately not called in this test.
    PipLog log;
    pip->_leave("closed");
    ASSERT_TRUE(waitUntil([&] { return !platform::MultiWindow::windowWidget(id); }));
    EXPECT_EQ(log.lines().filter("[Pip] invoke closed failed: ").size(), 1);
}

TEST_F(WindowFixture, WindowCloseSendsNothingAndAStuckPlayerHoldsItOnlyUpToTheLimit) {
    receive();
    // Lowered before the window opens, so the test does not have to sit out the fixture's usual
    // 2000 ms.
    PipVideo::disposeLimit = milliseconds(150);
    PipVideo *pip = open({{"src", "/tmp/clip.mp4"}});
    player()->blockSignals(true);  // its end is never heard
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(platform::MultiWindow::invokeWindowMethod(id, "window_close"));
    EXPECT_TRUE(pip->closing());
    ASSERT_TRUE(waitUntil([&] { return !platform::MultiWindow::windowWidget(id); }));
    // The bound is a little under 150 to allow for a timer that fires slightly early. The upper
    // bound lies below the usual 2000 ms, so a wait that ignored the lowered limit would fail.
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_LT(clock.elapsed(), 1500);
    // Gives a late report time to arrive before the list is checked for being empty.
    pump(milliseconds(20));
    EXPECT_TRUE(received.isEmpty());
}

TEST(VideoPipWindowHandle, StartArgumentsCarryTheResumeAndTheSize) {
    const QString text = VideoPipWindow::startArguments(
        "/tmp/v.mp4", VideoResume{.position = seconds(90), .playing = false}, 1.5, 0.4, true, 1280, 720);
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    EXPECT_EQ(o.value("w").toString(), "pip");
    EXPECT_EQ(o.value("pos").toDouble(), 90000);
    // Mute is carried as volume 0, so the 0.4 passed along with it does not appear. This is the
    // counterpart of the window reading 0 as muted.
    EXPECT_EQ(o.value("volume").toDouble(), 0);
    EXPECT_EQ(o.value("vw").toDouble(), 1280);
}

}  // namespace

}  // namespace video_pip_window_test

// The main window of the host: plug-ins on the main and on every sub-window engine, the host's
// channels on the main engine only, the first-frame show, the exit codes and the order in which
// closing frees the channel objects and the engine.

#include "host/call_ring.h"
#include "host/engine_window.h"
#include "host/media_session_reader.h"
#include "platform/engine/engine.h"
#include "platform/multi_window/multi_window.h"
#include "support/ui_test.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace engine_window_test {

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

const QString kCallRing = QString::fromLatin1(host::CallRing::kChannel);
const QString kNowPlaying = QString::fromLatin1(host::MediaSessionReader::kChannel);

// The registration order that every engine must see.
const QStringList kPluginOrder = {
    "camera",       "connectivity", "file_drop",  "multi_window",  "emoji_picker", "push_core",
    "secure_store", "rtc_media",    "media_room", "notifications", "media_player", "media_player_video",
    "clipboard",    "recorder",     "screen",     "url_launcher",  "volume",       "window_manager",
};

// A window whose engine cannot be started.
class EngineLessWindow : public host::EngineWindow {
public:
    using EngineWindow::EngineWindow;

protected:
    std::unique_ptr<platform::ViewController> makeViewController(int, int, const platform::EngineProject &) override {
        return nullptr;
    }
};

class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        qputenv("HADREL_SOUND_OUTPUT", "null");
    }
    void TearDown() override {
        platform::MultiWindow::closeAllWindows();
        platform::MultiWindow::setWindowCreatedCallback({});
    }

    static platform::EngineProject project() {
        platform::EngineProject project;
        project.entryPoint = [](platform::Engine &) {};
        return project;
    }

    static QString failureCode(platform::Messenger &messenger, const QString &channel) {
        try {
            messenger.invoke(channel, QStringLiteral("once"), QStringLiteral("ring.mp3"));
        } catch (const platform::PlatformError &e) {
            return e.code;
        } catch (const platform::MissingPluginError &) {
            return QStringLiteral("missing plug-in");
        }
        return QStringLiteral("answered");
    }
};

TEST_F(HostWindow, EveryEngineGetsThePlugInsAndOnlyTheMainOneTheHostChannels) {
    host::EngineWindow window(project());
    ASSERT_TRUE(window.create(QStringLiteral("Hadrel Chat"), {10, 10}, {640, 360}));
    platform::Engine &main = *window.engine();
    // Hidden until the engine has drawn its first frame.
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_TRUE(waitUntil([&] { return window.window()->isVisible(); }));
    EXPECT_EQ(main.registeredPlugins(), kPluginOrder);
    EXPECT_EQ(failureCode(main.messenger(), kCallRing), QStringLiteral("answered"));
    EXPECT_EQ(failureCode(main.messenger(), kNowPlaying), QStringLiteral("not_implemented"));
    // A kind without a platform layer yet answers as a missing plug-in.
    EXPECT_EQ(failureCode(main.messenger(), QStringLiteral("camera")), QStringLiteral("missing plug-in"));

    const qint64 id = platform::MultiWindow::createWindow(main, QStringLiteral(R"({"w":"mini"})"));
    platform::Engine *sub = platform::MultiWindow::windowEngine(id);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->registeredPlugins(), kPluginOrder);
    EXPECT_EQ(failureCode(sub->messenger(), kCallRing), QStringLiteral("missing plug-in"));
    EXPECT_EQ(failureCode(sub->messenger(), kNowPlaying), QStringLiteral("missing plug-in"));
}

TEST_F(HostWindow, ClosingEndsTheLoopWithZeroAfterFreeingTheChannelsBeforeTheEngine) {
    host::EngineWindow window(project());
    QString title;
    QSize client;
    QStringList leftAtShutdown;
    // Runs inside the loop of runMainWindow: looks at the window once, then closes it as a user would.
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        QWidget *frame = window.window();
        if (!frame || !frame->isVisible()) return;
        watcher.stop();
        title = frame->windowTitle();
        client = frame->size();
        platform::Engine *engine = window.engine();
        QObject::connect(engine, &platform::Engine::shuttingDown, engine, [&leftAtShutdown, engine] {
            for (const QString &channel : {kCallRing, kNowPlaying}) {
                if (engine->messenger().hasHandler(channel)) leftAtShutdown << channel;
            }
        });
        frame->close();
    });
    watcher.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [] { QCoreApplication::exit(7); });
    deadline.start(10s);

    EXPECT_EQ(host::runMainWindow(window), 0);
    EXPECT_TRUE(deadline.isActive()) << "the window never closed";
    EXPECT_EQ(title, QStringLiteral("Hadrel Chat"));
    EXPECT_EQ(client, QSize(1280, 720));
    // The call ring and the reader are gone before the engine shuts down, and so is the engine after.
    EXPECT_TRUE(leftAtShutdown.isEmpty()) << leftAtShutdown.join(' ').toStdString();
    EXPECT_EQ(window.engine(), nullptr);
    EXPECT_EQ(window.callRing(), nullptr);
    EXPECT_EQ(window.mediaSessionReader(), nullptr);
}

TEST_F(HostWindow, AWindowWithoutAnEngineGivesExitCodeOneAndStartsNothing) {
    EngineLessWindow window(project());
    bool loopRan = false;
    QTimer::singleShot(0, qApp, [&loopRan] {
        loopRan = true;
        QCoreApplication::exit(3);
    });
    EXPECT_EQ(host::runMainWindow(window), 1);
    EXPECT_EQ(window.engine(), nullptr);
    EXPECT_EQ(window.callRing(), nullptr);
    EXPECT_EQ(window.mediaSessionReader(), nullptr);
    ASSERT_NE(window.window(), nullptr);
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FALSE(loopRan);
    testing_support::pump(10ms);  // lets the pending timer run here instead of in a later test
}

}  // namespace

}  // namespace engine_window_test

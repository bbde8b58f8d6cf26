// The freedesktop notifier on the session bus, against a stand-in server in a helper process:
// what a notification carries, the body escaped only for a markup-reading server, no server at
// all, and a stopped server that must hold up neither the set-up beyond its bound nor a show.

#include "platform/notifications/linux/freedesktop_notifier.h"
#include "services/notify_service.h"
#include "support/child_process.h"
#include "support/session_bus.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace freedesktop_notifier_test {

using namespace std::chrono_literals;

namespace {

// One stand-in server process.
class FakeServer {
public:
    // Blocks until the helper runs and its first line is "ready", which it prints only after it
    // owns the bus name. A notifier set up after that finds the server. On failure or timeout
    // started stays false, so tests must assert it first.
    explicit FakeServer(const QString &capabilities) {
        _process.setProgram(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("fake_notification_server")));
        _process.setArguments({capabilities});
        // Only the error channel is forwarded to the test's own output; standard output stays
        // readable for line().
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        started = _process.waitForStarted(10000) && line() == "ready";
    }
    // A test may end with the helper still stopped, so it is resumed before the kill. The wait
    // matters because the next server asks for the same bus name.
    ~FakeServer() {
        signal(SIGCONT);
        _process.kill();
        _process.waitForFinished(testing_support::kChildExitWaitMs);
    }
    // Without a running process processId() is 0, and kill(0, ...) would signal the test's whole
    // process group.
    void signal(int number) {
        if (_process.state() != QProcess::NotRunning) ::kill(static_cast<pid_t>(_process.processId()), number);
    }
    // One wake-up may bring only part of a line, so it waits until a full one is there. The ten
    // seconds apply to each wait, not to the whole call, and a timeout or an ended process gives
    // an empty result.
    QByteArray line() {
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(10000)) return {};
        }
        return _process.readLine().trimmed();
    }
    // An empty or broken line parses to an empty object, so the caller's field comparisons fail
    // instead of the test hanging.
    QJsonObject notification() { return QJsonDocument::fromJson(line()).object(); }

    bool started = false;

private:
    QProcess _process;
};

class FreedesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running.
        if (!testing_support::SharedBus::ready()) GTEST_SKIP() << "no session bus: dbus-daemon is missing";
    }
    static std::unique_ptr<NotifyService> service(std::chrono::milliseconds limit = 2000ms) {
        return std::make_unique<NotifyService>(std::make_unique<platform::FreedesktopNotifier>(limit));
    }
};

TEST_F(FreedesktopNotifierTest, NotifyCarriesTheAppTheTextsAndTheSoundWithoutActions) {
    struct Case {
        const char *capabilities;
        QString body;
    };
    // Both cases show the same text; only "body-markup" in the server's list decides whether the
    // body arrives escaped.
    const std::vector<Case> cases = {
        {"body,actions", "<img src=x> & more"},
        {"body,body-markup,actions", "&lt;img src=x&gt; &amp; more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capabilities);
        FakeServer server(c.capabilities);
        ASSERT_TRUE(server.started);
        auto notifications = service();
        QCoro::waitFor(notifications->setUp());
        ASSERT_TRUE(notifications->ready());
        notifications->show("<b>Мира</b>", "<img src=x> & more", {.chatId = "c1"});
        const QJsonObject shown = server.notification();
        EXPECT_EQ(shown["appName"].toString(), "Hadrel Chat");
        EXPECT_EQ(shown["summary"].toString(), "<b>Мира</b>");
        EXPECT_EQ(shown["body"].toString(), c.body);
        // Both servers offer "actions", yet the notification must carry none. The hints are
        // compared as a whole object, so an additional hint would fail the test too.
        EXPECT_EQ(shown["actions"].toArray(), QJsonArray());
        EXPECT_EQ(shown["hints"].toObject(), (QJsonObject{{"sound-name", "message-new-instant"}}));
    }
}

TEST_F(FreedesktopNotifierTest, WithoutAServerItIsNotReadyWithinTheBound) {
    auto notifications = service();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(notifications->setUp());
    EXPECT_FALSE(notifications->ready());
    EXPECT_LT(clock.elapsed(), 2000 + 3000);  // the bus answers at once; the margin is for a loaded machine
}

TEST_F(FreedesktopNotifierTest, AStoppedServerCostsTheSetUpItsBoundAndAShowNothing) {
    FakeServer server("body");
    ASSERT_TRUE(server.started);
    {
        // A stopped process keeps its connection and its bus name but answers nothing, so the
        // set-up has to run out its 300 ms rather than fail at once as it does without a server.
        server.signal(SIGSTOP);
        auto notifications = service(300ms);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(notifications->setUp());
        EXPECT_FALSE(notifications->ready());
        // The check is for 250 rather than 300 to leave slack for a timer that fires slightly
        // early.
        EXPECT_GE(clock.elapsed(), 250);
        server.signal(SIGCONT);
    }
    // A fresh service with the longer default limit is used, now that the resumed server can
    // answer.
    auto notifications = service();
    QCoro::waitFor(notifications->setUp());
    ASSERT_TRUE(notifications->ready());
    server.signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i) notifications->show("t", QString::number(i));
    EXPECT_LT(clock.elapsed(), 1000);  // twenty sends never wait for the server
    server.signal(SIGCONT);
    // The sends waited while the server was stopped and are handled in order once it resumes, so
    // the first line printed belongs to the first show. The set-up calls add no lines, since the
    // helper prints only for Notify.
    EXPECT_EQ(server.notification()["body"].toString(), "0");
}

}  // namespace

}  // namespace freedesktop_notifier_test

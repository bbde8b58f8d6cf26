// The call diagnostics log on disk (opening, the start line, rotation, a failed open, the media
// client's records) and the network probe against loopback stand-ins of the media server.

#include "build_info.h"
#include "platform/files/app_folders.h"
#include "services/call_diag_log.h"
#include "services/call_log_text.h"
#include "services/call_probe.h"
#include "support/probe_servers.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace call_diag_log_test {

namespace {

class CallDiagLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform::AppFolders::setApplicationSupportDirOverride(dir.path());
        CallDiagLog::resetForTests();
        CallDiagLog::setMediaLogSource(nullptr);
    }
    void TearDown() override {
        CallDiagLog::resetForTests();
        callProbeTargets() = CallProbeTargets{};
        platform::AppFolders::setApplicationSupportDirOverride({});
    }
    QString logPath() const { return QDir(dir.path()).filePath(QStringLiteral("calls.log")); }
    QStringList lines() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    static void write(const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

TEST_F(CallDiagLogTest, LinesBeforeTheOpeningAreLostAndAFreshLogStartsWithItsStartLine) {
    CallDiagLog::i(QStringLiteral("call"), QStringLiteral("too early"));
    EXPECT_FALSE(QFile::exists(logPath()));
    QCoro::waitFor(CallDiagLog::init());
    QCoro::waitFor(CallDiagLog::init());  // the second finds it open and writes nothing more
    CallDiagLog::i(QStringLiteral("call"), QStringLiteral("joined ?access_token=abc"));
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 2);
    const QString start =
        QStringLiteral(" [app] — started: Hadrel ") + QString::fromLatin1(buildinfo::version()) + QStringLiteral(", ");
    EXPECT_TRUE(written[0].contains(start)) << written[0].toStdString();
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(" cores"))) << written[0].toStdString();
    EXPECT_TRUE(written[1].endsWith(QStringLiteral(" [call] joined ?access_token=<token>")));
    // The path stays known however often it is asked for.
    EXPECT_EQ(QCoro::waitFor(CallDiagLog::path()), std::optional<QString>(logPath()));
    EXPECT_EQ(QCoro::waitFor(CallDiagLog::path()), std::optional<QString>(logPath()));
}

TEST_F(CallDiagLogTest, OnlyALogAboveOneMebibyteIsRotatedAndReplacesThePreviousGeneration) {
    for (const qint64 size : {qint64(1048576), qint64(1048577)}) {
        SCOPED_TRACE(size);
        CallDiagLog::resetForTests();
        QFile::remove(logPath());
        write(logPath(), QByteArray(size, 'x'));
        write(logPath() + QStringLiteral(".1"), "older generation");
        QCoro::waitFor(CallDiagLog::init());
        QFile previous(logPath() + QStringLiteral(".1"));
        ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
        const QByteArray kept = previous.readAll();
        if (size > 1048576) {
            EXPECT_EQ(kept, QByteArray(size, 'x'));
            ASSERT_EQ(lines().size(), 1);
            EXPECT_TRUE(lines()[0].contains(QStringLiteral("[app] — started: ")));
        } else {
            EXPECT_EQ(kept, QByteArray("older generation"));
            EXPECT_GT(QFileInfo(logPath()).size(), size);
        }
        // Rotation happens in the first opening only.
        QCoro::waitFor(CallDiagLog::init());
        EXPECT_LT(QFileInfo(logPath()).size(), size + 1000);
    }
}

TEST_F(CallDiagLogTest, AFailedOpenLeavesTheLogClosedWithoutThrowing) {
    // A file where the folder should be: the folder cannot be made.
    const QString blocked = QDir(dir.path()).filePath(QStringLiteral("blocked"));
    write(blocked, "not a folder");
    platform::AppFolders::setApplicationSupportDirOverride(QDir(blocked).filePath(QStringLiteral("support")));
    QCoro::waitFor(CallDiagLog::init());
    EXPECT_NO_THROW(CallDiagLog::i(QStringLiteral("call"), QStringLiteral("lost")));
    EXPECT_EQ(QCoro::waitFor(CallDiagLog::path()), std::nullopt);
    QCoro::waitFor(CallDiagLog::openFolder());  // nothing to show, nothing thrown
}

TEST_F(CallDiagLogTest, TheMediaClientsRecordsArriveTaggedLk) {
    CallDiagLog::MediaLogSink sink;
    CallDiagLog::setMediaLogSource([&sink](CallDiagLog::MediaLogSink given) { sink = std::move(given); });
    EXPECT_FALSE(sink) << "attached before the log is open";
    QCoro::waitFor(CallDiagLog::init());
    ASSERT_TRUE(sink);
    sink({QStringLiteral("FINE"), QStringLiteral("room"), QStringLiteral("token=abc joined"), {}});
    sink({QStringLiteral("WARNING"), QStringLiteral("engine"), QStringLiteral("ice"), QStringLiteral("timeout")});
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 3);
    EXPECT_TRUE(written[0].contains(QStringLiteral(" [app] — started: ")));
    EXPECT_TRUE(written[1].endsWith(QStringLiteral(" [lk] FINE room: token=<token> joined")));
    EXPECT_TRUE(written[2].endsWith(QStringLiteral(" [lk] WARNING engine: ice | timeout")));
    CallDiagLog::setMediaLogSource(nullptr);
}

// A STUN success reply with the mapped address 203.0.113.7:54321.
QByteArray stunSuccess() {
    QByteArray reply = QByteArray::fromHex("0101000c2112a442") + QByteArray(12, '\0');
    return reply + QByteArray::fromHex("002000080001f523ea12d545");
}

class CallProbeTest : public CallDiagLogTest {
protected:
    void SetUp() override {
        CallDiagLogTest::SetUp();
        servers.reply = [](const QByteArray &) { return stunSuccess(); };
        callProbeTargets() = servers.targets();
    }
    QString probe(const QString &address, const QString &token = {}) {
        return QCoro::waitFor(CallDiagLog::probe(address, QStringLiteral("settings"), token));
    }
    QString logText() const { return lines().join(QLatin1Char('\n')); }
    bool logged(const QString &text) const { return logText().contains(text); }

    testing_support::ProbeServers servers;
};

TEST_F(CallProbeTest, WithoutATokenEveryStepRunsAndTheSummaryEndsWithHttpsAndTls) {
    const QString summary = probe(QStringLiteral("ws://127.0.0.1"));
    const QString tcp = QString::number(servers.tcp.serverPort());
    const QString closed = QString::number(servers.closedPort);
    const QString udp = QString::number(servers.udp.localPort());
    EXPECT_TRUE(summary.startsWith(QStringLiteral("adapters: "))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral(", DNS ok, TCP ") + tcp + QStringLiteral(" ok, TCP ") + closed +
                                 QStringLiteral(" FAILED, UDP ") + udp + QStringLiteral(" ok, ")))
        << summary.toStdString();
    EXPECT_TRUE(summary.endsWith(QStringLiteral(", HTTPS 204, TLS issuer localhost"))) << summary.toStdString();
    EXPECT_FALSE(summary.contains(QStringLiteral("WS")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] — network check (settings) for 127.0.0.1")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] udp ") + udp +
                       QStringLiteral(" answer success, seen as 203.0.113.7:54321 in ")));
    EXPECT_TRUE(logged(QStringLiteral(" (media, a bare request is not answered by design) NO ANSWER in 3 s")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] tcp ") + closed + QStringLiteral(" FAILED: ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] tls: subject /CN=localhost | issuer /CN=localhost | valid ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] proxy env: ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] windows proxy: unreadable (")));
    EXPECT_TRUE(lines().constLast().endsWith(QStringLiteral("[probe] — done: ") + summary));
    EXPECT_EQ(servers.wsClients, 0);
}

TEST_F(CallProbeTest, WithATokenBothSignallingVariantsRunInOrderAndTheTokenNeverReachesTheFile) {
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJl");
    const QString summary = probe(QStringLiteral("wss://127.0.0.1"), token);
    const QStringList entries = summary.split(QStringLiteral(", "));
    ASSERT_GE(entries.size(), 2);
    EXPECT_TRUE(entries[entries.size() - 2].startsWith(QStringLiteral("WS default: first frame at ")))
        << summary.toStdString();
    EXPECT_TRUE(entries.last().startsWith(QStringLiteral("WS no-compression: first frame at ")))
        << summary.toStdString();
    EXPECT_EQ(servers.wsClients, 2);
    EXPECT_TRUE(logged(QStringLiteral("[probe] ws[default] frame #1: 5 bytes at ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] ws[default] frame #2: 7 bytes at ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] ws[no-compression] summary: 2 frames, 12 bytes, first at ")));
    EXPECT_FALSE(logText().contains(token));

    // A signalling server that is not there fails both variants, and the file still holds no token.
    CallProbeTargets targets = servers.targets();
    targets.wsPort = servers.closedPort;
    callProbeTargets() = targets;
    const QString plain = QStringLiteral("plain-secret-value");
    const QString failed = probe(QStringLiteral("wss://127.0.0.1"), plain);
    EXPECT_TRUE(failed.endsWith(QStringLiteral("WS default FAILED, WS no-compression FAILED"))) << failed.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("[probe] ws[default] FAILED: ")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] ws[default] summary: 0 frames, 0 bytes, first at - ms")));
    EXPECT_FALSE(logText().contains(plain));
}

TEST_F(CallProbeTest, AResponderThatAnswersGarbageIsReportedAsNotStun) {
    servers.reply = [](const QByteArray &) { return QByteArray("garbage!"); };
    const QString summary = probe(QStringLiteral("wss://127.0.0.1"));
    const QString udp = QString::number(servers.udp.localPort());
    EXPECT_TRUE(logged(QStringLiteral("[probe] udp ") + udp + QStringLiteral(" answer 8 bytes (not STUN) in ")));
    EXPECT_TRUE(summary.contains(QStringLiteral("UDP ") + udp + QStringLiteral(" ok")));
}

TEST_F(CallProbeTest, AnAddressWithoutAHostEndsAtOnce) {
    for (const QString &address : {QString(), QStringLiteral("no host here"), QStringLiteral("wss://")}) {
        EXPECT_EQ(probe(address), QStringLiteral("no call server address"));
        EXPECT_TRUE(lines().constLast().endsWith(QStringLiteral("[probe] — network check (settings) for ") + address));
    }
    EXPECT_FALSE(logged(QStringLiteral("— done:")));
}

QCoro::Task<QHostInfo> failingResolve(QString host) {
    QHostInfo info;
    info.setHostName(host);
    info.setError(QHostInfo::HostNotFound);
    info.setErrorString(QStringLiteral("no such host"));
    co_return info;
}

TEST_F(CallProbeTest, AFailedResolutionIsTriedAgainByEachStunCheck) {
    CallProbeTargets targets = servers.targets();
    static int resolutions = 0;
    resolutions = 0;
    targets.resolve = [](QString host) {
        ++resolutions;
        return failingResolve(host);
    };
    targets.tcpLimit = targets.httpsConnectLimit = targets.tlsLimit = std::chrono::milliseconds(500);
    callProbeTargets() = targets;
    const QString summary = probe(QStringLiteral("wss://media.invalid"));
    EXPECT_TRUE(summary.contains(QStringLiteral(", DNS FAILED, "))) << summary.toStdString();
    EXPECT_TRUE(
        summary.contains(QStringLiteral("UDP ") + QString::number(targets.stunPort) + QStringLiteral(" NO ANSWER")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] dns FAILED: no such host")));
    EXPECT_TRUE(logged(QStringLiteral("[probe] udp ") + QString::number(targets.stunPort) +
                       QStringLiteral(" FAILED: no such host")));
    EXPECT_EQ(resolutions, 3);
}

TEST_F(CallProbeTest, ProbeOnceRunsOnePerProcess) {
    QCoro::waitFor(CallDiagLog::probeOnce(QStringLiteral("wss://"), {}));
    QCoro::waitFor(CallDiagLog::probeOnce(QStringLiteral("wss://"), {}));
    const QStringList written = lines();
    EXPECT_EQ(written.filter(QStringLiteral("— network check (connect failed) for wss://")).size(), 1);
}

}  // namespace

}  // namespace call_diag_log_test

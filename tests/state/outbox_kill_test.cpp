// Kills a child that queues texts through the outbox against this process's fake server, at
// random moments, and restarts it (load, flush) again and again. Every text whose key the child
// reported after its store write must end up on the server exactly once under that key, in the
// order queued per chat, and no text may reach the server under two keys.
// The kills run as four chains of fifty, each on an outbox and server of its own and with draws
// of its own, so that CTest runs the chains side by side instead of one long test.

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "platform/preferences/preferences_store.h"
#include "services/outbox_store.h"
#include "support/test_seed.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <random>
#include <set>

namespace outbox_kill_test {

namespace {

constexpr int kChains = 4;
constexpr int kRuns = 50;  // per chain
constexpr int kLongestWaitMs = 150;

// The chat service as the test scripts it: idempotent by client message id, with sends that
// fail before their commit and answers lost after it, and some delay, so that kills land both
// between and during sends.
struct KillServer {
    struct Record {
        std::string key;
        std::string text;
    };
    std::mutex mutex;
    std::mt19937 random;                               // seeded by the test
    std::map<std::string, std::vector<Record>> chats;  // chat id -> records in commit order
    std::map<std::string, std::string> textOf;         // key -> text as first committed
    std::map<std::string, std::set<std::string>> keysOfText;
    int requests = 0;

    fakes::FakeReply handle(const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SendRequest>();
        std::lock_guard lock(mutex);
        ++requests;
        const std::chrono::milliseconds delay(std::uniform_int_distribution<int>(0, 4)(random));
        const double roll = std::uniform_real_distribution<double>(0, 1)(random);
        if (roll < 0.1) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "dropped", delay);
        if (!textOf.count(request.client_msg_id())) {
            textOf[request.client_msg_id()] = request.text();
            keysOfText[request.text()].insert(request.client_msg_id());
            chats[request.chat_id()].push_back({request.client_msg_id(), request.text()});
        }
        if (roll < 0.2) return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "answer lost", delay);
        tolvar::Message m;
        m.set_id("s-" + request.client_msg_id());
        m.set_text(request.text());
        m.set_out(true);
        m.set_sender_id("u1");
        m.set_time_unix(1'750'000'000);
        return fakes::FakeReply::of(m, delay);
    }
};

struct Queued {
    std::string key;
    std::string chat;
    std::string text;
};

/// Reads the complete lines of `out` into `queued`, keeping a trailing partial line.
void takeLines(QByteArray &out, std::vector<Queued> &queued, bool &ready) {
    qsizetype end;
    while ((end = out.indexOf('\n')) >= 0) {
        const QByteArray line = out.left(end);
        out.remove(0, end + 1);
        if (line == "ready") ready = true;
        if (!line.startsWith("queued ")) continue;
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 4)
            queued.push_back({parts[1].toStdString(), parts[2].toStdString(), parts[3].toStdString()});
    }
}

}  // namespace

class OutboxKill : public testing::TestWithParam<int> {};

TEST_P(OutboxKill, EveryReportedTextIsStoredOnceUnderItsKeyAcrossKills) {
    QTemporaryDir dir;
    {
        QFile cert(dir.filePath("root.pem"));
        ASSERT_TRUE(cert.open(QIODevice::WriteOnly));
        cert.write(QByteArray::fromStdString(fakes::sharedTestCertificate().certificatePem));
    }
    fakes::FakeBackend backend;
    tolvar::AuthResponse me;
    me.set_token("tok");
    me.mutable_user()->set_id("u1");
    me.mutable_user()->set_name("Demo User");
    backend.reply("/tolvar.AuthService/Me", me);
    // The failure names the chain (the test's own name) and the seed it shares with the others.
    const quint32 seed = testing_support::testSeed(20261216);
    SCOPED_TRACE(testing_support::seedTrace(seed));
    std::seed_seq chainSeed{seed, static_cast<quint32>(GetParam())};
    KillServer server;
    server.random.seed(chainSeed);
    backend.on("/tolvar.ChatService/SendMessage",
               [&server](const fakes::FakeCall &call) { return server.handle(call); });
    backend.onUnscripted([](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::ChatList()); });

    const QString address = QString::fromStdString(backend.address());
    std::vector<Queued> queued;
    QRandomGenerator random(chainSeed);
    QElapsedTimer clock;
    clock.start();
    int killedDuringStart = 0;
    size_t promised = 0;  // the texts the runs were let queue before their kill could come
    const auto start = [&](QProcess &child, const QString &tag, const char *mode) {
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The failed sends are the point of the run; their warnings would bury anything else.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("hadrel.net.rpc=false"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(HADREL_OUTBOX_KILL_CHILD), {dir.path(), address, tag, QString::fromLatin1(mode)});
        return child.waitForStarted(5000);
    };

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        QProcess child;
        ASSERT_TRUE(start(child, QStringLiteral("r%1").arg(run), "send"));
        QByteArray out;
        bool ready = false;
        // One run in ten is killed while it starts (reading the outbox, signing in, flushing).
        // The others are let queue a few texts first, so that the runs reach the sends however
        // fast the machine is; the kill then lands at a random moment after those.
        const bool early = random.bounded(10) == 0;
        const size_t first = early ? 0 : random.bounded(4);
        const qint64 waitMs = early ? random.bounded(30) : random.bounded(kLongestWaitMs);
        const size_t before = queued.size();
        const auto started = [&] { return ready && queued.size() >= before + first; };
        QElapsedTimer lived;
        lived.start();
        while (!early && !started() && lived.elapsed() < 20'000) {
            child.waitForReadyRead(50);
            out += child.readAllStandardOutput();
            takeLines(out, queued, ready);
            ASSERT_NE(child.state(), QProcess::NotRunning) << "the child ended: " << child.exitCode();
        }
        ASSERT_TRUE(early || started()) << "the child never became ready or queued its first texts";
        promised += first;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < waitMs) {
            child.waitForReadyRead(1);
            out += child.readAllStandardOutput();
        }
        if (!ready) ++killedDuringStart;
        child.kill();
        ASSERT_TRUE(child.waitForFinished(5000));
        out += child.readAllStandardOutput();
        takeLines(out, queued, ready);
        // A full queue drops its oldest text by design, so the runs must keep the stored queue,
        // which both of the child's windows fill, well below its capacity.
        platform::PreferencesStore prefs(dir.filePath("prefs.json"));
        const qsizetype storedNow = OutboxStore(prefs).load(QStringLiteral("u1")).size();
        ASSERT_LT(storedNow, kOutboxCapacity / 2) << "the stored queue nears its capacity";
    }

    QProcess last;
    ASSERT_TRUE(start(last, QStringLiteral("drain"), "drain"));
    ASSERT_TRUE(last.waitForFinished(60'000)) << "the last run never emptied the outbox";
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_TRUE(last.readAllStandardOutput().contains("drained"));

    std::lock_guard lock(server.mutex);
    ASSERT_GT(promised, 0u);
    ASSERT_GE(queued.size(), promised) << "the runs queued texts";
    std::map<std::string, std::vector<std::string>> reportedOrder;  // chat -> keys in queue order
    for (const Queued &q : queued) {
        const auto stored = server.textOf.find(q.key);
        ASSERT_NE(stored, server.textOf.end())
            << "a reported text never reached the server: " << q.text << " (key " << q.key << ")";
        EXPECT_EQ(stored->second, q.text);
        reportedOrder[q.chat].push_back(q.key);
    }
    for (const auto &[text, keys] : server.keysOfText) EXPECT_EQ(keys.size(), 1u) << "under two keys: " << text;
    for (const auto &[chat, keys] : reportedOrder) {
        std::vector<std::string> serverOrder;
        const std::set<std::string> reported(keys.begin(), keys.end());
        for (const auto &record : server.chats[chat])
            if (reported.count(record.key)) serverOrder.push_back(record.key);
        EXPECT_EQ(serverOrder, keys) << "the order queued in " << chat;
    }
    std::printf("[ kill     ] %d kills (%d while starting) in %lld ms; %zu texts reported, %zu stored, %d requests\n",
                kRuns, killedDuringStart, static_cast<long long>(clock.elapsed()), queued.size(), server.textOf.size(),
                server.requests);
}

INSTANTIATE_TEST_SUITE_P(Chains, OutboxKill, testing::Range(0, kChains));

}  // namespace outbox_kill_test

// A durable enqueue: queueOutboxSend of a signed-in window without a facade, which returns once
// its store write is on disk (the account's outbox file rewritten through a synced temporary file).
//
//   OutboxEnqueue/Durable        against, in the same iteration, a raw write + fsync + rename of
//                                the very bytes that enqueue left in the file; counter "ratio"
//   OutboxEnqueue/Pending/1      one entry already waiting in the store
//   OutboxEnqueue/Pending/1000   a full queue of 200 plus 800 entries of four other accounts;
//                                counter "ratio" is its time over that of Pending/1, same run

#include "fakes/fake_backend.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/outbox_store.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"

#include "auth.pb.h"
#include "tests/support/app_state_test_access.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace outbox_enqueue_bench {

namespace {

using Clock = std::chrono::steady_clock;

QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

const QString kText = QStringLiteral("Договорились, встречаемся в шесть у входа — я возьму билеты.");

OutboxEntry storedEntry(int i, const QString &chatId) {
    return OutboxEntry{.clientMsgId = newClientMsgId(),
                       .chatId = chatId,
                       .text = kText,
                       .queuedAtMs = QDateTime::currentMSecsSinceEpoch() - i};
}

/// A window signed in as "u1" against a fake backend, with its preferences in a folder of its own.
class Window {
public:
    Window()
        : _prefs(_dir.filePath(QStringLiteral("prefs.json"))) {
        tolvar::AuthResponse me;
        me.mutable_user()->set_id("u1");
        me.mutable_user()->set_name("Demo");
        _backend.reply("/tolvar.AuthService/Me", me);
        state = std::make_unique<AppState>(
            AppStateEnv{.preferences = &_prefs, .secureStore = &_secure, .supportDir = _dir.path()});
        const auto tokens = [this] {
            return AuthTokenStore(SecretStore(_secure, _prefs, QStringLiteral("tolvar_token"), noWait));
        };
        AppStateTestAccess::setAuth(
            *state, AuthControllerEnv{.channel = _backend.channel(), .tokenStore = tokens(), .preferences = &_prefs});
        QCoro::waitFor(tokens().save(QStringLiteral("tok")));
        QCoro::waitFor(state->auth().restore());
        QCoro::waitFor(state->_loadOutbox());
    }
    ~Window() {
        state->dispose();
        state.reset();
    }

    /// Stores `count` entries for `userId`.
    void seed(const QString &userId, int count) {
        QList<OutboxEntry> entries;
        for (int i = 0; i < count; ++i) entries.append(storedEntry(i, QStringLiteral("g%1").arg(i % 20)));
        OutboxStore(_prefs).save(userId, entries);
        if (userId == QLatin1String("u1")) state->outboxState.outbox = entries;
    }

    /// Queues one text as the composer does; answers once its write is on disk.
    void enqueue() {
        QList<Message> &timeline = state->msgs[QStringLiteral("g1")];
        Message bubble;
        bubble.out = true;
        bubble.text = kText;
        timeline.append(bubble);
        state->queueOutboxSend(timeline.last(), QStringLiteral("g1"), kText);
    }

    /// The file the enqueue writes: the account's outbox.
    QString file() const {
        return _dir.filePath(QStringLiteral("outbox/") + QString::fromLatin1(QByteArrayLiteral("u1").toHex()) +
                             QStringLiteral(".json"));
    }
    QString folder() const { return _dir.path(); }
    std::unique_ptr<AppState> state;

private:
    QTemporaryDir _dir;
    fakes::FakeBackend _backend;
    platform::PreferencesStore _prefs;
    platform::MemorySecureStore _secure;
};

/// Writes `bytes` to a temporary file beside `target`, syncs it and renames it over `target`.
bool rawDurableWrite(const QByteArray &path, const QByteArray &target, const QByteArray &bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return written && synced && ::rename(path.constData(), target.constData()) == 0;
}

void OutboxEnqueueDurable(benchmark::State &bench) {
    Window window;
    window.seed(QStringLiteral("u1"), 1);
    const QList<OutboxEntry> start = window.state->outboxState.outbox;
    const QByteArray temporary = QFile::encodeName(window.folder() + QStringLiteral("/raw.tmp"));
    const QByteArray target = QFile::encodeName(window.folder() + QStringLiteral("/raw.json"));
    double enqueueSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : bench) {
        window.state->outboxState.outbox = start;
        window.state->msgs.clear();
        const auto t0 = Clock::now();
        window.enqueue();
        const auto t1 = Clock::now();
        QFile written(window.file());
        const QByteArray bytes = written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
        const auto t2 = Clock::now();
        if (!rawDurableWrite(temporary, target, bytes)) bench.SkipWithError("the raw write failed");
        const auto t3 = Clock::now();
        const double enqueue = std::chrono::duration<double>(t1 - t0).count();
        enqueueSeconds += enqueue;
        rawSeconds += std::chrono::duration<double>(t3 - t2).count();
        bench.SetIterationTime(enqueue);
    }
    bench.counters["ratio"] = enqueueSeconds / rawSeconds;
    bench.counters["raw_us"] = rawSeconds * 1e6 / double(bench.iterations());
}

// The time of one enqueue with each pending load, so that Pending/1000 can report its ratio
// over Pending/1 of the same run.
double pendingOneSeconds = 0;

void OutboxEnqueuePending(benchmark::State &bench) {
    const int pending = static_cast<int>(bench.range(0));
    Window window;
    if (pending == 1) {
        window.seed(QStringLiteral("u1"), 1);
    } else {
        window.seed(QStringLiteral("u1"), static_cast<int>(kOutboxCapacity));
        for (int other = 0; other < 4; ++other)
            window.seed(QStringLiteral("other%1").arg(other), (pending - kOutboxCapacity) / 4);
    }
    const QList<OutboxEntry> start = window.state->outboxState.outbox;
    double seconds = 0;
    for (auto _ : bench) {
        window.state->outboxState.outbox = start;
        window.state->msgs.clear();
        const auto t0 = Clock::now();
        window.enqueue();
        const double one = std::chrono::duration<double>(Clock::now() - t0).count();
        seconds += one;
        bench.SetIterationTime(one);
    }
    const double perEnqueue = seconds / double(bench.iterations());
    if (pending == 1) pendingOneSeconds = perEnqueue;
    else if (pendingOneSeconds > 0) bench.counters["ratio"] = perEnqueue / pendingOneSeconds;
}

BENCHMARK(OutboxEnqueueDurable)->Name("OutboxEnqueue/Durable")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(OutboxEnqueuePending)
    ->Name("OutboxEnqueue/Pending")
    ->Arg(1)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace outbox_enqueue_bench

// The RPC bridge against the fake backend over a real TLS socket: unary replies, failures,
// deadlines, metadata and interceptors, and the server stream's order, end, break and cancel;
// every result arrives on the UI thread.

#include "fakes/fake_backend.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"
#include "services/rpc_shutdown.h"
#include "support/ui_test.h"

#include "auth.grpc.pb.h"
#include "chat.grpc.pb.h"

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace rpc_bridge_test {

namespace {

using namespace std::chrono_literals;
using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

// Full gRPC path, "/package.Service/Method". The backend's scripts and recorded calls are
// addressed by it, while the client takes the bare "SendMessage", so both spellings must name the
// same method.
constexpr const char *kSendMessage = "/tolvar.ChatService/SendMessage";

// Compares against the thread the application object lives in. It dereferences instance(), so a
// QCoreApplication must exist.
bool onUiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// What one send came to. After sendMessage has run, exactly one of reply and error is set: the
// reply if the co_await returned, the error if it threw RpcError.
struct UnaryOutcome {
    std::optional<tolvar::Message> reply;
    std::optional<RpcError> error;
    bool resumedOnUiThread = false;
};

// The client outlives every call of these tests, so a pointer to it is safe here.
QCoro::Task<UnaryOutcome> sendMessage(ChatServiceClient *client, tolvar::SendRequest request, RpcCallOptions options) {
    UnaryOutcome outcome;
    try {
        // The request and options are by-value parameters, so they live in the coroutine's frame
        // and are still there to move from, whatever the caller did with its own copies.
        outcome.reply =
            co_await client->unary(&ChatAsync::SendMessage, "SendMessage", std::move(request), std::move(options));
    } catch (const RpcError &error) {
        outcome.error = error;
    }
    // Has to come after the co_await, and outside the try, so that it samples the thread of the
    // resumption for replies and failures alike.
    outcome.resumedOnUiThread = onUiThread();
    co_return outcome;
}

// Runs one send to its end. QCoro::waitFor spins a nested event loop, so results posted to the UI
// thread are still delivered while the test blocks here.
UnaryOutcome runSend(ChatServiceClient &client, RpcCallOptions options = {}) {
    tolvar::SendRequest request;
    request.set_chat_id("c1");
    request.set_text("hello");
    return QCoro::waitFor(sendMessage(&client, std::move(request), std::move(options)));
}

tolvar::Message messageWithId(const std::string &id) {
    tolvar::Message message;
    message.set_id(id);
    return message;
}

// Records what it sees; adds a header naming itself to the "x-order" chain.
class RecordingInterceptor : public RpcInterceptor {
public:
    // The journal is borrowed: it must outlive the interceptor and the finish handlers of its
    // calls.
    RecordingInterceptor(QByteArray name, std::vector<std::string> *journal)
        : _name(std::move(name)),
          _journal(journal) {}

    void interceptUnary(RpcInvocation &call) override { _intercept(call, "unary"); }
    void interceptStreaming(RpcInvocation &call) override { _intercept(call, "stream"); }

private:
    void _intercept(RpcInvocation &call, const char *kind) {
        _journal->push_back(_name.toStdString() + " starts " + kind + " " + call.path());
        // With "outer" before "inner", the first finds no header and sets "outer"; the second
        // reads that and sets "outer,inner". The server thus sees the order in which the
        // interceptors ran.
        const QByteArray chain = call.options().header("x-order").value_or(QByteArray());
        call.options().setHeader("x-order", chain.isEmpty() ? _name : chain + "," + _name);
        // Captures copies of the name and the journal pointer instead of this, so the handler does
        // not need the interceptor to be alive when the call ends. An empty error means the call
        // ended with OK.
        call.onFinished([name = _name, journal = _journal](const std::optional<RpcError> &error) {
            journal->push_back(name.toStdString() + " hears " +
                               (error ? rpcCodeName(error->code).toStdString() : "OK"));
        });
    }

    QByteArray _name;
    std::vector<std::string> *_journal;
};

// What the held callback of the last-reference test waits on; lives as long as the process, since
// gRPC's thread may still be leaving the hook when the test ends.
struct HoldProbe {
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by the mutex, and the condition the waiter checks. A notify that comes before the
    // wait is therefore not lost.
    bool callerDone = false;
    // Set after goneOnUiThread, so whoever sees this as true may read the other flag as final.
    std::atomic<bool> channelGone = false;
    std::atomic<bool> goneOnUiThread = false;
    // The probe is static and keeps its values between runs in one process, for instance under
    // --gtest_repeat, so a test must clear it before use.
    void reset() {
        std::lock_guard lock(mutex);
        callerDone = false;
        channelGone = false;
        goneOnUiThread = false;
    }
};

HoldProbe &holdProbe() {
    static HoldProbe probe;
    return probe;
}

// Blocks the calling thread until callerDone is set, but for five seconds at most, so a test that
// stops early does not hold gRPC's thread for good. It takes no argument, hence the shared probe.
void holdUntilTheCallerIsDone() {
    HoldProbe &probe = holdProbe();
    std::unique_lock lock(probe.mutex);
    probe.released.wait_for(lock, 5s, [&] { return probe.callerDone; });
}

// GoogleTest builds a new fixture for each test, so scripts and recorded calls do not leak from
// one test into the next.
class RpcBridgeTest : public ::testing::Test {
protected:
    /// Starts a send that the server answers only after six seconds, once the server has it.
    QCoro::Task<UnaryOutcome> startLateSend() {
        // The reply is scripted before the send, so the server has its answer ready however early
        // the request arrives.
        backend.reply(kSendMessage, messageWithId("late"), 6000ms);
        tolvar::SendRequest request;
        request.set_chat_id("c1");
        // A QCoro task starts running at once, up to its first suspension, so the request is under
        // way before anyone awaits the task.
        QCoro::Task<UnaryOutcome> task = sendMessage(&client, request, {});
        // Makes the test go on with a call the server already holds; a cancel that follows then
        // hits a call in flight, not one still being sent.
        EXPECT_TRUE(backend.waitForCalls(1));
        return task;
    }

    // Declared before the client, which is built from its channel. Members are destroyed in
    // reverse, so the client goes first.
    fakes::FakeBackend backend;
    ChatServiceClient client{backend.channel()};
};

TEST_F(RpcBridgeTest, UnaryReplyResumesOnTheUiThread) {
    backend.reply(kSendMessage, messageWithId("m1"));

    const UnaryOutcome outcome = runSend(client);

    ASSERT_TRUE(outcome.reply) << (outcome.error ? outcome.error->what() : "");
    EXPECT_EQ(outcome.reply->id(), "m1");
    EXPECT_TRUE(outcome.resumedOnUiThread);
    const std::vector<fakes::FakeCall> calls = backend.calls(kSendMessage);
    // Must stop the test on a mismatch, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    const auto sent = calls[0].requestAs<tolvar::SendRequest>();
    EXPECT_EQ(sent.chat_id(), "c1");
    EXPECT_EQ(sent.text(), "hello");
}

TEST_F(RpcBridgeTest, ACallsLastReferenceIsLetGoOnTheUiThread) {
    // A call holds its channel. Let go on the thread that runs gRPC's callbacks, the channel's
    // last reference would shut that thread's completion queue down under it. Here the caller is
    // done and has dropped the client while gRPC still holds the completed call's callback.
    backend.reply(kSendMessage, messageWithId("m1"));
    HoldProbe &probe = holdProbe();
    probe.reset();
    // The client's handle to the channel records where its last reference went; the channel
    // itself lives on here, so that its end (which joins gRPC's threads) never waits on the hook.
    const std::shared_ptr<grpc::Channel> real = backend.channel();
    // A second, separate reference count over the same channel. Its deleter frees nothing and just
    // records the thread; `real` keeps the object alive.
    std::shared_ptr<grpc::Channel> watched(real.get(), [](grpc::Channel *) {
        holdProbe().goneOnUiThread = onUiThread();
        holdProbe().channelGone = true;
    });
    auto own = std::make_unique<ChatServiceClient>(std::move(watched));
    rpc::detail::afterUnaryPostedHook = &holdUntilTheCallerIsDone;
    // Clears the hook on every way out of the test, including the early return a failed ASSERT
    // makes.
    struct HookReset {
        ~HookReset() { rpc::detail::afterUnaryPostedHook = nullptr; }
    } hookReset;

    const UnaryOutcome outcome = runSend(*own);
    ASSERT_TRUE(outcome.reply);
    // The client goes before callerDone is set. While the hook holds gRPC's thread, the finished
    // call is what still refers to the watched channel, which is the case under test.
    own.reset();
    {
        // The flag changes under the mutex, so the waiter cannot miss it between checking the
        // condition and falling asleep.
        std::lock_guard lock(probe.mutex);
        probe.callerDone = true;
    }
    probe.released.notify_all();
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.channelGone.load(); }));
    EXPECT_TRUE(probe.goneOnUiThread);
}

TEST(RpcPost, WithoutAnApplicationTheFunctorIsKeptNeitherRunNorDestroyed) {
    // As the program ends, gRPC may finish a call after the application has gone: the functor
    // that carries the call's last reference must not be destroyed on gRPC's thread.
    auto held = std::make_shared<int>(1);
    // Watches without owning. After the move below, the functor has the one strong reference, so
    // expired() tells whether the functor was destroyed.
    const std::weak_ptr<int> watch = held;
    bool ran = false;
    rpc::detail::postTo(nullptr, [held = std::move(held), &ran] { ran = !!held; });
    EXPECT_FALSE(watch.expired()) << "the functor and what it holds were destroyed";
    EXPECT_FALSE(ran);
}

TEST_F(RpcBridgeTest, UnaryFailuresReachTheCallerUnchangedAndAreNotRetried) {
    // One way for a call to fail: how the backend is scripted, the options the caller passes, and
    // the code and text that must come out.
    struct Row {
        const char *label;
        std::function<void(fakes::FakeBackend &)> script;
        RpcCallOptions options;
        RpcCode code;
        const char *message;  // null: any text
    };
    // Long enough for the request to reach the server on a loaded machine (the row counts it),
    // far below the reply's delay.
    RpcCallOptions shortDeadline;
    shortDeadline.setTimeout(1000ms);
    const Row rows[] = {
        {"status from the server",
         [](fakes::FakeBackend &b) { b.fail(kSendMessage, grpc::StatusCode::NOT_FOUND, "нет такого чата"); },
         {},
         RpcCode::NotFound,
         "нет такого чата"},
        {"ban status",
         [](fakes::FakeBackend &b) { b.fail(kSendMessage, grpc::StatusCode::PERMISSION_DENIED, "PERMANENTLY_BANNED"); },
         {},
         RpcCode::PermissionDenied,
         "PERMANENTLY_BANNED"},
        {"unavailable once is not retried",
         [](fakes::FakeBackend &b) { b.fail(kSendMessage, grpc::StatusCode::UNAVAILABLE, "try later"); },
         {},
         RpcCode::Unavailable,
         "try later"},
        {"deadline passes before the reply",
         [](fakes::FakeBackend &b) { b.reply(kSendMessage, messageWithId("late"), 20'000ms); }, shortDeadline,
         RpcCode::DeadlineExceeded, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Resets the record so that the count at the end of the loop belongs to this row alone; a
        // retry would make it 2.
        backend.clearCalls();
        row.script(backend);
        // Bounds each row at 10 s. In the deadline row, a call that ignored its 1 s timeout would
        // return after 20 s and break the bound.
        QElapsedTimer timer;
        timer.start();

        const UnaryOutcome outcome = runSend(client, row.options);

        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, row.code);
        // The deadline's text is not scripted by the test, so that row compares the code alone.
        if (row.message) {
            // The first row's text is Cyrillic, so this also checks that a non-ASCII status
            // message survives the trip.
            EXPECT_EQ(outcome.error->message, QString::fromUtf8(row.message));
        }
        EXPECT_TRUE(outcome.resumedOnUiThread);
        EXPECT_LT(timer.elapsed(), 10'000);  // the deadline case fails long before the reply's delay
        EXPECT_EQ(backend.calls(kSendMessage).size(), 1u);
    }
}

TEST_F(RpcBridgeTest, UnaryToAServerThatIsDownFailsAsUnavailable) {
    backend.shutdown();
    // No timeout is set, so the failure has to come from the missing server, not from a deadline.
    const UnaryOutcome outcome = runSend(client);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, RpcCode::Unavailable);
    EXPECT_TRUE(outcome.resumedOnUiThread);
}

TEST_F(RpcBridgeTest, DeadlineCountsFromTheStartOfTheCall) {
    backend.reply(kSendMessage, messageWithId("m2"), 100ms);
    RpcCallOptions options;
    // If the clock started here, the 1600 ms sleep would use up the 1500 ms and the call would
    // fail. Counted from the call's start, the reply comes after about 100 ms and leaves some 1400
    // ms to spare.
    options.setTimeout(1500ms);           // far above the reply's delay, so a loaded machine cannot miss it
    std::this_thread::sleep_for(1600ms);  // longer than the timeout, before the call starts

    const UnaryOutcome outcome = runSend(client, options);

    ASSERT_TRUE(outcome.reply) << (outcome.error ? outcome.error->what() : "");
    EXPECT_EQ(outcome.reply->id(), "m2");
}

TEST_F(RpcBridgeTest, ServerSeesDefaultsCallerOptionsAndInterceptorsInOrder) {
    // Declared before the client, so it is destroyed after the client that holds the interceptors
    // writing to it.
    std::vector<std::string> journal;
    RpcCallOptions defaults;
    defaults.setHeader("x-default", "d");
    defaults.setHeader("x-both", "from-defaults");
    ChatServiceClient intercepted(backend.channel(), defaults,
                                  {std::make_shared<RecordingInterceptor>("outer", &journal),
                                   std::make_shared<RecordingInterceptor>("inner", &journal)});
    backend.fail(kSendMessage, grpc::StatusCode::ABORTED, "conflict");
    RpcCallOptions options;
    // Differs from the default "x-both" in case only. Header names match regardless of case, so
    // the caller's value replaces the default and the server sees "from-caller".
    options.setHeader("X-Both", "from-caller");
    options.setHeader("x-vault-owner", "u1");

    const UnaryOutcome outcome = runSend(intercepted, options);
    // Written once runSend has returned, so its place at the end of the journal shows that the
    // finish handlers ran before the caller got its result.
    journal.push_back("caller resumes");

    ASSERT_TRUE(outcome.error);
    const std::vector<fakes::FakeCall> calls = backend.calls(kSendMessage);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].header("x-default"), "d");
    EXPECT_EQ(calls[0].header("x-both"), "from-caller");
    EXPECT_EQ(calls[0].header("x-vault-owner"), "u1");
    EXPECT_EQ(calls[0].header("x-order"), "outer,inner");
    // The interceptors nest: the first in the list starts first and hears the end last.
    const std::vector<std::string> expected = {
        "outer starts unary /tolvar.ChatService/SendMessage",
        "inner starts unary /tolvar.ChatService/SendMessage",
        "inner hears ABORTED",
        "outer hears ABORTED",
        "caller resumes",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(RpcBridgeTest, CancelAllEndsCallsInFlightAsCancelled) {
    QCoro::Task<UnaryOutcome> task = startLateSend();

    QElapsedTimer timer;
    timer.start();
    client.cancelAll();
    const UnaryOutcome outcome = QCoro::waitFor(std::move(task));

    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, RpcCode::Cancelled);
    EXPECT_LT(timer.elapsed(), 4000);  // well before the reply's delay
}

TEST_F(RpcBridgeTest, TheProgramsEndLetsCancelledCallersFinish) {
    QCoro::Task<UnaryOutcome> task = startLateSend();

    // Unanswered and not cancelled: the budget ends the wait, and the caller still waits.
    EXPECT_FALSE(rpc::finishCallsInFlight(50ms));
    EXPECT_FALSE(task.isReady());

    // Cancelled with no loop left to run: the wait delivers the cancellation to the caller.
    client.cancelAll();
    // The budget of 4 s is below the reply's 6 s delay, so success here must come from the
    // cancellation and not from the late reply.
    EXPECT_TRUE(rpc::finishCallsInFlight(4000ms));
    // Checked before waitFor, whose event loop could otherwise finish the task and hide that the
    // wait above had not delivered it.
    ASSERT_TRUE(task.isReady());
    const UnaryOutcome outcome = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, RpcCode::Cancelled);
    EXPECT_TRUE(rpc::finishCallsInFlight(0ms)) << "none is left unanswered";
}

// The lines the RPC layer writes while it lives.
class RpcLog {
public:
    RpcLog() {
        // The list is static and shared by successive instances, so each one starts by emptying
        // it.
        lines().clear();
        _previous = qInstallMessageHandler(&RpcLog::handle);
    }
    ~RpcLog() { qInstallMessageHandler(_previous); }
    RpcLog(const RpcLog &) = delete;
    RpcLog &operator=(const RpcLog &) = delete;

    // Static because Qt's message handler is a plain function pointer and has no place for an
    // object.
    static QStringList &lines() {
        static QStringList captured;
        return captured;
    }
    // Counts captured lines containing "failed", so it depends on the wording of the RPC layer's
    // log.
    static qsizetype failures() {
        qsizetype n = 0;
        for (const QString &line : lines()) n += line.contains(QLatin1String("failed")) ? 1 : 0;
        return n;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message) {
        // Lines of other categories are dropped while the object lives; they are not passed on to
        // the previous handler.
        if (QLatin1String(context.category) == QLatin1String("hadrel.net.rpc")) lines().append(message);
    }
    QtMessageHandler _previous;
};

// What a stream delivered to the UI thread.
struct StreamProbe {
    std::vector<std::string> chatIds;
    // Starts true and is ANDed with each callback's thread, so a single callback on another thread
    // turns it false for good.
    bool allOnUiThread = true;
    // Kept apart from endError, which stays empty when the server ends the stream normally.
    bool hasEnded = false;
    std::optional<RpcError> endError;
    int ends = 0;
};

// Opens the stream and records its callbacks. The probe is captured as a raw pointer and must
// outlive the deliveries; the context object bounds them, as a later test shows.
RpcStream subscribe(ChatServiceClient &client, QObject *context, StreamProbe *probe, RpcCallOptions options = {}) {
    tolvar::SubscribeRequest request;
    request.set_client_id("conn-1");
    return client.serverStream(
        &ChatAsync::Subscribe, "Subscribe", std::move(request), std::move(options), context,
        [probe](tolvar::Envelope &&envelope) {
            probe->allOnUiThread = probe->allOnUiThread && onUiThread();
            probe->chatIds.push_back(envelope.chat_id());
        },
        [probe](const std::optional<RpcError> &error) {
            probe->allOnUiThread = probe->allOnUiThread && onUiThread();
            probe->hasEnded = true;
            probe->endError = error;
            ++probe->ends;
        });
}

tolvar::Envelope envelopeFor(const std::string &chatId) {
    tolvar::Envelope envelope;
    envelope.set_chat_id(chatId);
    envelope.mutable_message()->set_id("m-" + chatId);
    return envelope;
}

TEST_F(RpcBridgeTest, StreamDeliversInOrderAndEndsWhenTheServerEndsIt) {
    QObject context;
    StreamProbe probe;
    RpcStream stream = subscribe(client, &context, &probe);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->call().path, "/tolvar.ChatService/Subscribe");
    EXPECT_EQ(server->call().requestAs<tolvar::SubscribeRequest>().client_id(), "conn-1");

    std::vector<std::string> sent;
    // Pushes "c0" to "c199" without waiting for the reader, so envelopes can pile up and any
    // reordering or loss would show in the comparison.
    for (int i = 0; i < 200; ++i) {
        sent.push_back("c" + std::to_string(i));
        server->push(envelopeFor(sent.back()));
    }
    // Ends the stream right behind the last push: the end must not overtake envelopes still on
    // their way.
    server->end();

    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.hasEnded; }));
    EXPECT_EQ(probe.chatIds, sent);
    EXPECT_FALSE(probe.endError);
    EXPECT_TRUE(probe.allOnUiThread);
    EXPECT_FALSE(stream.isActive());
    // Keeps the event loop running a little longer, so that a second end notice would be counted.
    testing_support::pump(50ms);
    EXPECT_EQ(probe.ends, 1);
}

TEST_F(RpcBridgeTest, BrokenStreamDeliversWhatCameAndFails) {
    QObject context;
    StreamProbe probe;
    RpcStream stream = subscribe(client, &context, &probe);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);
    for (const char *id : {"a", "b", "c"}) server->push(envelopeFor(id));
    // Installed before the break, so the failure's log line cannot slip past it.
    RpcLog log;
    server->breakOff();

    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.hasEnded; }));
    EXPECT_EQ(log.failures(), 1) << "a break is a failure: " << log.lines().join('|').toStdString();
    EXPECT_EQ(probe.chatIds, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(probe.endError);
    EXPECT_EQ(probe.endError->code, RpcCode::Unavailable);
    EXPECT_EQ(probe.endError->message, "stream broken");
}

TEST_F(RpcBridgeTest, StreamToAServerThatIsDownFails) {
    backend.shutdown();
    QObject context;
    StreamProbe probe;
    RpcStream stream = subscribe(client, &context, &probe);
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.hasEnded; }));
    ASSERT_TRUE(probe.endError);
    EXPECT_EQ(probe.endError->code, RpcCode::Unavailable);
    EXPECT_TRUE(probe.chatIds.empty());
}

TEST_F(RpcBridgeTest, CancelledStreamStopsDeliveringAndTheServerSeesIt) {
    QObject context;
    StreamProbe probe;
    RpcStream stream = subscribe(client, &context, &probe);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);
    server->push(envelopeFor("first"));
    // The first envelope must arrive before the cancel. It proves that delivery worked, so the
    // later silence is due to the cancel.
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.chatIds.size() == 1; }));

    RpcLog log;
    stream.cancel();
    // Holds at once, before the server has noticed anything.
    EXPECT_FALSE(stream.isActive());
    server->push(envelopeFor("after cancel"));

    EXPECT_TRUE(server->waitUntilClosed());
    EXPECT_TRUE(server->isCancelled());
    testing_support::pump(100ms);
    EXPECT_EQ(probe.chatIds, std::vector<std::string>{"first"});
    // A cancel from this side does not call the end handler; a caller that cancels must do its own
    // cleanup.
    EXPECT_FALSE(probe.hasEnded);
    // gRPC hands the call back (and the bridge finishes it) once both sides are done.
    EXPECT_TRUE(testing_support::waitUntil([] { return rpc::detail::unfinishedCalls.load() == 0; }));
    EXPECT_EQ(log.failures(), 0) << "an end this side asked for is no failure: " << log.lines().join('|').toStdString();
}

#ifdef __linux__
// How often the bridge's own thread has gone to sleep since it started, as the kernel counts it.
std::optional<long> queueThreadSleeps() {
    // Linux keeps one directory per thread here, with the thread's name in "comm".
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The name in "comm" ends with a newline, hence the trim.
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "hadrel-rpc") continue;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
        // The prefix is 24 characters long, so "voluntary_ctxt_switches:\t57" leaves "\t57" and
        // yields 57. The "nonvoluntary" line does not start with the prefix and is passed over.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(24).trimmed().toLong();
    }
    return std::nullopt;
}

TEST_F(RpcBridgeTest, AnOpenStreamWithNothingToSayWakesNoThreadOfTheBridge) {
    QObject context;
    StreamProbe probe;
    RpcStream stream = subscribe(client, &context, &probe);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);
    // One delivered envelope shows that the stream is open and the bridge's thread is running
    // before its sleeps are counted.
    server->push(envelopeFor("first"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.chatIds.size() == 1; }));
    testing_support::pump(100ms);

    const std::optional<long> before = queueThreadSleeps();
    ASSERT_TRUE(before) << "the bridge's thread is named hadrel-rpc";
    std::this_thread::sleep_for(1500ms);
    const std::optional<long> after = queueThreadSleeps();
    ASSERT_TRUE(after);
    // A poll with a deadline would wake it every second or faster.
    EXPECT_LE(*after - *before, 1);

    // It still answers at once when the stream speaks.
    server->push(envelopeFor("second"));
    EXPECT_TRUE(testing_support::waitUntil([&] { return probe.chatIds.size() == 2; }));
}
#endif

TEST_F(RpcBridgeTest, StreamStopsDeliveringOnceItsContextIsGone) {
    // On the heap, so it can be destroyed while the probe and the stream handle live on.
    auto context = std::make_unique<QObject>();
    StreamProbe probe;
    RpcStream stream = subscribe(client, context.get(), &probe);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);

    context.reset();
    server->push(envelopeFor("to nobody"));
    server->end();
    ASSERT_TRUE(server->waitUntilClosed());
    testing_support::pump(100ms);

    EXPECT_TRUE(probe.chatIds.empty());
    // The end handler is bound to the context too: the server's normal end goes unreported once
    // the context is gone.
    EXPECT_FALSE(probe.hasEnded);
}

TEST_F(RpcBridgeTest, StreamRunsThroughTheStreamingInterceptors) {
    std::vector<std::string> journal;
    ChatServiceClient intercepted(backend.channel(), {}, {std::make_shared<RecordingInterceptor>("auth", &journal)});
    QObject context;
    StreamProbe probe;
    RpcCallOptions options;
    options.setHeader("x-caller", "1");
    RpcStream stream = subscribe(intercepted, &context, &probe, options);
    std::shared_ptr<fakes::FakeStream> server = backend.nextStream();
    ASSERT_TRUE(server);
    server->end();
    ASSERT_TRUE(testing_support::waitUntil([&] { return probe.hasEnded; }));

    EXPECT_EQ(server->call().header("x-order"), "auth");
    EXPECT_EQ(server->call().header("x-caller"), "1");
    // The word "stream" shows that interceptStreaming was chosen over interceptUnary, and the
    // server's normal end reaches the finish handler as OK.
    const std::vector<std::string> expected = {"auth starts stream /tolvar.ChatService/Subscribe", "auth hears OK"};
    EXPECT_EQ(journal, expected);
}

QCoro::Task<bool> logout(AuthServiceClient *client) {
    using AuthAsync = tolvar::AuthService::StubInterface::async_interface;
    try {
        co_await client->unary(&AuthAsync::Logout, "Logout", tolvar::LogoutRequest());
        co_return true;
    } catch (const RpcError &) {
        co_return false;
    }
}

TEST(RpcBridgePlaintext, MessagesWithoutFieldsTravelAsZeroBytes) {
    fakes::FakeBackend backend(fakes::FakeBackend::Transport::Plaintext);
    AuthServiceClient client(backend.channel());
    backend.reply("/tolvar.AuthService/Logout", tolvar::LogoutResponse());

    EXPECT_TRUE(QCoro::waitFor(logout(&client)));

    const std::vector<fakes::FakeCall> calls = backend.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/tolvar.AuthService/Logout");
    // A protobuf message with no fields set serialises to nothing, yet the call must still carry
    // it and get its reply.
    EXPECT_EQ(calls[0].request, "");
}

TEST(RpcCallOptions, MergeLaysTheCallerOverTheDefaults) {
    RpcCallOptions defaults;
    defaults.setHeader("a", "1");
    defaults.setHeader("b", "2");
    defaults.setTimeout(5s);
    RpcCallOptions caller;
    caller.setHeader("B", "3");
    caller.setHeader("c", "4");

    const RpcCallOptions merged = caller.mergedOver(defaults);
    // The caller's "B" overwrites the value of the default "b", which keeps its place and
    // spelling; "c" is new and goes to the end.
    const QList<RpcCallOptions::Header> expected = {{"a", "1"}, {"b", "3"}, {"c", "4"}};
    EXPECT_EQ(merged.headers(), expected);
    // The caller set no timeout, so the default's 5 s carries over; once it sets 15 s below, its
    // own value wins.
    EXPECT_EQ(merged.timeout(), std::optional<std::chrono::milliseconds>(5s));

    caller.setTimeout(15s);
    EXPECT_EQ(caller.mergedOver(defaults).timeout(), std::optional<std::chrono::milliseconds>(15s));
    EXPECT_EQ(caller.mergedOver({}).header("C"), QByteArray("4"));
}

}  // namespace

}  // namespace rpc_bridge_test

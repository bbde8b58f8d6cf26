// The facade object against the fake backend over TLS on loopback: connection id, account
// generation, the retry rule and the failure styles, and the live stream's back-off, resets,
// resync and envelope dispatch (with an injected clock and random source: no real back-off waits).

#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "services/grpc_channel.h"
#include "services/tolvar_service_impl.h"
#include "support/task_outcome.h"
#include "support/ui_test.h"

#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

namespace tolvar_service_test {

namespace {

using namespace std::chrono_literals;
using testing_support::failsVoid;
using testing_support::Outcome;
using testing_support::run;
using testing_support::threw;
using testing_support::waitUntil;

// Stands in for the retry wait: notes the delay and ends without suspending, so a test reads the
// back-off from the list instead of sitting through it.
QCoro::Task<> instantWait(std::vector<std::chrono::milliseconds> *waits, std::chrono::milliseconds delay) {
    waits->push_back(delay);
    co_return;
}

// Fails on its first failUntil runs and then returns the number of the run. With failUntil 2, runs
// 1 and 2 throw and run 3 gives 3. The counter lives with the caller because each retry is a new
// coroutine.
QCoro::Task<int> failingJob(int *runs, int failUntil, std::exception_ptr failure) {
    ++*runs;
    if (*runs <= failUntil) std::rethrow_exception(failure);
    co_return *runs;
}

QCoro::Task<int> throwing(std::exception_ptr failure) {
    std::rethrow_exception(failure);
    // Never reached, but the co_return makes this function a coroutine. Without it the exception
    // would leave at the call, before the wrapper under test had received a task to await.
    co_return 0;
}

QCoro::Task<int> succeeding(int value) { co_return value; }

TEST(FacadeObjectTest, ConnectionIdIsHexTimeDashHexRandomAndStaysTheSame) {
    // The random half is at most eight hex digits, so it fits 32 bits; the time half may have any
    // length from one digit up.
    const QRegularExpression shape("^[0-9a-f]+-[0-9a-f]{1,8}$");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(shape.match(TolvarServiceImpl::_genClientId()).hasMatch());
    fakes::FakeBackend backend;
    TolvarServiceImpl service(true, {}, {}, {.channel = backend.channel()});
    EXPECT_EQ(service.connectionId(), service.connectionId());
    EXPECT_TRUE(shape.match(service.connectionId()).hasMatch());
}

TEST(FacadeObjectTest, BindingAnAccountRaisesTheGenerationOnlyOnChange) {
    fakes::FakeBackend backend;
    TolvarServiceImpl service(true, {}, {}, {.channel = backend.channel()});
    EXPECT_EQ(service.generation(), 0);
    // The empty id stands for no account. Going from none to none leaves the generation at 0,
    // binding u1 makes it 1, binding u1 again keeps it, and unbinding makes it 2.
    QCoro::waitFor(service.setMyUserId(""));
    EXPECT_EQ(service.generation(), 0);  // none was bound: no change
    QCoro::waitFor(service.setMyUserId("u1"));
    EXPECT_EQ(service.generation(), 1);
    EXPECT_EQ(service.myUserId(), "u1");
    QCoro::waitFor(service.setMyUserId("u1"));
    EXPECT_EQ(service.generation(), 1);
    QCoro::waitFor(service.setMyUserId(""));
    EXPECT_EQ(service.generation(), 2);
    // After unbinding, the id is absent rather than an empty text.
    EXPECT_FALSE(service.myUserId().has_value());
}

TEST(FacadeRetryTest, TransientFailuresAreRetriedFourTimesInAllWithDoublingWaits) {
    // One row of the retry table. A failUntil of 99 lies far beyond the number of tries, so such a
    // job never succeeds. In rows that succeed, expectedRuns is also the expected result, because
    // failingJob returns its run number.
    struct Case {
        const char *name;
        std::exception_ptr failure;
        int failUntil;
        int expectedRuns;
        std::vector<std::chrono::milliseconds> expectedWaits;
        bool expectThrow;
    };
    const auto status = [](RpcCode code) { return std::make_exception_ptr(RpcError(code, "x")); };
    // Waits start at 400 ms and double. Four failing runs have only three waits between them,
    // since nothing is waited for after the last one. NotFound ends after a single run, while an
    // exception that carries no status at all is retried like a transient one.
    const std::vector<Case> cases = {
        {"unavailable four times", status(RpcCode::Unavailable), 99, 4, {400ms, 800ms, 1600ms}, true},
        {"deadline, then success", status(RpcCode::DeadlineExceeded), 2, 3, {400ms, 800ms}, false},
        {"unknown, then success", status(RpcCode::Unknown), 1, 2, {400ms}, false},
        {"not found is not retried", status(RpcCode::NotFound), 99, 1, {}, true},
        {"a non-status failure is retried",
         std::make_exception_ptr(std::runtime_error("decode")),
         1,
         2,
         {400ms},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        std::vector<std::chrono::milliseconds> waits;
        RetryWait wait = [&waits](std::chrono::milliseconds d) { return instantWait(&waits, d); };
        // A factory and not a task: a coroutine runs only once, so each try has to make a new one.
        std::function<QCoro::Task<int>()> job = [&runs, &c] { return failingJob(&runs, c.failUntil, c.failure); };
        const Outcome<int> outcome = run(retryTransient<int>(job, wait));
        // The outcome holds either the error or the value, which is why the value is looked at
        // only in rows that do not throw.
        EXPECT_EQ(outcome.error != nullptr, c.expectThrow);
        if (!c.expectThrow) {
            EXPECT_EQ(outcome.value, c.expectedRuns);
        }
        EXPECT_EQ(runs, c.expectedRuns);
        EXPECT_EQ(waits, c.expectedWaits);
    }
}

// Each wrapper gets a task that fails and, for most of them, one that succeeds. The differences
// lie in what the caller sees: the same exception, a false, a given fallback, another exception
// type or a text.
TEST(FacadeFailureStyleTest, EachStyleTurnsAFailureIntoItsOwnResult) {
    const auto rpc = [](RpcCode code, const char *message) { return std::make_exception_ptr(RpcError(code, message)); };
    // log and rethrow
    EXPECT_TRUE(threw<RpcError>(run(logAndRethrow("op", throwing(rpc(RpcCode::Internal, "boom"))))));
    EXPECT_EQ(run(logAndRethrow("op", succeeding(7))).value, 7);
    // log and carry on
    EXPECT_FALSE(QCoro::waitFor(failsVoid(logAndCarryOn("op", throwing(rpc(RpcCode::Internal, "boom"))))));
    // log and give nothing, silent
    EXPECT_EQ(run(logAndGiveNothing("op", throwing(rpc(RpcCode::Internal, "")), std::optional<int>())).value.value(),
              std::nullopt);
    EXPECT_EQ(run(silently(succeeding(3), std::optional<int>())).value, std::optional<int>(3));
    // The second argument is the fallback: it replaces the result on failure and is ignored on
    // success, as the 3 above shows.
    EXPECT_EQ(run(silently(throwing(rpc(RpcCode::Internal, "")), -1)).value, -1);
    // refusal: only a status error with a message becomes ServiceRefused
    const Outcome<int> refused = run(refusalFromStatus(throwing(rpc(RpcCode::FailedPrecondition, "Имя занято"))));
    ASSERT_TRUE(threw<ServiceRefused>(refused));
    // An exception_ptr cannot be looked into, so it is thrown again to get at the message.
    try {
        std::rethrow_exception(refused.error);
    } catch (const ServiceRefused &e) {
        EXPECT_EQ(e.message, QString("Имя занято"));
    }
    // With an empty message there is nothing to show, so the original RpcError passes through
    // unchanged.
    EXPECT_TRUE(threw<RpcError>(run(refusalFromStatus(throwing(rpc(RpcCode::FailedPrecondition, ""))))));
    // status to a code text
    const auto text = [](RpcCode code) { return code == RpcCode::AlreadyExists ? QString("taken") : QString("error"); };
    // Two optionals are nested here: the outer one belongs to the outcome, the inner one is the
    // result, and an empty inner one means success.
    EXPECT_EQ(run(statusToCodeText(succeeding(1), text)).value.value(), std::nullopt);
    EXPECT_EQ(run(statusToCodeText(throwing(rpc(RpcCode::AlreadyExists, "")), text)).value.value(), QString("taken"));
    // A failure without a status code also ends as a text and does not escape as an exception.
    EXPECT_EQ(run(statusToCodeText(throwing(std::make_exception_ptr(std::runtime_error("x"))), text)).value.value(),
              QString("error"));
}

TEST(LiveStreamDelayTest, DelaysStayWithinTheirBounds) {
    // Attempt number, then the lowest and highest delay in milliseconds. The top doubles from 1000
    // up to a cap of 30000 and the bottom is half of it: attempt 4 gives 8000 to 16000, and
    // attempt 5 is held at 15000 to 30000 instead of reaching 32000.
    const std::pair<int, std::pair<qint64, qint64>> bounds[] = {
        {0, {500, 1000}},   {1, {1000, 2000}},   {2, {2000, 4000}},   {3, {4000, 8000}},
        {4, {8000, 16000}}, {5, {15000, 30000}}, {9, {15000, 30000}},
    };
    for (const auto &[n, range] : bounds) {
        SCOPED_TRACE(n);
        // A random factor of 0.0 must give the bottom exactly, while 0.9999 must land within the
        // last hundredth below the top. For attempt 0 that means more than 990 and at most 1000.
        EXPECT_EQ(TolvarServiceImpl::reconnectDelay(n, 0.0).count(), range.first);
        EXPECT_LE(TolvarServiceImpl::reconnectDelay(n, 0.9999).count(), range.second);
        EXPECT_GT(TolvarServiceImpl::reconnectDelay(n, 0.9999).count(), range.second * 99 / 100);
    }
}

// A facade on the fake backend with a settable token, clock and random factor.
class LiveStreamTest : public ::testing::Test {
protected:
    LiveStreamTest() { recreate(); }

    // Builds a facade with no stream yet. The old one is destroyed first, so two never run side by
    // side on the backend. Token, clock and random factor are read through this at each use, so a
    // test changes the fields and needs no rebuild.
    void recreate() {
        service.reset();
        TolvarServiceCallbacks callbacks = recordingCallbacks();
        service = std::make_unique<TolvarServiceImpl>(
            true, [this] { return token; }, std::move(callbacks),
            TolvarServiceEnv{.channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem),
                             .installId = [] { return QString("install_1"); },
                             .nowMs = [this] { return nowMs; },
                             .random = [this] { return random; }});
    }

    // Turns each callback into one line of text in the journal, so that a test can compare order,
    // arguments and absence in one go. Reconnects and bans are counted separately, which keeps
    // them out of the journal and out of its expected lines.
    TolvarServiceCallbacks recordingCallbacks() {
        TolvarServiceCallbacks c;
        // Captures the fixture, and each callback below keeps its own copy of it. The fixture must
        // therefore outlive the service, which the order of its fields provides.
        auto note = [this](QString line) { journal.push_back(std::move(line)); };
        c.onTyping = [note](const QString &chat, const QString &name, const QString &id, const QString &action) {
            note("typing " + chat + " " + name + " " + id + " " + action);
        };
        c.onDraft = [note](const QString &chat, const QString &draft) { note("draft " + chat + " " + draft); };
        c.onStory = [note](const QString &event, const QString &author, const QString &slide) {
            note("story " + event + " " + author + " " + slide);
        };
        c.onTopics = [note](const QString &chat) { note("topics " + chat); };
        // A dash marks an id or text that is absent. The last field prints as 1 for a plain text
        // and 0 otherwise.
        c.onMessage = [note](const QString &chat, const Message &m) {
            note(QString("message %1 %2 %3 %4")
                     .arg(chat, m.id.value_or("-"), m.text.value_or("-"))
                     .arg(m.serverTextIsPlain));
        };
        c.onComment = [note](const QString &chat, const Message &m) {
            note(QString("comment %1 %2 %3").arg(chat, m.id.value_or("-"), m.postId));
        };
        c.onReact = [note](const QString &chat, const QString &message, const QList<Reaction> &reacts,
                           const QString &roster) {
            QStringList parts;
            // A reaction reads as its sign, an x, the count and a star if it is the user's own: a
            // with count 2 and me set becomes ax2*.
            for (const Reaction &r : reacts) parts << QString("%1x%2%3").arg(r.e).arg(r.n).arg(r.me ? "*" : "");
            note(QString("react %1 %2 %3 [%4]").arg(chat, message, parts.join(','), roster));
        };
        c.onPoll = [note](const QString &chat, const QString &message, const PollData &poll) {
            note(QString("poll %1 %2 %3 %4").arg(chat, message, poll.question).arg(poll.closesAt));
        };
        c.onActivity = [note](const QString &user, const Activity &a) {
            note(QString("activity %1 %2 %3 %4").arg(user, a.kind, a.title).arg(a.startedAt));
        };
        c.onTopicRead = [note](const QString &chat, const QString &topic, const QString &reader, qint64 seq) {
            note(QString("topic_read %1 %2 %3 %4").arg(chat, topic, reader).arg(seq));
        };
        c.onPaidReaction = [note](const QString &chat, const QString &message, qint64 count) {
            note(QString("paid_reaction %1 %2 %3").arg(chat, message).arg(count));
        };
        c.onComments = [note](const QString &chat, const QString &post, int count) {
            note(QString("comments %1 %2 %3").arg(chat, post).arg(count));
        };
        c.onRead = [note](const QString &chat, const QString &reader, qint64 seq, int count) {
            note(QString("read %1 %2 %3 %4").arg(chat, reader).arg(seq).arg(count));
        };
        c.onDelete = [note](const QString &chat, const QString &message) { note("delete " + chat + " " + message); };
        c.onModHide = [note](const QString &chat, const QString &message) { note("mod_hide " + chat + " " + message); };
        c.onEdit = [note](const QString &chat, const QString &message, const QString &text, bool isPlain) {
            note(QString("edit %1 %2 %3 %4").arg(chat, message, text).arg(isPlain));
        };
        c.onPresence = [note](const QString &user, bool online, qint64 lastSeen) {
            note(QString("presence %1 %2 %3").arg(user).arg(online).arg(lastSeen));
        };
        // The brackets keep an empty message id visible, which is what an unpin delivers.
        c.onPin = [note](const QString &chat, const QString &message) { note("pin " + chat + " [" + message + "]"); };
        c.onModeration = [note](const QString &chat, const QString &target, const QString &action) {
            note("moderation " + chat + " " + target + " " + action);
        };
        c.onStaffReport = [note] { note("staff_report"); };
        c.onStaffNotice = [note] { note("staff_notice"); };
        c.onStaffQueue = [note](qint64 seq) { note(QString("staff_queue %1").arg(seq)); };
        c.onGuild = [note](const QString &guild, const QString &event) { note("guild " + guild + " " + event); };
        // Only the fact of the call is noted, not its contents.
        c.onCall = [note](const tolvar::CallEvent &) { note("call"); };
        c.onReconnected = [this] { ++reconnected; };
        c.onPermanentBan = [this] { ++banned; };
        return c;
    }

    // Starts the live stream and returns the backend's end of it. The result can be null when no
    // stream arrives, so callers that go on to use it assert it first.
    std::shared_ptr<fakes::FakeStream> open() {
        QCoro::waitFor(service->connect());
        return backend.nextStream();
    }

    // Ends the stream from the backend's side and returns once the service has noticed. Whether a
    // retry is then pending depends on the status and the token. The ASSERT leaves only this
    // helper, so the calling test carries on after a failure here.
    void breakAndWaitForRetry(const std::shared_ptr<fakes::FakeStream> &stream, grpc::Status status) {
        stream->breakOff(std::move(status));
        ASSERT_TRUE(waitUntil([this] { return !service->streamLive(); }));
    }

    // Returns as soon as the journal has at least this many lines; surplus lines show only in the
    // comparison that follows. False means the wait ran out.
    bool waitForJournal(size_t size) {
        return waitUntil([this, size] { return journal.size() >= size; });
    }

    fakes::FakeBackend backend;
    std::optional<QString> token = QString("tok");
    // Stands still unless a test moves it, so a stream's lifetime is exactly what the test adds
    // while it is open.
    qint64 nowMs = 1'000'000;
    // Zero makes each retry delay the bottom of its range, which gives exact numbers to compare
    // with.
    double random = 0.0;
    std::vector<QString> journal;
    int reconnected = 0;
    int banned = 0;
    // Declared last and so destroyed first, while the backend, the journal and the other fields
    // its callbacks use still exist.
    std::unique_ptr<TolvarServiceImpl> service;
};

// An ordinary break that says nothing about the account or the token, so it leads to a retry.
const grpc::Status kBroken(grpc::StatusCode::UNAVAILABLE, "broken");

TEST_F(LiveStreamTest, ConnectWithoutATokenDoesNothing) {
    // An absent token and an empty one must both count as not signed in.
    for (std::optional<QString> none : {std::optional<QString>(), std::optional<QString>("")}) {
        token = none;
        QCoro::waitFor(service->connect());
        EXPECT_FALSE(service->streamLive());
    }
    // Leaves time for a wrongly sent call to reach the backend before its absence is checked.
    testing_support::pump(50ms);
    EXPECT_TRUE(backend.calls("/tolvar.ChatService/Subscribe").empty());
}

TEST_F(LiveStreamTest, SubscribeCarriesTheConnectionIdAndHeadersAndOpensOnce) {
    std::shared_ptr<fakes::FakeStream> stream = open();
    ASSERT_TRUE(stream);
    QCoro::waitFor(service->connect());  // already open: nothing new
    EXPECT_TRUE(service->streamLive());
    const auto request = stream->call().requestAs<tolvar::SubscribeRequest>();
    EXPECT_EQ(QString::fromStdString(request.client_id()), service->connectionId());
    EXPECT_EQ(stream->call().header("authorization"), "Bearer tok");
    EXPECT_EQ(stream->call().header("x-tolvar-install"), "install_1");
    // A second subscription would arrive late, so the events run for a while before the calls are
    // counted.
    testing_support::pump(50ms);
    EXPECT_EQ(backend.calls("/tolvar.ChatService/Subscribe").size(), 1u);
    EXPECT_EQ(reconnected, 0);  // the first subscription is no reconnect
}

TEST_F(LiveStreamTest, BackOffGrowsOnShortLivesAndRestartsAfterAHealthyOne) {
    std::shared_ptr<fakes::FakeStream> stream = open();
    // The bottoms of the ranges for attempts 0 to 6, since random is 0.0; from attempt 5 on the
    // cap holds the delay at 15000.
    const qint64 expected[] = {500, 1000, 2000, 4000, 8000, 15000, 15000};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Ten seconds of life are too short to count as healthy, so the attempt number keeps
        // rising across the rounds.
        nowMs += 10'000;
        breakAndWaitForRetry(stream, kBroken);
        ASSERT_EQ(service->_pendingRetryDelay(), std::chrono::milliseconds(expected[i]));
        // Runs the pending retry now, so the test does not sit through up to 15 seconds.
        service->_fireRetryTimer();
        stream = backend.nextStream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(reconnected, int(i) + 1);  // every reopening resyncs the window
    }
    // A stream that lived 45 s starts the back-off afresh, at the top of its first range.
    random = 0.9999;
    nowMs += 45'000;
    breakAndWaitForRetry(stream, grpc::Status::OK);  // a normal end is retried too
    ASSERT_TRUE(service->_pendingRetryDelay());
    // With the factor 0.9999 the delay lies a fraction below 1000, and a whole number of
    // milliseconds may come out as 999.
    EXPECT_GE(service->_pendingRetryDelay()->count(), 999);
    EXPECT_LE(service->_pendingRetryDelay()->count(), 1000);
    // The healthy life took the count back to zero and this break has already added one.
    EXPECT_EQ(service->_attemptCount(), 1);
}

// Guards against a leftover timer: if firing the retry by hand left the 500 ms timer running, it
// would go off during the second wait, use up that retry and open a stream too early.
TEST_F(LiveStreamTest, ARetryFiredEarlyLeavesTheNextBreaksRetryAlone) {
    std::shared_ptr<fakes::FakeStream> stream = open();
    QElapsedTimer sinceFirstBreak;
    sinceFirstBreak.start();
    breakAndWaitForRetry(stream, kBroken);  // first retry: 500 ms
    // Turns null by itself if the service deletes the timer, so the check below accepts a deleted
    // timer as well as a stopped one.
    QPointer<QTimer> first;
    // The timer is found by its interval: random is 0.0, so the first retry takes exactly 500 ms.
    for (QTimer *timer : service->findChildren<QTimer *>())
        if (timer->isActive() && timer->interval() == 500) first = timer;
    ASSERT_TRUE(first);
    service->_fireRetryTimer();
    EXPECT_TRUE(!first || !first->isActive()) << "fired by hand, the timer no longer runs";
    stream = backend.nextStream();
    ASSERT_TRUE(stream);
    breakAndWaitForRetry(stream, kBroken);  // second retry: 1000 ms
    // Past the moment the first timer would have gone off, counted from the first break, so that
    // the wait ends well before the second retry's 1000 ms however slowly the break was seen.
    while (sinceFirstBreak.elapsed() < 650) testing_support::pump(10ms);
    EXPECT_EQ(service->_pendingRetryDelay(), std::chrono::milliseconds(1000));
    // One call from open() and one from the retry fired by hand. A third would have come from the
    // first timer.
    EXPECT_EQ(backend.calls("/tolvar.ChatService/Subscribe").size(), 2u);
}

TEST_F(LiveStreamTest, BanAndRejectedTokenWithoutOneStoredStopTheStream) {
    struct Case {
        const char *name;
        grpc::Status status;
        // What the token source returns when the break is handled; the stream itself was opened
        // with tok.
        std::optional<QString> tokenAtBreak;
        bool expectRetry;
        int expectBanned;
    };
    // The permission code alone does not stop the stream: the text must contain the ban marker, as
    // the first two rows show. A rejected token ends it only when none is stored, since a newer
    // one such as tok2 may be accepted on the next try.
    const Case cases[] = {
        {"ban", grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "you are PERMANENTLY_BANNED"), "tok", false, 1},
        {"other permission error", grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no"), "tok", true, 0},
        {"rejected token, none stored", grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad"), std::nullopt, false, 0},
        {"rejected token, one stored", grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "bad"), "tok2", true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        token = "tok";
        banned = 0;
        // A new service for each row, so that no attempt count or pending retry carries over from
        // the row before.
        recreate();
        std::shared_ptr<fakes::FakeStream> stream = open();
        ASSERT_TRUE(stream);
        // Must change after the stream is open and before it breaks: without a token open() would
        // get no stream at all.
        token = c.tokenAtBreak;
        breakAndWaitForRetry(stream, c.status);
        EXPECT_EQ(service->_pendingRetryDelay().has_value(), c.expectRetry);
        EXPECT_EQ(banned, c.expectBanned);
    }
}

TEST_F(LiveStreamTest, ReconnectReplacesOnlyAStaleStreamAndCancelsAPendingRetry) {
    std::shared_ptr<fakes::FakeStream> first = open();
    QCoro::waitFor(service->reconnect());  // same token and generation: nothing happens
    testing_support::pump(50ms);
    EXPECT_FALSE(first->isCancelled());
    EXPECT_EQ(backend.calls("/tolvar.ChatService/Subscribe").size(), 1u);

    // The open stream was authorized with tok, so the new token makes it stale. The service then
    // opens a second one and closes the first.
    token = "tok2";
    QCoro::waitFor(service->reconnect());
    std::shared_ptr<fakes::FakeStream> second = backend.nextStream();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->call().header("authorization"), "Bearer tok2");
    EXPECT_TRUE(first->waitUntilClosed());
    // Replacing a stream counts as a reconnect too, so the window resyncs.
    EXPECT_EQ(reconnected, 1);

    nowMs += 1000;
    breakAndWaitForRetry(second, kBroken);
    nowMs += 1000;
    breakAndWaitForRetry(second, kBroken);  // already broken: stays one retry
    ASSERT_TRUE(service->_pendingRetryDelay());
    // Binding an account raises the generation. The reconnect that follows must drop the waiting
    // retry, reset the attempt count and open a stream at once; a retry left behind would later
    // open another.
    QCoro::waitFor(service->setMyUserId("u1"));
    QCoro::waitFor(service->reconnect());
    EXPECT_FALSE(service->_pendingRetryDelay());
    EXPECT_EQ(service->_attemptCount(), 0);
    ASSERT_TRUE(backend.nextStream());
    EXPECT_TRUE(service->streamLive());

    // Sign-out: no token, the stream closes and stays closed.
    token.reset();
    // The token is already gone here, so the reconnect finds nothing to subscribe with and only
    // closes what is open.
    QCoro::waitFor(service->setMyUserId(""));
    QCoro::waitFor(service->reconnect());
    EXPECT_FALSE(service->streamLive());
    EXPECT_FALSE(service->_pendingRetryDelay());
}

// A minimal envelope with the given type and chat c1. An empty type is used for a plain message.
tolvar::Envelope envelope(const char *type) {
    tolvar::Envelope e;
    e.set_type(type);
    e.set_chat_id("c1");
    return e;
}

// Collects pairs of an envelope and the journal line it should cause, then sends them all over one
// stream. An empty line means that no callback may run, and a wrong call would show as an extra
// line in the final comparison.
TEST_F(LiveStreamTest, EachEnvelopeTypeReachesItsOneCallback) {
    QCoro::waitFor(service->setMyUserId("u1"));
    std::shared_ptr<fakes::FakeStream> stream = open();
    ASSERT_TRUE(stream);
    std::vector<std::pair<tolvar::Envelope, QString>> table;
    // Takes the envelope by value, so a block can change its own copy and add it again as the next
    // row. Fields set earlier stay set in those later rows.
    auto add = [&table](tolvar::Envelope e, QString expected) {
        table.emplace_back(std::move(e), std::move(expected));
    };
    {
        auto e = envelope("typing");
        e.set_typing_user("Ann"), e.set_typing_user_id("u2"), e.set_typing_action("voice");
        add(e, "typing c1 Ann u2 voice");
    }
    {
        auto e = envelope("draft");
        e.set_draft("hi");
        add(e, "draft c1 hi");
        e.set_chat_id("dm_u1_u2");  // a direct chat keeps its draft on the device
        add(e, "");
        e.set_chat_id("dm_u1_u1");  // saved messages are synchronised
        add(e, "draft dm_u1_u1 hi");
    }
    {
        auto e = envelope("story");
        e.set_story_event("new"), e.set_story_author_id("u3"), e.set_story_slide_id("s1");
        add(e, "story new u3 s1");
    }
    add(envelope("topics"), "topics c1");
    {
        auto e = envelope("topic_read");
        // Five billion does not fit into 32 bits, so a narrowing anywhere on the way would change
        // the printed number. The poll and activity times below serve the same check.
        e.set_topic_id("t1"), e.set_read_user_id("u2"), e.set_read_seq(5'000'000'000);
        add(e, "topic_read c1 t1 u2 5000000000");
    }
    {
        auto e = envelope("paid_reaction");
        // The count and the message id come from the nested message, not from fields of the
        // envelope itself.
        e.mutable_message()->set_id("m1"), e.mutable_message()->set_paid_reaction_count(12);
        add(e, "paid_reaction c1 m1 12");
    }
    {
        auto e = envelope("comments");
        e.set_comment_post_id("p1"), e.set_comment_count(3);
        add(e, "comments c1 p1 3");
    }
    {
        auto e = envelope("read");
        e.set_read_user_id("u2"), e.set_read_seq(9), e.set_read_count(2);
        add(e, "read c1 u2 9 2");
    }
    {
        auto e = envelope("delete");
        e.set_message_id("m2");
        add(e, "delete c1 m2");
        e.set_type("mod_hide");
        add(e, "mod_hide c1 m2");
        e.set_type("pin");
        add(e, "pin c1 [m2]");
        // The envelope still carries m2, yet the unpin must hand over an empty message id.
        e.set_type("unpin");
        add(e, "pin c1 []");
        e.set_type("edit");
        e.set_edit_text("new");
        // The closing 1 says that the new text arrived as plain text.
        add(e, "edit c1 m2 new 1");
    }
    {
        auto e = envelope("presence");
        e.set_presence_user_id("u4"), e.set_presence_online(true), e.set_presence_last_seen_at(77);
        add(e, "presence u4 1 77");
    }
    {
        auto e = envelope("moderation");
        e.set_target_user_id("u5"), e.set_mod_action("mute");
        add(e, "moderation c1 u5 mute");
    }
    add(envelope("staff_report"), "staff_report");
    add(envelope("staff_notice"), "staff_notice");
    {
        auto e = envelope("staff_queue");
        // The queue's sequence number travels in the same field that read receipts use.
        e.set_read_seq(4);
        add(e, "staff_queue 4");
    }
    {
        auto e = envelope("guild");
        e.set_guild_id("g1"), e.set_guild_event("update");
        add(e, "guild g1 update");
    }
    add(envelope("call"), "");  // without a call event: nothing
    {
        auto e = envelope("call");
        // An empty call event would do for a mutable one too; what counts is that the field is
        // present, unlike in the row above.
        e.mutable_call()->set_kind("ring");
        add(e, "call");
    }
    add(envelope("something_new"), "");  // unlisted, without a message: ignored
    {
        auto e = envelope("");
        e.mutable_message()->set_id("m3"), e.mutable_message()->set_text("hello");
        add(e, "message c1 m3 hello 1");
        e.set_type("something_new");  // any unlisted type that carries a message
        add(e, "message c1 m3 hello 1");
    }
    add(envelope("comment"), "");  // without a message: nothing
    {
        auto e = envelope("comment");
        e.mutable_message()->set_id("m4"), e.mutable_message()->set_post_id("p1");
        add(e, "comment c1 m4 p1");
    }
    {
        auto e = envelope("react");
        // For a reaction the roster travels in the field that otherwise holds the typing user's
        // name.
        e.set_message_id("m5"), e.set_typing_user("roster");
        // Deliberately not in alphabetical order: the reactions must arrive as they were sent, b
        // before a, with only a marked as the user's own.
        for (const char *emoji : {"b", "a"}) {
            tolvar::Reaction *r = e.add_reacts();
            r->set_e(emoji), r->set_n(2), r->set_me(emoji[0] == 'a');
        }
        add(e, "react c1 m5 bx2,ax2* [roster]");
    }
    add(envelope("poll"), "");  // without a poll: nothing
    {
        auto e = envelope("poll");
        e.set_message_id("m6"), e.mutable_poll()->set_question("Q"), e.mutable_poll()->set_closes_at(5'000'000'000'000);
        add(e, "poll c1 m6 Q 5000000000000");
    }
    {
        auto e = envelope("activity");
        e.set_activity_user_id("u6"), e.mutable_activity()->set_kind("playing");
        e.mutable_activity()->set_title("Game"), e.mutable_activity()->set_started_at(5'000'000'000'000);
        add(e, "activity u6 playing Game 5000000000000");
    }

    std::vector<QString> expected;
    for (const auto &[e, line] : table) {
        // Rows without an expected line are sent as well, in between the others, so the comparison
        // also proves that they left no trace.
        stream->push(e);
        if (!line.isEmpty()) expected.push_back(line);
    }
    // A closing marker shows that everything before it has been handled.
    stream->push(envelope("staff_notice"));
    expected.push_back("staff_notice");
    // Reaching this size alone proves little; the comparison after it checks content and order.
    ASSERT_TRUE(waitForJournal(expected.size()));
    EXPECT_EQ(journal, expected);
}

TEST_F(LiveStreamTest, WithoutDeviceKeysEncryptedTextsArriveAsThePlaceholder) {
    // The precondition of the test: with keys at hand, a sealed text might take another path.
    ASSERT_EQ(service->_ownedKeys, nullptr);
    std::shared_ptr<fakes::FakeStream> stream = open();
    ASSERT_TRUE(stream);
    // The leading control byte and the prefix are what sets this text apart from the plain ones
    // below.
    const std::string sealed = std::string("\x01TLVE1:") + R"({"v":2})";
    const QString placeholder = "Старое зашифрованное сообщение";
    auto e = envelope("");
    e.mutable_message()->set_id("m1"), e.mutable_message()->set_text(sealed);
    stream->push(e);
    e = envelope("comment");
    e.mutable_message()->set_id("m2"), e.mutable_message()->set_text("plain");
    stream->push(e);
    e = envelope("edit");
    e.set_message_id("m1"), e.set_edit_text(sealed);
    stream->push(e);
    e.set_edit_text("plain edit");
    stream->push(e);
    ASSERT_TRUE(waitForJournal(4));
    // The placeholder comes with 0 and the untouched edit with 1, so a receiver can tell them
    // apart. The comment line ends in a blank because its post id was never set.
    EXPECT_EQ(journal, (std::vector<QString>{"message c1 m1 " + placeholder + " 0", "comment c1 m2 ",
                                             "edit c1 m1 " + placeholder + " 0", "edit c1 m1 plain edit 1"}));
}

// The first envelope makes its callback throw. The second one, on the same stream, must still be
// delivered, which shows that the exception neither ended the reading nor closed the stream.
TEST_F(LiveStreamTest, AFailingCallbackDropsOnlyItsEnvelope) {
    TolvarServiceCallbacks callbacks = recordingCallbacks();
    int typingSeen = 0;
    callbacks.onTyping = [&typingSeen](const QString &, const QString &, const QString &, const QString &) {
        ++typingSeen;
        throw std::runtime_error("bad record");
    };
    // The replacement is built before the assignment destroys the service from the fixture's
    // constructor. Only the channel is set, so clock and random source are the service's own.
    service = std::make_unique<TolvarServiceImpl>(
        true, [this] { return token; }, std::move(callbacks),
        TolvarServiceEnv{.channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem)});
    std::shared_ptr<fakes::FakeStream> stream = open();
    stream->push(envelope("typing"));
    // Serves as the marker too: envelopes are handled in order, so once its line is there the
    // failing one has been dealt with.
    stream->push(envelope("topics"));
    ASSERT_TRUE(waitForJournal(1));
    EXPECT_EQ(typingSeen, 1);
    EXPECT_EQ(journal, std::vector<QString>{"topics c1"});
    EXPECT_TRUE(service->streamLive());
}

TEST_F(LiveStreamTest, EnvelopesOfAnOldAccountAndOfAClosedWindowAreDropped) {
    std::shared_ptr<fakes::FakeStream> stream = open();
    // Binding the account moves the generation to 1, so what this stream delivers is dropped until
    // reconnect() has taken it over.
    QCoro::waitFor(service->setMyUserId("u9"));  // the stream still belongs to generation 0
    stream->push(envelope("topics"));
    testing_support::pump(100ms);
    EXPECT_TRUE(journal.empty());

    // The same session's stream carries on under the new account binding: no second stream.
    QCoro::waitFor(service->reconnect());
    // The token has not changed, so the open stream is kept. The short limit bounds the wait for a
    // stream that should not come.
    EXPECT_EQ(backend.nextStream(std::chrono::milliseconds(300)), nullptr);
    stream->push(envelope("topics"));
    EXPECT_TRUE(waitForJournal(1));
    testing_support::pump(100ms);
    // Still a single line: the envelope dropped earlier is not delivered after the fact.
    EXPECT_EQ(journal.size(), 1u);

    journal.clear();
    // The journal belongs to the fixture and outlives the service, so a callback that ran after
    // the close would still be seen in it.
    service.reset();  // the window closes
    EXPECT_TRUE(stream->waitUntilClosed());
    stream->push(envelope("topics"));
    testing_support::pump(100ms);
    EXPECT_TRUE(journal.empty());
}

}  // namespace

}  // namespace tolvar_service_test

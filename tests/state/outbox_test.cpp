// The outbox against the fake backend: dispatch order, transient and refused failures, the
// stream-dependent give-up, the echo racing the answer, restarts, what reaches the disk, the
// queue's capacity and an account generation that moves during a send.

#include "outbox_fixture.h"

#include "l10n/l10n.h"
#include "services/tolvar_service_callbacks.h"
#include "support/toast_log.h"

#include <chrono>

namespace outbox_test {

using namespace outbox_testing;
using startup_testing::run;

namespace {

const QString kGroup = QStringLiteral("g1");

}  // namespace

class OutboxQueueTest : public OutboxTest {};

// Three phases share one state: a text sent into an empty queue, behind waiting entries, and
// behind one in flight. Each phase ends with an empty queue, which the next one relies on.
TEST_F(OutboxQueueTest, DispatchKeepsTheQueueOrder) {
    using namespace std::chrono_literals;
    // Empty queue: the text goes out at once, without a flush.
    serveSends();
    queue(kGroup, "alone");
    ASSERT_TRUE(spinUntil([&] { return state->outboxState.outbox.isEmpty(); }));
    EXPECT_EQ(sentTexts(), QStringList({"alone"}));
    EXPECT_EQ(state->msgs[kGroup].last().id, QStringLiteral("s1"));
    EXPECT_FALSE(state->msgs[kGroup].last().clientKey);
    // sentTexts() reads the backend's recorded calls, so without this "alone" would turn up in the
    // next phase's list.
    backend.clearCalls();

    // Behind entries that wait: in order, after them.
    waiting(kGroup, "first");
    waiting(kGroup, "second");
    // The test calls no flush here: queueing behind waiting entries has to get all three sent by
    // itself.
    queue(kGroup, "third");
    // An empty queue is not enough, as the flush may still be finishing; the next phase needs it
    // stopped so that its text is sent directly.
    ASSERT_TRUE(spinUntil([&] { return state->outboxState.outbox.isEmpty() && !state->outboxState._outboxFlushing; }));
    EXPECT_EQ(sentTexts(), QStringList({"first", "second", "third"}));
    backend.clearCalls();

    // Behind one in flight: only after its answer, also when that answer is a transient
    // failure that keeps it (the later text then waits too).
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> arrivals;
    std::mutex arrivalsMutex;
    bool failSlow = true;
    backend.on(chatPath("SendMessage"), [&](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SendRequest>();
        std::lock_guard lock(arrivalsMutex);
        arrivals.emplace_back(request.text(), std::chrono::steady_clock::now());
        // "slow" takes 300 ms whether it fails or succeeds, which leaves time for "after" to be
        // queued while the first attempt is unanswered.
        if (request.text() == "slow" && failSlow)
            return fakes::FakeReply::failure(grpc::StatusCode::UNAVAILABLE, "down", 300ms);
        return fakes::FakeReply::of(storedText("x" + request.text(), 9, request.text(), nowSecs),
                                    request.text() == "slow" ? 300ms : 0ms);
    });
    queue(kGroup, "slow");
    queue(kGroup, "after");
    ASSERT_TRUE(
        spinUntil([&] { return !state->outboxState._outboxFlushing && state->outboxState._outboxSending.isEmpty(); }));
    {
        std::lock_guard lock(arrivalsMutex);
        ASSERT_EQ(arrivals.size(), 1u) << "the later text does not pass the kept one";
    }
    // "slow" stays because UNAVAILABLE is transient, and "after" stays because it was held back
    // behind it.
    EXPECT_EQ(state->outboxState.outbox.size(), 2);
    failSlow = false;
    run(state->flushOutbox());
    std::lock_guard lock(arrivalsMutex);
    // The failed attempt at "slow" is entry 0, so the flush accounts for entries 1 and 2.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[1].first, "slow");
    EXPECT_EQ(arrivals[2].first, "after");
    // Arrivals are stamped when the request comes in, before the 300 ms delay. Had "after" not
    // waited for the answer to "slow", the gap would be close to zero; 10 ms are left for timer
    // inaccuracy.
    EXPECT_GE(arrivals[2].second - arrivals[1].second, 290ms);
    EXPECT_TRUE(state->outboxState.outbox.isEmpty());
}

// The status of the first text decides what happens to the rest. UNAVAILABLE ends the flush after
// one request and leaves all three entries and bubbles. INVALID_ARGUMENT removes "one" with its
// bubble and raises the toast, and the same flush goes on to send "two" and "three".
TEST_F(OutboxQueueTest, FirstOfThreeFails) {
    struct Case {
        const char *name;
        grpc::StatusCode code;
        QStringList sent;      // by the one flush
        QStringList timeline;  // afterwards
        qsizetype queued;      // entries left
        bool toast;
    };
    const std::vector<Case> cases = {
        {"transient: the flush stops, the others wait",
         grpc::StatusCode::UNAVAILABLE,
         {"one"},
         {"one", "two", "three"},
         3,
         false},
        {"refused: given up, the others still go",
         grpc::StatusCode::INVALID_ARGUMENT,
         {"one", "two", "three"},
         {"two", "three"},
         0,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one state and backend, so bubbles, entries, toast and calls of the
        // previous case have to go first.
        state->msgs.clear();
        state->outboxState.outbox.clear();
        state->composer.toast.reset();
        backend.clearCalls();
        serveSends([&c](const std::string &text) -> std::optional<grpc::StatusCode> {
            if (text == "one") return c.code;
            return std::nullopt;
        });
        // Uses waiting() and not queue(), since queue() could send "one" at once and the requests
        // would no longer be those of a single flush.
        for (const char *text : {"one", "two", "three"}) waiting(kGroup, text);
        run(state->flushOutbox());
        EXPECT_EQ(sentTexts(), c.sent);
        EXPECT_EQ(texts(kGroup), c.timeline);
        EXPECT_EQ(state->outboxState.outbox.size(), c.queued);
        EXPECT_EQ(toast().has_value(), c.toast);
        if (c.toast) {
            EXPECT_EQ(*toast(), l10n::tr("Невозможно отправить сообщение"));
        }
    }
}

TEST_F(OutboxQueueTest, TransientFailuresCountOnlyWhileTheStreamIsOpen) {
    serveSends([](const std::string &) { return grpc::StatusCode::UNAVAILABLE; });
    const QString key = waiting(kGroup, "hello");
    // Closed stream: never given up, never counted.
    for (int i = 0; i < 25; ++i) run(state->flushOutbox());
    // Twenty-five failures are more than the twenty that give up an entry on an open stream, so
    // its survival shows that these were not counted.
    EXPECT_EQ(state->outboxState.outbox.size(), 1);
    EXPECT_FALSE(state->outboxState._outboxFailures.contains(key));
    EXPECT_EQ(texts(kGroup), QStringList({"hello"}));

    // Open stream: the twentieth counted failure gives it up.
    auto stream = openStream();
    ASSERT_TRUE(stream);
    // Checked before the loop because failures count only on a live stream; otherwise a count of
    // 19 could not be reached.
    ASSERT_TRUE(service->streamLive());
    for (int i = 0; i < 19; ++i) run(state->flushOutbox());
    // One flush adds one failure, so this is the last state in which the entry survives; the flush
    // below makes it twenty.
    EXPECT_EQ(state->outboxState._outboxFailures.value(key), 19);
    EXPECT_EQ(state->outboxState.outbox.size(), 1);
    run(state->flushOutbox());
    EXPECT_TRUE(state->outboxState.outbox.isEmpty());
    // The count goes away together with its entry.
    EXPECT_FALSE(state->outboxState._outboxFailures.contains(key));
    EXPECT_TRUE(texts(kGroup).isEmpty());
    EXPECT_EQ(toast(), l10n::tr("Невозможно отправить сообщение"));
}

TEST_F(OutboxQueueTest, EchoBeforeTheAnswerLeavesOneConfirmedBubble) {
    using namespace std::chrono_literals;
    auto stream = openStream();
    ASSERT_TRUE(stream);
    // The 400 ms hold the answer back long enough for the echo pushed below to overtake it.
    serveSends({}, 400ms);
    queue(kGroup, "hi there");
    // The stored copy comes through the stream while the answer is still on its way.
    ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("SendMessage")).empty(); }));
    // The echo carries the id "s1" that serveSends gives its first stored text, so echo and answer
    // describe the same record.
    tolvar::Envelope echo;
    echo.set_chat_id(kGroup.toStdString());
    *echo.mutable_message() = storedText("s1", 1, "hi there", nowSecs);
    stream->push(echo);
    ASSERT_TRUE(spinUntil([&] { return state->msgs[kGroup].last().id.has_value(); }));
    // Checked here and again after the answer: the echo must fill in the queued bubble instead of
    // adding one, and the answer must then find that bubble already confirmed.
    EXPECT_EQ(state->msgs[kGroup].size(), 1);
    ASSERT_TRUE(spinUntil([&] { return state->outboxState.outbox.isEmpty(); }));
    ASSERT_EQ(state->msgs[kGroup].size(), 1);
    EXPECT_EQ(state->msgs[kGroup].first().id, QStringLiteral("s1"));
    EXPECT_FALSE(state->msgs[kGroup].first().clientKey);
}

// Goes through the composer (active, draft, send) rather than the queue() helper. The group case
// covers the echo after the answer, as the test above has the opposite order; the direct chat is
// run with both orders and with no echo at all.
TEST_F(OutboxQueueTest, ATypedTextEndsAsOneBubbleWhateverComesFirst) {
    using namespace std::chrono_literals;
    enum class Echo { none, beforeAnswer, afterAnswer };
    struct Case {
        const char *name;
        QString chatId;
        Echo echo;
    };
    const QString dm = QStringLiteral("dm_u1_u2");
    for (const Case &c :
         {Case{"group, echo after", kGroup, Echo::afterAnswer}, Case{"direct, echo after", dm, Echo::afterAnswer},
          Case{"direct, echo before", dm, Echo::beforeAnswer}, Case{"direct, no echo", dm, Echo::none}}) {
        SCOPED_TRACE(c.name);
        // A new state needs a new facade, because the old one's callbacks hold a pointer to the
        // state being replaced.
        remakeState();
        wireLiveMessages();
        backend.clearCalls();
        auto stream = openStream();
        ASSERT_TRUE(stream);
        {
            std::lock_guard lock(sendMutex);
            // Restarts the numbering so that this case's answer is "s1" again, matching the echo
            // below and the ids expected at the end.
            stored = 0;
        }
        serveSends({}, c.echo == Echo::beforeAnswer ? 400ms : 0ms);
        state->chats = {flow_testing::row(c.chatId, "Peer", c.chatId == kGroup)};
        state->active(c.chatId);
        state->draft(QStringLiteral("hello from the run"));
        state->send();
        // The bubble has to be there as soon as send() returns, before the event loop has run.
        ASSERT_EQ(texts(c.chatId), QStringList({"hello from the run"}));
        ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("SendMessage")).empty(); }));
        tolvar::Envelope echo;
        echo.set_chat_id(c.chatId.toStdString());
        *echo.mutable_message() = storedText("s1", 1, "hello from the run", nowSecs);
        if (c.echo == Echo::beforeAnswer) stream->push(echo);
        ASSERT_TRUE(spinUntil([&] { return state->outboxState.outbox.isEmpty(); }));
        if (c.echo == Echo::afterAnswer) {
            stream->push(echo);
            // A wrongly added second bubble gives no signal to wait for, so the loop simply runs
            // for 300 ms to let the echo arrive.
            spinUntil([] { return false; }, 300);
        }
        EXPECT_EQ(texts(c.chatId), QStringList({"hello from the run"}));
        EXPECT_EQ(ids(c.chatId), QStringList({"s1"}));
    }
}

// The refused text must come back ahead of what was typed since, joined by a line break: "lost
// words" and "new text" become one draft of two lines. With the chat open the composer shows it
// too and the reply quote returns; with the chat closed just the stored draft changes.
TEST_F(OutboxQueueTest, RefusedTextGoesBackToTheComposer) {
    serveSends([](const std::string &) { return grpc::StatusCode::INVALID_ARGUMENT; });
    struct Case {
        QString chatId;
        bool open;
    };
    for (const Case &c : {Case{"dm_u1_u2", true}, Case{kGroup, true}, Case{kGroup, false}}) {
        SCOPED_TRACE((c.chatId + (c.open ? " open" : " closed")).toStdString());
        state->openChat.drafts.clear();
        state->active(c.open ? c.chatId : QStringLiteral("elsewhere"));
        state->draft(QString());
        const ReplyQuote quote{.name = "Bob", .text = "question", .msgId = "m7"};
        const QString key = waiting(c.chatId, "lost words");
        // waiting() takes no quote, so it is put on the entry afterwards.
        state->outboxState.outbox.last().replyQuote = quote;
        // For the closed chat the draft is written straight into the map, because the composer
        // then belongs to "elsewhere".
        if (c.open) state->draft(QStringLiteral("new text"));
        else state->openChat.drafts.insert(c.chatId, QStringLiteral("new text"));
        run(state->flushOutbox());
        EXPECT_EQ(state->openChat.drafts.value(c.chatId), QStringLiteral("lost words\nnew text"));
        if (c.open) {
            EXPECT_EQ(state->openChat.draftText, QStringLiteral("lost words\nnew text"));
            ASSERT_TRUE(state->replyTo());
            EXPECT_EQ(state->replyTo()->msgId, QStringLiteral("m7"));
            // Otherwise the quote would still be set in the next pass and could satisfy its check
            // without having been restored.
            state->replyTo(std::nullopt);
        }
        EXPECT_TRUE(texts(c.chatId).isEmpty());
    }
}

TEST_F(OutboxQueueTest, ASlowModeRefusalToastsItsWaitOnce) {
    AppState *raw = state.get();
    TolvarServiceCallbacks callbacks;
    // wireLiveMessages() passes no slow mode callback, so this test builds a facade of its own.
    callbacks.onSlowmode = [raw](const QString &, int seconds) { raw->onSlowmodeRejected(seconds); };
    service = std::make_unique<TolvarServiceImpl>(
        true, [raw] { return raw->auth().token; }, std::move(callbacks),
        TolvarServiceEnv{.channel = backend.channel(),
                         .retryWait = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }});
    state->service = service.get();
    run(service->setMyUserId(QStringLiteral("u1")));
    // The wait travels in the error text: the 30 after the colon is the number of seconds expected
    // in the toast.
    backend.fail(chatPath("SendMessage"), grpc::StatusCode::RESOURCE_EXHAUSTED, "slowmode:30");
    state->active(kGroup);
    testing_support::ToastLog toasts(*state);
    waiting(kGroup, "too soon");
    run(state->flushOutbox());
    // The whole list is compared, so a general "cannot send" toast following the slow mode one
    // would fail the test.
    EXPECT_EQ(toasts.texts(), QStringList{l10n::tr("Медленный режим: подождите") + " 30 " + l10n::tr("сек.")});
    EXPECT_EQ(state->openChat.draftText, QStringLiteral("too soon"));
}

TEST_F(OutboxQueueTest, RestartKeepsFreshEntriesAheadOfNewOnesAndDropsOldOnes) {
    const qint64 nowMs = nowSecs * 1000;
    const OutboxStore store(*prefs);
    // Written directly to the store, as an earlier run would have left it. "old" is one
    // millisecond past the age limit and "fresh" one second old.
    store.save("u1",
               {OutboxEntry{
                    .clientMsgId = "old", .chatId = kGroup, .text = "stale", .queuedAtMs = nowMs - kOutboxMaxAgeMs - 1},
                OutboxEntry{.clientMsgId = "fresh", .chatId = kGroup, .text = "kept", .queuedAtMs = nowMs - 1000}});
    state->service = nullptr;  // queued while offline
    const QString key = queue(kGroup, "typed since");
    run(state->_loadOutbox());
    QStringList keys;
    for (const OutboxEntry &e : state->outboxState.outbox) keys << e.clientMsgId;
    // "fresh" enters memory after the new text was queued, yet has to lead, since it was written
    // first.
    EXPECT_EQ(keys, QStringList({"fresh", key}));
    QStringList storedKeys;
    for (const OutboxEntry &e : store.load("u1")) storedKeys << e.clientMsgId;
    // Loading also has to bring the disk in line with the merged queue, without "old" and in the
    // same order.
    EXPECT_EQ(storedKeys, keys);

    state->service = service.get();
    serveSends();
    run(state->flushOutbox());
    EXPECT_EQ(sentTexts(), QStringList({"kept", "typed since"}));
    EXPECT_TRUE(store.load("u1").isEmpty());
}

TEST_F(OutboxQueueTest, AFlushDropsEntriesThatWaitedPastSevenDays) {
    state->service = nullptr;  // queued while offline
    queue(kGroup, "aged");
    // Stops ten seconds short of the limit, so that "aged" is still valid when "fresh" is queued.
    // The next step of 20 seconds puts it ten seconds over while "fresh" is 20 seconds old,
    // leaving the flush to drop it.
    nowSecs += kOutboxMaxAgeMs / 1000 - 10;
    queue(kGroup, "fresh");
    nowSecs += 20;  // "aged" has waited seven days and ten seconds
    state->service = service.get();
    serveSends();
    run(state->flushOutbox());
    EXPECT_EQ(sentTexts(), QStringList({"fresh"}));
    EXPECT_TRUE(state->outboxState.outbox.isEmpty());
    EXPECT_TRUE(OutboxStore(*prefs).load("u1").isEmpty()) << "nor kept on disk";
}

TEST_F(OutboxQueueTest, DirectChatEntriesNeverReachTheDisk) {
    state->service = nullptr;
    queue(QStringLiteral("dm_u1_u2"), "secret");
    queue(kGroup, "public");
    const QList<OutboxEntry> onDisk = OutboxStore(*prefs).load("u1");
    ASSERT_EQ(onDisk.size(), 1);
    EXPECT_EQ(onDisk.first().text, QStringLiteral("public"));
    EXPECT_EQ(state->outboxState.outbox.size(), 2);
    // After a restart the direct chat's bubble has no entry left and is not kept.
    const Message bubble = state->msgs.value("dm_u1_u2").first();
    // Emptying the list in memory stands for the restart: loading can bring back just what the
    // disk held, which is the group's entry.
    state->outboxState.outbox.clear();
    run(state->_loadOutbox());
    EXPECT_FALSE(state->_outboxKeeps(bubble));
    EXPECT_TRUE(state->_outboxKeeps(state->msgs.value(kGroup).first()));
}

TEST_F(OutboxQueueTest, TheTwoHundredAndFirstDropsTheOldest) {
    state->service = nullptr;
    const QString first = queue(kGroup, "t0");
    // Runs up to and including the capacity, so together with "t0" one text too many is queued.
    // With no service set nothing is sent, and the overflow alone can shorten the queue.
    for (int i = 1; i <= kOutboxCapacity; ++i) queue(kGroup, "t" + QString::number(i));
    ASSERT_EQ(state->outboxState.outbox.size(), kOutboxCapacity);
    EXPECT_EQ(state->outboxState.outbox.first().text, QStringLiteral("t1"));
    EXPECT_NE(state->outboxState.outbox.first().clientMsgId, first);
    EXPECT_EQ(OutboxStore(*prefs).load("u1").size(), kOutboxCapacity);
}

TEST_F(OutboxQueueTest, AGenerationMoveDuringTheSendKeepsTheEntry) {
    using namespace std::chrono_literals;
    serveSends({}, 300ms);
    const QString key = queue(kGroup, "in flight");
    ASSERT_TRUE(spinUntil([&] { return !backend.calls(chatPath("SendMessage")).empty(); }));
    // The same user signs out and in again while the answer is on its way.
    run(service->setMyUserId(QString()));
    // The user id ends as it began, so comparing ids could not tell that the answer belongs to the
    // earlier sign-in. That answer must change nothing: the entry and bubble stay, no failure is
    // counted, and no toast or returned draft appears.
    run(service->setMyUserId(QStringLiteral("u1")));
    ASSERT_TRUE(spinUntil([&] { return state->outboxState._outboxSending.isEmpty(); }));
    ASSERT_EQ(state->outboxState.outbox.size(), 1);
    EXPECT_EQ(state->outboxState.outbox.first().clientMsgId, key);
    EXPECT_FALSE(state->outboxState._outboxFailures.contains(key));
    EXPECT_FALSE(toast());
    EXPECT_EQ(texts(kGroup), QStringList({"in flight"}));
    EXPECT_TRUE(state->openChat.drafts.isEmpty());
    // The next flush sends it again under the same key.
    serveSends();
    run(state->flushOutbox());
    const auto sends = requests("SendMessage");
    // The calls were not cleared, so the first is the send whose answer was disregarded and the
    // second is the repeat. The unchanged key is what lets an idempotent server recognise the
    // repeat as the same text.
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].requestAs<tolvar::SendRequest>().client_msg_id(), key.toStdString());
    EXPECT_TRUE(state->outboxState.outbox.isEmpty());
}

}  // namespace outbox_test

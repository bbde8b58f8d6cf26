/*
 * Builds the common ground of the outbox tests: a real service facade over the fake backend's
 * channel, joined both ways to the app state. Tests put a text in the queue either through
 * queueOutboxSend, which may start sending, or directly as a waiting entry that rests until a
 * flush. They then pump the event loop and compare the recorded requests with the timeline. The
 * facade has to be wired to the current state before a stream is opened on it.
 */
#include "outbox_fixture.h"

#include "services/tolvar_service_callbacks.h"

namespace outbox_testing {

using startup_testing::run;

tolvar::Message storedText(const std::string &id, qint64 seq, const std::string &text, qint64 timeUnix) {
    tolvar::Message m;
    m.set_id(id);
    m.set_seq(seq);
    m.set_text(text);
    m.set_out(true);
    m.set_sender_id("u1");
    m.set_sender("Demo User");
    m.set_time_unix(timeUnix);
    return m;
}

OutboxTest::OutboxTest() { wireLiveMessages(); }

void OutboxTest::wireLiveMessages() {
    AppState *raw = state.get();
    TolvarServiceCallbacks callbacks;
    callbacks.onMessage = [raw](const QString &chatId, const Message &message) { raw->ingestRemote(chatId, message); };
    // The retry wait returns at once, so retries inside the service cost the tests no time.
    service = std::make_unique<TolvarServiceImpl>(
        true, [raw] { return raw->auth().token; }, std::move(callbacks),
        TolvarServiceEnv{.channel = backend.channel(),
                         .retryWait = [](std::chrono::milliseconds) -> QCoro::Task<> { co_return; }});
    // The assignment above has destroyed the previous facade, so the state's plain pointer must be
    // renewed before anything uses it.
    state->service = service.get();
    run(service->setMyUserId(QStringLiteral("u1")));
}

std::shared_ptr<fakes::FakeStream> OutboxTest::openStream() {
    run(service->connect());
    return backend.nextStream();
}

QString OutboxTest::queue(const QString &chatId, const QString &text) {
    QList<Message> &timeline = state->msgs[chatId];
    Message m;
    m.out = true;
    m.text = text;
    m.timeUnix = nowSecs;
    timeline.append(m);
    state->queueOutboxSend(timeline.last(), chatId, text);
    // Read from the timeline, because `m` is a copy made before queueOutboxSend ran and carries no
    // key.
    return *state->msgs[chatId].last().clientKey;
}

QString OutboxTest::waiting(const QString &chatId, const QString &text) {
    const QString key = newClientMsgId();
    Message m = flow_testing::localSend(key, text, nowSecs);
    state->msgs[chatId].append(m);
    state->outboxState.outbox.append(
        OutboxEntry{.clientMsgId = key, .chatId = chatId, .text = text, .queuedAtMs = nowSecs * 1000});
    return key;
}

QStringList OutboxTest::sentTexts() {
    QStringList out;
    for (const auto &call : requests("SendMessage"))
        out << QString::fromStdString(call.requestAs<tolvar::SendRequest>().text());
    return out;
}

bool OutboxTest::spinUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met just at the timeout still counts.
    return done();
}

void OutboxTest::serveSends(std::function<std::optional<grpc::StatusCode>(const std::string &)> fail,
                            std::chrono::milliseconds delay) {
    backend.on(chatPath("SendMessage"), [this, fail, delay](const fakes::FakeCall &call) {
        const auto request = call.requestAs<tolvar::SendRequest>();
        if (fail) {
            if (const auto code = fail(request.text())) return fakes::FakeReply::failure(*code, "refused", delay);
        }
        std::lock_guard lock(sendMutex);
        // Refusals do not advance the number: if "one" is refused, "two" becomes "s1".
        ++stored;
        return fakes::FakeReply::of(storedText("s" + std::to_string(stored), stored, request.text(), nowSecs), delay);
    });
}

}  // namespace outbox_testing

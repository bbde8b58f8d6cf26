#pragma once
// The outbox and send tests' window: the message-flow fixture with a facade whose live messages
// reach the state (onMessage -> ingestRemote), a scriptable SendMessage on the fake backend, and
// helpers that queue texts with their bubbles and read what the server received.

#include "message_flow_fixture.h"

#include "services/outbox_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <mutex>

namespace outbox_testing {

/// A wire message as the server stores a text the user sent.
tolvar::Message storedText(const std::string &id, qint64 seq, const std::string &text, qint64 timeUnix);

class OutboxTest : public flow_testing::MessageFlowTest {
protected:
    OutboxTest();

    /// Replaces the fixture's facade by one whose live messages go to the state.
    void wireLiveMessages();
    /// Opens the live stream and takes its server side.
    std::shared_ptr<fakes::FakeStream> openStream();
    /// Appends a bubble to `chatId` and queues it; answers its client key.
    QString queue(const QString &chatId, const QString &text);
    /// An entry waiting in the queue with its bubble, as after an earlier transient failure.
    QString waiting(const QString &chatId, const QString &text);
    /// The texts of the SendMessage requests in arrival order.
    QStringList sentTexts();
    /// Runs the event loop until `done` or the timeout; answers `done()`.
    bool spinUntil(const std::function<bool()> &done, int timeoutMs = 5000);
    /// Answers every SendMessage with a stored copy ("s1", "s2", …) unless `fail` gives a status
    /// for the request's text.
    void serveSends(std::function<std::optional<grpc::StatusCode>(const std::string &text)> fail = {},
                    std::chrono::milliseconds delay = {});
    std::optional<QString> toast() const { return state->composer.toast; }

    std::mutex sendMutex;
    int stored = 0;  // SendMessage answers given, under sendMutex
};

}  // namespace outbox_testing

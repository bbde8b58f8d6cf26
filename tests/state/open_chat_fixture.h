#pragma once
// The message-flow fixture with what the tests of opening a chat share: waiting for the state to
// settle, firing a history retry by hand, wire pages and rows.

#include "message_flow_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace open_chat_testing {

using flow_testing::incoming;
using flow_testing::row;
using startup_testing::run;
using startup_testing::value;

/// A wire message of history.
inline tolvar::Message wireMessage(const QString &id, qint64 seq, const QString &text = QStringLiteral("t")) {
    tolvar::Message m;
    m.set_id(id.toStdString());
    m.set_seq(seq);
    m.set_text(text.toStdString());
    m.set_time_unix(1'000 + seq);
    m.set_sender_id("u2");
    return m;
}

inline tolvar::MessageList wireList(const QList<tolvar::Message> &messages, bool hasMore = false) {
    tolvar::MessageList list;
    for (const auto &m : messages) *list.add_messages() = m;
    list.set_has_more(hasMore);
    return list;
}

class OpenChatTest : public flow_testing::MessageFlowTest {
protected:
    /// Pumps events until `done` holds; bounded so that a broken case fails instead of hanging.
    static bool settle(const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    /// The pending retry timer of `key`, or null.
    QTimer *retryTimer(const QString &key) const { return state->paging._historyRetryTimers.value(key).data(); }
    /// Fires the pending retry of `key` now, as its timer would.
    static void fire(QTimer *timer) { QMetaObject::invokeMethod(timer, "timeout"); }
    size_t historyCalls() const { return backend.calls(chatPath("GetHistory")).size(); }
    /// Makes `chatId` the open chat without running the opening's steps.
    void openQuietly(const QString &chatId) { state->openChat.activeChatId = chatId; }
};

}  // namespace open_chat_testing

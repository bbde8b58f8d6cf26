#pragma once
// The window state the message-flow tests share: the real facade on the fake backend over TLS, a
// signed-in user "u1" (user name "demo"), the state's clock fixed at `nowSecs`, and every keyed
// timeline change recorded. Helpers build messages and chat rows and read what the backend got.

#include "app_state_startup_fixture.h"

#include "chat.pb.h"

#include <QStringList>

namespace flow_testing {

/// A server message of chat history: id, sequence, text, time.
Message incoming(const QString &id, qint64 seq, const QString &text, qint64 timeUnix = 0);
/// A local message the user just sent: no id, a client key, outgoing.
Message localSend(const QString &clientKey, const QString &text, qint64 timeUnix = 0);
/// A chat row.
Chat row(const QString &id, const QString &name, bool group = false, const QString &kind = QString());

class MessageFlowTest : public startup_testing::StartupTest {
protected:
    MessageFlowTest();

    /// (Re)builds the state like StartupTest::makeState (with `env`) and wires the fixture's
    /// clock and timeline recorder; keeps the signed-in user.
    void remakeState(AppStateEnv env = {});
    /// The texts of a chat's timeline, in order ("" for a message without text).
    QStringList texts(const QString &chatId) const;
    QStringList ids(const QString &chatId) const;
    /// Waits until every call the state started has reached the backend (a barrier call on the
    /// same channel), then gives the requests of `method` ("MarkRead") in arrival order.
    std::vector<fakes::FakeCall> requests(const char *method);
    /// The same, waiting (up to 5 s) until at least `expected` of them have arrived: calls started
    /// together can reach the server's handlers in any order, so the barrier alone can pass one
    /// that is still on its way.
    std::vector<fakes::FakeCall> requests(const char *method, size_t expected);
    /// The stand-in calls beginning `prefix`.
    QStringList standIns(const QString &prefix) const;

    qint64 nowSecs = 1'750'000'000;
    QList<TimelineChange> timelineChanges;
};

}  // namespace flow_testing

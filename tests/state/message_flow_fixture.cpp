/*
 * Builds a signed-in application state on a fake backend and reads back what that state shows and
 * sends. The constructor scripts the backend's answer about the user before remakeState() builds
 * the state, stores a token and restores the session from it. Tests then act on the state, and the
 * readers below turn its timelines, recorded calls and the backend's log into plain lists to
 * compare.
 */
#include "message_flow_fixture.h"

#include "services/auth_token_store.h"
#include "services/secret_store.h"

#include "auth.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace flow_testing {

using startup_testing::run;

namespace {

// Passed to SecretStore as its wait function, so any delay it asks for ends at once.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

}  // namespace

Message incoming(const QString &id, qint64 seq, const QString &text, qint64 timeUnix) {
    Message m;
    m.id = id;
    m.seq = seq;
    m.text = text;
    m.timeUnix = timeUnix;
    m.sender = QStringLiteral("Bob");
    m.senderId = QStringLiteral("u2");
    return m;
}

Message localSend(const QString &clientKey, const QString &text, qint64 timeUnix) {
    Message m;
    m.clientKey = clientKey;
    m.out = true;
    m.text = text;
    m.timeUnix = timeUnix;
    return m;
}

Chat row(const QString &id, const QString &name, bool group, const QString &kind) {
    Chat chat;
    chat.id = id;
    chat.name = name;
    chat.group = group;
    chat.kind = kind;
    return chat;
}

MessageFlowTest::MessageFlowTest() {
    tolvar::AuthResponse me;
    me.mutable_user()->set_id("u1");
    me.mutable_user()->set_name("Demo User");
    me.mutable_user()->set_username("demo");
    backend.reply("/tolvar.AuthService/Me", me);
    remakeState();
}

// The token has to be saved before restore(), which signs in from it. The counters are reset last,
// so that a test sees only what it caused itself.
void MessageFlowTest::remakeState(AppStateEnv env) {
    makeState(std::move(env));
    // Reads nowSecs at each call, so a test can move the clock by changing that field.
    state->setClock([this] { return QDateTime::fromSecsSinceEpoch(nowSecs); });
    QObject::connect(state.get(), &AppState::timelineChanged, state.get(),
                     [this](const TimelineChange &change) { timelineChanges.append(change); });
    run(AuthTokenStore(SecretStore(secure, *prefs, "tolvar_token", noWait)).save(QStringLiteral("tok")));
    run(state->auth().restore());
    EXPECT_EQ(state->auth().status, AuthStatus::signedIn);
    state->standInCalls.clear();
    notifications = 0;
}

QStringList MessageFlowTest::texts(const QString &chatId) const {
    QStringList out;
    for (const Message &m : state->msgs.value(chatId)) out << m.text.value_or(QString());
    return out;
}

QStringList MessageFlowTest::ids(const QString &chatId) const {
    QStringList out;
    // "-" marks a message without an id, such as one from localSend().
    for (const Message &m : state->msgs.value(chatId)) out << m.id.value_or(QStringLiteral("-"));
    return out;
}

std::vector<fakes::FakeCall> MessageFlowTest::requests(const char *method) {
    run(service->markUnread(QStringLiteral("barrier"), true));
    std::vector<fakes::FakeCall> out;
    for (const auto &call : backend.calls(chatPath(method))) {
        // The barrier is itself a MarkUnread call, so it is left out when a test asks for that
        // method.
        if (std::string_view(method) == "MarkUnread" &&
            call.requestAs<tolvar::MarkUnreadRequest>().chat_id() == "barrier")
            continue;
        out.push_back(call);
    }
    return out;
}

// Each pass sends a new barrier and reads the whole log again. After 5 s it returns what has
// arrived, possibly fewer than `expected`, so callers still check the size.
std::vector<fakes::FakeCall> MessageFlowTest::requests(const char *method, size_t expected) {
    std::vector<fakes::FakeCall> out = requests(method);
    QElapsedTimer clock;
    clock.start();
    while (out.size() < expected && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        out = requests(method);
    }
    return out;
}

QStringList MessageFlowTest::standIns(const QString &prefix) const {
    QStringList out;
    for (const QString &call : state->standInCalls)
        if (call.startsWith(prefix)) out << call;
    return out;
}

}  // namespace flow_testing

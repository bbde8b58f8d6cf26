// Test helper for the outbox kill test: a window's state and facade against the parent's fake
// server, signed in as "u1", with the preferences (and so the outbox) in the parent's folder.
//   outbox_kill_child <folder> <address> <tag> send|drain
// Both modes load the stored outbox and flush it. "send" then queues texts into four group
// chats without end, printing "queued <key> <chat> <text>" for each once queueOutboxSend has
// returned (its store write is then on disk), until the parent kills it; a sub-window's state on
// the same preferences queues into two chats of its own beside it, as a full chat window would.
// "drain" flushes until the queue is empty, prints "drained" and exits.

#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "services/tolvar_service_impl.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "support/app_state_test_access.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// More entries than this waiting in a window pauses its queueing, and twice as many in both
// windows together pauses both, so that the stored queue, which the two share, never reaches its
// capacity (which would drop the oldest texts by design) while the server is slow. The main
// window's queue also holds what an earlier run's sub-window left, so its own limit alone would
// let the sub-window grow the shared queue run after run.
constexpr qsizetype kMostWaiting = 40;
constexpr int kChats = 4;

QCoro::Task<> shortWait(std::chrono::milliseconds) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(2);
    co_await timer;
}

void say(const QByteArray &line) {
    // One write of the whole line, so that a kill never leaves half of it in the pipe.
    const QByteArray out = line + '\n';
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fflush(stdout);
}

bool idle(const AppState &state) {
    return !state.outboxState._outboxFlushing && state.outboxState._outboxSending.isEmpty();
}

/// Restarts the flush whenever it stopped with entries left (a transient failure stops it).
void keepFlushing(AppState &state) {
    if (idle(state) && !state.outboxState.outbox.isEmpty()) appstate::logged(state.flushOutbox(), "flushOutbox");
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: outbox_kill_child <folder> <address> <tag> send|drain\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::string address = argv[2];
    const QString tag = QString::fromLocal8Bit(argv[3]);
    const bool drain = std::string_view(argv[4]) == "drain";

    QFile cert(folder + QStringLiteral("/root.pem"));
    if (!cert.open(QIODevice::ReadOnly)) return 3;
    const auto channel = makeChannel(address, cert.readAll().toStdString());
    platform::PreferencesStore prefs(folder + QStringLiteral("/prefs.json"));
    platform::MemorySecureStore secure;
    const auto tokenStore = [&] {
        return AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), shortWait));
    };

    const AppStateEnv env{.preferences = &prefs,
                          .secureStore = &secure,
                          .supportDir = folder,
                          .chatsSnapshotDelay = std::chrono::hours(1),
                          .historySnapshotDelay = std::chrono::hours(1),
                          .autoSyncInterval = std::chrono::hours(1)};
    AppState state(env);
    AppState sub(env);
    sub.subWindow = true;
    QCoro::waitFor(tokenStore().save(QStringLiteral("tok")));
    for (AppState *s : {&state, &sub}) {
        AppStateTestAccess::setAuth(
            *s, AuthControllerEnv{.channel = channel, .tokenStore = tokenStore(), .preferences = &prefs});
        QCoro::waitFor(s->auth().restore());
        if (s->auth().status != AuthStatus::signedIn) return 4;
    }

    TolvarServiceImpl service(
        true, [&state] { return state.auth().token; }, TolvarServiceCallbacks{},
        TolvarServiceEnv{.channel = channel, .retryWait = shortWait, .secureStore = &secure, .preferences = &prefs});
    TolvarServiceImpl subService(
        false, [&sub] { return sub.auth().token; }, TolvarServiceCallbacks{},
        TolvarServiceEnv{.channel = channel, .retryWait = shortWait, .secureStore = &secure, .preferences = &prefs});
    state.service = &service;
    sub.service = &subService;
    QCoro::waitFor(service.setMyUserId(QStringLiteral("u1")));
    QCoro::waitFor(subService.setMyUserId(QStringLiteral("u1")));
    QCoro::waitFor(state._loadOutbox());
    QCoro::waitFor(sub._loadOutbox());
    say("ready");
    keepFlushing(state);

    int sent = 0;
    // Queues the next text of `window` into one of its chats: "g0".."g3", or two chats of this
    // run's sub-window ("gs<tag>_0", "gs<tag>_1"; a later run's main window sends what it left).
    const auto queueNext = [&](AppState &window, const QString &prefix, int chats) {
        if (window.outboxState.outbox.size() >= kMostWaiting) return;
        if (state.outboxState.outbox.size() + sub.outboxState.outbox.size() >= 2 * kMostWaiting) return;
        const QString chatId = prefix + QString::number(sent % chats);
        const QString text = QStringLiteral("%1-%2").arg(tag).arg(sent++);
        QList<Message> &timeline = window.msgs[chatId];
        Message bubble;
        bubble.out = true;
        bubble.text = text;
        timeline.append(bubble);
        window.queueOutboxSend(timeline.last(), chatId, text);
        say("queued " + window.msgs[chatId].last().clientKey.value_or(QString()).toUtf8() + ' ' + chatId.toUtf8() +
            ' ' + text.toUtf8());
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &state, [&] {
        if (drain) {
            if (state.outboxState.outbox.isEmpty() && idle(state)) {
                say("drained");
                std::_Exit(0);
            }
        } else {
            queueNext(state, QStringLiteral("g"), kChats);
            queueNext(sub, QStringLiteral("gs%1_").arg(tag), 2);
        }
        keepFlushing(state);
        keepFlushing(sub);
    });
    tick.start(1);
    return QCoreApplication::exec();
}

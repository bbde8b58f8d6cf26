// The chat sub-windows' costs.
//   SubWindow/OpenFullChat       a second engine with the full chat window (its own sub-window
//                                state and facade, the chat listed from the account's sealed
//                                snapshot; the server lists the same chats) from nothing to the
//                                first paint of the pane with the chat open
//   SubWindow/HandBuiltPane      the reference: a second state, facade and ChatPanel over the same
//                                snapshot, built by hand in one top-level widget, to the same paint
//   SubWindow/MiniMessagesPush/N a "messages" push of N messages into the mini chat sub-window's
//                                view through its channel, with the list's repaint; 100 against
//                                50 is the push's growth
// Each open is one run of its own: the account, its snapshot and the fake server stay, the window
// and everything it made go after the run.

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "app/full_chat_window.h"
#include "bench/support/demo_account.h"
#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "features/chat/pane/chat_panel.h"
#include "features/modals/mini/mini_chat_window.h"
#include "platform/engine/engine.h"
#include "platform/multi_window/multi_window.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"

#include "chat.pb.h"
#include "tests/support/app_state_test_access.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace sub_window_bench {

namespace {

constexpr int kSnapshotChats = 200;
constexpr int kHistoryMessages = 50;
const QString kOpenChat = QStringLiteral("c7");
const QString kSubTokenKey = QStringLiteral("tolvar_token");

/// A signed-in account with its sealed chat-list snapshot, and the fake server it talks to: the
/// same chats, the open chat's history as one page of texts, everything else empty.
class SubWindowAccount {
public:
    SubWindowAccount()
        : prefs(_dir.filePath(QStringLiteral("prefs.json"))) {
        QCoro::waitFor(tokens().save(QStringLiteral("tok")));
        const tolvar::ChatList wire = bench::sealDemoSnapshot(secure, _dir.path(), kSnapshotChats);
        bench::answerMeAsDemo(_backend);
        tolvar::MessageList history;
        for (int i = 0; i < kHistoryMessages; ++i) {
            tolvar::Message *m = history.add_messages();
            m->set_id("m" + std::to_string(i));
            m->set_text("A message of the open chat, number " + std::to_string(i));
            m->set_out(i % 3 == 0);
            m->set_sender_id(i % 3 == 0 ? "u1" : "u2");
            m->set_seq(i + 1);
            m->set_time_unix(1'750'000'000 - (kHistoryMessages - i) * 60);
        }
        _backend.reply("/tolvar.ChatService/GetHistory", history);
        // The server lists the same chats, so that its answer, should it come before the disk's,
        // changes nothing the window shows.
        _backend.reply("/tolvar.ChatService/GetChats", wire);
        _backend.onUnscripted([](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::ChatList()); });
        _channel = makeChannel(_backend.address(), fakes::sharedTestCertificate().certificatePem);
    }

    AuthTokenStore tokens() { return AuthTokenStore(SecretStore(secure, prefs, kSubTokenKey)); }

    BootstrapEnv env() {
        BootstrapEnv env;
        env.channel = _channel;
        env.state = AppStateEnv{.preferences = &prefs, .secureStore = &secure, .supportDir = _dir.path()};
        env.prepare = [this](AppState &state) {
            AppStateTestAccess::setAuth(
                state, AuthControllerEnv{.channel = _channel, .tokenStore = tokens(), .preferences = &prefs});
        };
        return env;
    }

private:
    QTemporaryDir _dir;

public:
    platform::PreferencesStore prefs;
    platform::MemorySecureStore secure;

private:
    fakes::FakeBackend _backend;
    std::shared_ptr<grpc::Channel> _channel;
};

/// Watches every paint of the application and notes the first one inside a pane at or under
/// `scope` while the pane's state has the chat open. The pane may be made after the watch starts
/// (a window builds it once signed in), so every paint is looked up to its pane as it comes.
/// The paint ends at the next event the loop hands out (a queued call, a timer, an update, a
/// socket): what the loop does after it, such as handling replies that came in meanwhile, is not
/// part of the pane's first paint and is not timed.
class PanePaintProbe : public QObject {
public:
    explicit PanePaintProbe(const QElapsedTimer &clock)
        : _clock(clock) {
        qApp->installEventFilter(this);
    }
    ~PanePaintProbe() override { qApp->removeEventFilter(this); }

    void watch(QWidget *scope, AppState *state) {
        _scope = scope;
        _state = state;
    }
    bool painted() const { return _painted; }
    /// The clock's reading when the paint had ended, or now while it is ending.
    qint64 paintedAt() const { return _endedAt >= 0 ? _endedAt : _clock.nsecsElapsed(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (_painted) {
            if (_endedAt < 0 && handedOutByTheLoop(event->type())) _endedAt = _clock.nsecsElapsed();
            return false;
        }
        if (event->type() != QEvent::Paint || !_scope || !_state) return false;
        auto *pane = qobject_cast<QWidget *>(watched);
        while (pane && !qobject_cast<ChatPanel *>(pane)) pane = pane->parentWidget();
        if (!pane || (pane != _scope && !_scope->isAncestorOf(pane))) return false;
        if (_state->active() == kOpenChat) _painted = true;
        return false;
    }

private:
    static bool handedOutByTheLoop(QEvent::Type type) {
        return type == QEvent::MetaCall || type == QEvent::Timer || type == QEvent::UpdateRequest ||
               type == QEvent::SockAct || type == QEvent::DeferredDelete;
    }

    const QElapsedTimer &_clock;
    QPointer<QWidget> _scope;
    QPointer<AppState> _state;
    bool _painted = false;
    qint64 _endedAt = -1;
};

/// Runs the event loop until `done` holds; false after 20 s. The loop sleeps until an event comes
/// (processEvents with a time limit never waits, and spinning would take the processor from the
/// threads that answer the window), and a timer wakes it at the limit.
template <typename Done>
bool spinUntil(Done done) {
    QElapsedTimer limit;
    limit.start();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(20'000);
    while (!done()) {
        if (limit.elapsed() > 20'000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/// Lets the deferred deletions of a closed window run.
void settleAfterClose() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void SubWindowOpenFullChat(benchmark::State &state) {
    SubWindowAccount account;
    qint64 windowId = 7000;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PanePaintProbe probe(clock);
        auto engine = std::make_unique<platform::Engine>(platform::EngineProject{}, QString(), ++windowId);
        const BootstrapEnv env = account.env();
        AppStateProvider *root = nullptr;
        {
            const RootViewEngineScope scope(*engine);
            root = makeFullChatRoot([env](QObject *owner) { return createConnectedAppState(owner, true, env); },
                                    kOpenChat, [] {});
            engine->setRootView(root);
        }
        QWidget *view = engine->view();
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(900, 640);
        view->show();
        AppState *sub = root->state();
        probe.watch(root, sub);
        const bool painted = spinUntil([&] { return probe.painted(); });
        state.SetIterationTime(probe.paintedAt() / 1e9);
        if (!painted) state.SkipWithError("the pane never painted the chat");
        engine.reset();
        settleAfterClose();
        if (!painted) break;
    }
}

void SubWindowHandBuiltPane(benchmark::State &state) {
    SubWindowAccount account;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PanePaintProbe probe(clock);
        auto top = std::make_unique<QWidget>();
        top->setAttribute(Qt::WA_DontShowOnScreen);
        AppState *sub = createConnectedAppState(top.get(), true, account.env());
        auto *pane = new ChatPanel(*sub, top.get());
        probe.watch(pane, sub);
        bool opened = false;
        QObject::connect(sub, &AppState::changed, pane, [sub, &opened] {
            if (opened) return;
            const bool listed =
                std::any_of(sub->chats.cbegin(), sub->chats.cend(), [](const Chat &c) { return c.id == kOpenChat; });
            if (!listed) return;
            opened = true;
            sub->openChatWith(kOpenChat);
        });
        top->resize(900, 640);
        pane->setGeometry(top->rect());
        top->show();
        const bool painted = spinUntil([&] { return probe.painted(); });
        state.SetIterationTime(probe.paintedAt() / 1e9);
        if (!painted) state.SkipWithError("the pane never painted the chat");
        top.reset();
        settleAfterClose();
        if (!painted) break;
    }
}

BENCHMARK(SubWindowOpenFullChat)
    ->Name("SubWindow/OpenFullChat")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(SubWindowHandBuiltPane)
    ->Name("SubWindow/HandBuiltPane")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

/// The push's argument: `count` messages as the main window sends them, a JSON array as text.
QString pushedMessages(int count, int round) {
    QJsonArray messages;
    for (int i = 0; i < count; ++i) {
        QJsonObject m{{QStringLiteral("out"), i % 3 == 0},
                      {QStringLiteral("text"),
                       QStringLiteral("Message %1 of round %2, a line of ordinary length").arg(i).arg(round)}};
        if (i % 3 != 0) m.insert(QStringLiteral("sender"), QStringLiteral("Mira"));
        messages.append(m);
    }
    return QString::fromUtf8(QJsonDocument(messages).toJson(QJsonDocument::Compact));
}

void SubWindowMiniMessagesPush(benchmark::State &state) {
    const int count = int(state.range(0));
    MiniChatView view({7999, {}, nullptr}, QJsonObject{{QStringLiteral("w"), QStringLiteral("mini")},
                                                       {QStringLiteral("chatId"), QStringLiteral("g_team")},
                                                       {QStringLiteral("name"), QStringLiteral("Команда")},
                                                       {QStringLiteral("canPost"), true}});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(340, 460);
    view.show();
    QCoreApplication::processEvents();
    // Two argument texts that differ, so that every push changes what the list shows.
    const QString pushes[2] = {pushedMessages(count, 0), pushedMessages(count, 1)};
    QImage target(340, 460, QImage::Format_ARGB32_Premultiplied);
    int round = 0;
    for (auto _ : state) {
        const QString messages = pushes[round++ % 2];
        QCoro::waitFor(platform::MultiWindow::invokeChannelMethod(QString::fromLatin1(mini::kMiniPushChannel),
                                                                  QStringLiteral("messages"), messages));
        QPainter painter(&target);
        view.render(&painter);
    }
    state.counters["messages"] = double(view.messages().size());
}
BENCHMARK(SubWindowMiniMessagesPush)
    ->Name("SubWindow/MiniMessagesPush")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace sub_window_bench

// The full chat sub-window's frame against the TLS fake backend, on a sub-window state of its
// own: the chat of its start arguments opens once, when the first load lists it; without a chat
// id nothing opens; signed out it shows the sign-in line; its close button and "window_close"
// hide and close the window once.

#include "app/app_state_provider.h"
#include "app/bootstrap.h"
#include "app/full_chat_window.h"
#include "app/view_table.h"
#include "support/app_state_test_access.h"
#include "features/chat/pane/chat_panel.h"
#include "fake_window_manager.h"
#include "fakes/fake_backend.h"
#include "fakes/test_certificate.h"
#include "features/modals/mini/sub_window_shutdown.h"
#include "platform/engine/engine.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/grpc_channel.h"
#include "services/secret_store.h"
#include "services/tolvar_service_impl.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "support/ui_test.h"

#include "auth.pb.h"
#include "chat.pb.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace full_chat_window_test {

namespace {

using testing_support::waitUntil;

class FullChatWindowTest : public ::testing::Test {
protected:
    FullChatWindowTest()
        : prefs(dir.filePath("prefs.json")) {
        tolvar::AuthResponse me;
        me.set_token("tok");
        me.mutable_user()->set_id("u1");
        me.mutable_user()->set_name("Demo");
        backend.reply("/tolvar.AuthService/Me", me);
        backend.onUnscripted([](const fakes::FakeCall &) { return fakes::FakeReply::of(tolvar::ChatList()); });
    }
    ~FullChatWindowTest() override { delete root; }

    AuthTokenStore tokens() { return AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"))); }

    void serveChats(std::initializer_list<const char *> ids) {
        tolvar::ChatList list;
        for (const char *id : ids) {
            tolvar::Chat *c = list.add_chats();
            c->set_id(id);
            c->set_name(std::string("Chat ") + id);
            c->set_time_unix(1'000);
        }
        backend.reply("/tolvar.ChatService/GetChats", list);
    }

    PoppedChatShell *open(const QString &chatId, bool savedSignIn = true) {
        if (savedSignIn) QCoro::waitFor(tokens().save(QStringLiteral("tok")));
        BootstrapEnv env;
        env.channel = makeChannel(backend.address(), fakes::sharedTestCertificate().certificatePem);
        env.prepare = [this](AppState &state) {
            AppStateTestAccess::setAuth(
                state, AuthControllerEnv{.channel = backend.channel(), .tokenStore = tokens(), .preferences = &prefs});
        };
        env.updates = &updates;
        root = makeFullChatRoot([env](QObject *owner) { return createConnectedAppState(owner, true, env); }, chatId,
                                [] {});
        root->resize(900, 640);
        root->show();
        state = root->state();
        return static_cast<FullChatApp *>(root->child())->shell();
    }

    QTemporaryDir dir;
    platform::PreferencesStore prefs;
    platform::MemorySecureStore secure;
    fakes::FakeBackend backend;
    UpdateService updates{UpdateEnv{}};
    AppStateProvider *root = nullptr;
    AppState *state = nullptr;
};

TEST_F(FullChatWindowTest, TheChatOfTheArgumentsOpensOnceWhenTheFirstLoadListsIt) {
    serveChats({"c1", "c9"});
    PoppedChatShell *shell = open("c9");
    EXPECT_TRUE(state->subWindow);
    ASSERT_TRUE(waitUntil([&] { return state->active() == QLatin1String("c9"); }));
    EXPECT_TRUE(shell->opened());
    EXPECT_TRUE(shell->signedInShown());
    // The user moves on; later changes of the list never open it again.
    state->openChatWith(QStringLiteral("c1"));
    state->_bumpChats();
    state->notify();
    testing_support::pump(std::chrono::milliseconds(30));
    EXPECT_EQ(state->active(), QLatin1String("c1"));
}

TEST_F(FullChatWindowTest, WithoutAChatIdNothingOpens) {
    serveChats({"c1"});
    PoppedChatShell *shell = open(QString());
    ASSERT_TRUE(waitUntil([&] { return !state->chats.isEmpty(); }));
    testing_support::pump(std::chrono::milliseconds(30));
    EXPECT_FALSE(shell->opened());
    EXPECT_TRUE(state->active().isEmpty());
    EXPECT_TRUE(shell->signedInShown());
}

TEST_F(FullChatWindowTest, SignedOutShowsTheSignInLine) {
    PoppedChatShell *shell = open("c9", false);
    ASSERT_TRUE(waitUntil([&] { return state->auth().status == AuthStatus::signedOut; }));
    EXPECT_FALSE(shell->signedInShown());
    EXPECT_EQ(shell->signedOutText(), "Войдите в Hadrel Chat, чтобы открыть чат");
}

// A popped chat shell over the whole of an off-screen window of the full window's size, not shown
// yet.
struct ShellInWindow {
    explicit ShellInWindow(AuthStatus status, const QString &chatId = QString()) {
        state.auth().status = status;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(900, 640);
        shell = new PoppedChatShell(
            state, chatId, [] {}, &window);
        shell->resize(window.size());
    }
    AppState state;
    QWidget window;
    PoppedChatShell *shell = nullptr;
};

// While the saved sign-in is restored the window shows the sign-in line and makes the pane
// behind it; once signed in the pane shows; signed out nothing of it is kept.
TEST(FullChatShell, ThePaneIsMadeBehindTheLineWhileTheSignInIsRestored) {
    ShellInWindow f(AuthStatus::unknown);
    AppState &state = f.state;
    QWidget &window = f.window;
    PoppedChatShell &shell = *f.shell;
    window.show();
    EXPECT_FALSE(shell.signedInShown());
    EXPECT_EQ(shell.signedOutText(), "Войдите в Hadrel Chat, чтобы открыть чат");
    ASSERT_NE(shell.strip(), nullptr);

    state.auth().status = AuthStatus::signedIn;
    state.notify();
    EXPECT_TRUE(shell.signedInShown());
    EXPECT_EQ(shell.signedOutText(), QString());

    state.auth().status = AuthStatus::signedOut;
    state.notify();
    EXPECT_FALSE(shell.signedInShown());
    EXPECT_EQ(shell.strip(), nullptr);
}

// The sign-in mostly comes back while the shown window's first paint is due: the pane shown
// then joins that paint instead of repainting the whole window once more after it.
TEST(FullChatShell, ThePaneShownWhileTheFirstPaintIsDuePaintsWithIt) {
    ShellInWindow f(AuthStatus::unknown);
    AppState &state = f.state;
    QWidget &window = f.window;
    PoppedChatShell &shell = *f.shell;
    struct WallpaperPaints : QObject {
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("Wallpaper")) ++count;
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    window.show();
    // The reply comes in while the loop hands out the window's due paint.
    QMetaObject::invokeMethod(
        &window,
        [&] {
            state.auth().status = AuthStatus::signedIn;
            state.notify();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(shell.signedInShown());
    qApp->removeEventFilter(&paints);
    EXPECT_EQ(paints.count, 1);
}

TEST(FullChatShell, TheToastAndTheMenuLayersComeWithTheFirstToastAndMenu) {
    ShellInWindow f(AuthStatus::signedIn);
    AppState &state = f.state;
    QWidget &window = f.window;
    PoppedChatShell &shell = *f.shell;
    window.show();
    LayerStack *overlays = shell.overlays();
    ASSERT_NE(overlays, nullptr);
    EXPECT_EQ(overlays->layer("ToastView"), nullptr);
    EXPECT_EQ(overlays->layer("ContextMenuOverlay"), nullptr);

    state.showToast(QStringLiteral("Скопировано"));
    QWidget *toast = overlays->layer("ToastView");
    ASSERT_NE(toast, nullptr);
    EXPECT_TRUE(toast->isVisible());
    state.composer.ctxMenu =
        CtxMenu{.kind = QStringLiteral("chat"), .x = 100, .y = 100, .chatId = QStringLiteral("c1"), .viewKey = {}};
    state.notify();
    QWidget *menu = overlays->layer("ContextMenuOverlay");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // Above the pane, in the order of the overlay names.
    EXPECT_EQ(overlays->visibleLayers(), QStringList({"ContextMenuOverlay", "ToastView"}));
}

TEST(FullChatShell, TheOpenedChatPaintsBeforeTheLoopHandlesWhatCameInMeanwhile) {
    ShellInWindow f(AuthStatus::signedIn, QStringLiteral("c1"));
    AppState &state = f.state;
    QWidget &window = f.window;
    PoppedChatShell &shell = *f.shell;
    window.show();
    QCoreApplication::processEvents();

    // Counts the pane's paints with the chat open, and the message list's.
    struct PanePaints : QObject {
        AppState *state = nullptr;
        int count = 0;
        int listCount = 0;
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() != QEvent::Paint || state->active() != QStringLiteral("c1")) return false;
            if (watched->objectName() == QStringLiteral("MessageList")) ++listCount;
            for (auto *w = qobject_cast<QWidget *>(watched); w; w = w->parentWidget())
                if (qobject_cast<ChatPanel *>(w)) return ++count, false;
            return false;
        }
    } paints;
    paints.state = &state;
    qApp->installEventFilter(&paints);
    state.chats = {Chat{.id = QStringLiteral("c1")}};
    state.notify();
    // A reply that comes in after the chat is listed: by the time it is handled the chat shows.
    int paintsAtReply = -1;
    QMetaObject::invokeMethod(
        &window, [&] { paintsAtReply = paints.count; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return paintsAtReply >= 0; }));
    // The views the chat showed paint with it, not once more after it.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    qApp->removeEventFilter(&paints);
    EXPECT_TRUE(shell.opened());
    EXPECT_EQ(state.active(), QStringLiteral("c1"));
    EXPECT_GT(paintsAtReply, 0);
    EXPECT_EQ(paints.listCount, 1);
}

TEST(FullChatWindowClose, TheCloseButtonAndWindowCloseEndTheWindowOnce) {
    platform::Engine engine(platform::EngineProject{}, QString(), 8801);
    auto *manager = new FakeWindowManager;
    platform::WindowManager::install(engine, manager);
    const platform::WindowController controller{8801, {}, &engine};
    QObject window;
    mini::installWindowCloseHandler(controller, &window);
    auto button = mini::shutdownSubWindow(controller);
    auto again = mini::shutdownSubWindow(controller);
    QCoro::waitFor(platform::MultiWindow::callWindow(8801, QStringLiteral("window_close")));
    QCoro::waitFor(std::move(button));
    QCoro::waitFor(std::move(again));
    testing_support::pump();
    EXPECT_EQ(manager->calls, QStringList({"hide", "close"}));
}

}  // namespace

}  // namespace full_chat_window_test

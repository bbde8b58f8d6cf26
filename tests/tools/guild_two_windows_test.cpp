// Two windows of the demo account, each with its own state and facade wired as the bootstrap
// wires them, on the local backend in this process: a change made in one window reaches the
// other through the live "guild" event alone.

#include "demo_backend.h"
#include "demo_guilds.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/tolvar_service_impl.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "app/bootstrap.h"

#include "auth.grpc.pb.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace guild_two_windows_test {

// Runs two clients of one account against one backend and carries the live events between them by
// hand. A rename goes from window A's state through its facade to the backend and waits there as
// an echo; pumpUntil() pushes it onto the streams it may reach, and window B then loads the guild
// again. Until the pump runs B knows nothing of the change, which the test checks as well. noWait
// is the facades' wait between retries and returns at once.
QCoro::Task<> noWait(std::chrono::milliseconds) { co_return; }

struct Window {
    Window(fakes::FakeBackend &backend, const QString &token) {
        // Writes the signed-in state directly, with no sign-in of its own. It must stand before
        // connect() below, because the facade asks for the token through `raw`.
        app.auth().user = AuthUser{.id = QString::fromLatin1(local_backend::kDemoUserId)};
        app.auth().token = token;
        app.auth().status = AuthStatus::signedIn;
        // The facade and its callbacks keep this plain pointer, so a Window must not move; the
        // fixture holds each one in a unique_ptr.
        AppState *raw = &app;
        facade = std::make_unique<TolvarServiceImpl>(
            false, [raw] { return raw->auth().token; }, liveCallbacksFor(raw),
            TolvarServiceEnv{
                .channel = backend.channel(), .retryWait = noWait, .secureStore = &secure, .preferences = &prefs});
        app.service = facade.get();
        QCoro::waitFor(facade->connect());
    }
    // `facade` is declared last and so destroyed before `app`. Clearing the pointer here, while
    // both still exist, keeps the state from holding a service that is gone.
    ~Window() { app.service = nullptr; }

    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    AppState app{AppStateEnv{.preferences = &prefs, .secureStore = &secure}};
    std::unique_ptr<TolvarServiceImpl> facade;
};

class GuildTwoWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        tolvar::LoginRequest login;
        login.set_email("demo@hadrel.local");
        login.set_password("correct horse");
        tolvar::AuthResponse session;
        grpc::ClientContext context;
        ASSERT_TRUE(tolvar::AuthService::NewStub(backend.channel())->Login(&context, login, &session).ok());
        const QString token = QString::fromStdString(session.token());
        a = std::make_unique<Window>(backend, token);
        b = std::make_unique<Window>(backend, token);
        // Each window has connected in its constructor, so two streams are due. Nothing here says
        // which belongs to which window; the pump leaves that to reaches().
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<fakes::FakeStream> stream = backend.nextStream();
            ASSERT_TRUE(stream);
            streams.push_back(std::move(stream));
        }
    }

    // Carries the backend's live envelopes to the streams they reach, as local_backend's loop
    // does, until `done` holds or 5 s pass.
    bool pumpUntil(const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > 5000) return false;
            for (const local_backend::DemoBackend::Echo &echo : demo.takeLiveEchoes()) {
                tolvar::Envelope envelope;
                envelope.ParseFromString(echo.envelope);
                for (const auto &stream : streams)
                    if (demo.reaches(echo, stream->call())) stream->push(envelope);
            }
            // Lets the client handle what was pushed and run the calls that follow from it, for up
            // to 20 ms before `done` is tested again.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // An empty name means that the window has not loaded the guild.
    static QString clubName(Window &w) {
        const std::optional<Guild> club = w.app.guilds().guildById(QString::fromLatin1(local_backend::kClubGuildId));
        return club ? club->name : QString();
    }

    fakes::FakeBackend backend;
    local_backend::DemoBackend demo{backend, {"demo@hadrel.local", "correct horse"}};
    std::unique_ptr<Window> a, b;
    std::vector<std::shared_ptr<fakes::FakeStream>> streams;
};

TEST_F(GuildTwoWindowsTest, ARenameInOneWindowReachesTheOtherByItsGuildEvent) {
    QCoro::waitFor(a->app.guilds().sync());
    QCoro::waitFor(b->app.guilds().sync());
    ASSERT_EQ(clubName(*b), QStringLiteral("Клуб Hadrel"));
    // Counted after both syncs, so that loads made by them are not taken for the effect of the
    // event.
    const size_t loadsOfB = backend.calls("/tolvar.GuildService/GetGuild").size();

    EXPECT_TRUE(QCoro::waitFor(
        a->app.guilds().renameGuild(QString::fromLatin1(local_backend::kClubGuildId), QStringLiteral("Клуб друзей"))));
    EXPECT_EQ(clubName(*a), QStringLiteral("Клуб друзей"));
    EXPECT_EQ(clubName(*b), QStringLiteral("Клуб Hadrel"));  // nothing has told it yet

    EXPECT_TRUE(pumpUntil([this] { return clubName(*b) == QStringLiteral("Клуб друзей"); }));
    // Window B loaded the guild again: the event, not a sync, brought the name.
    EXPECT_GT(backend.calls("/tolvar.GuildService/GetGuild").size(), loadsOfB + 1);
    // One for each of the two sync() calls at the top.
    EXPECT_EQ(backend.calls("/tolvar.GuildService/GetGuilds").size(), 2u);
}

}  // namespace guild_two_windows_test

#pragma once
// The account controller against the fake backend: a window state, in-memory stores, a clock and
// timer waits that only the test moves, and a provider that does nothing.

#include "fakes/fake_backend.h"
#include "platform/account_sign_in/account_sign_in.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/memory_secure_store.h"
#include "services/auth_token_store.h"
#include "services/secret_store.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/completion.h"
#include "support/toast_log.h"

#include "auth.pb.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <vector>

namespace auth_testing {

using namespace std::chrono_literals;

/// A clock and waits that move only when the test fires them.
class FakeTime {
public:
    struct Pending {
        qint64 dueMs;
        std::chrono::milliseconds delay;
        std::shared_ptr<Completion> done;
    };

    static QCoro::Task<> wait(FakeTime *time, std::chrono::milliseconds delay);

    /// Fires the oldest pending wait of `delay`, moving the clock to its due time; false when none.
    bool fire(std::chrono::milliseconds delay);
    /// Fires the wait that falls due first.
    bool fireNext();
    bool hasPending(std::chrono::milliseconds delay) const;

    qint64 nowMs = 1'750'000'000'000;
    std::vector<std::chrono::milliseconds> requested;  // every wait asked for, in order
    std::vector<Pending> pending;

private:
    void _release(size_t index);
    std::vector<std::shared_ptr<Completion>> _fired;  // kept until the fixture ends
};

/// A provider whose event stream the test can break.
class FakeAccountSignIn : public platform::AccountSignIn {
    Q_OBJECT
public:
    QCoro::Task<> initialize() override;
    QCoro::Task<> signOut() override;
    int signOuts = 0;
    void breakStream() { Q_EMIT failed(QStringLiteral("stream broken")); }
};

class AuthFixture {
public:
    AuthFixture();
    ~AuthFixture();

    /// A controller over the fixture's backend, stores and time (replacing an earlier one).
    AuthController &make();

    AuthTokenStore tokenStore();
    std::optional<QString> storedToken();
    void storeToken(const QString &token);
    /// Restores to signed in as "u1" with token "tok".
    void signIn();

    int notifications = 0;
    int standInCount(const QString &entry) const;
    /// How many times the window state cleared its session: each clear records the typing
    /// state's stand-in clear twice (once with the timers, once with the chat-list marks).
    int sessionsCleared() const { return standInCount(QStringLiteral("TypingState.clear")) / 2; }
    /// How many server loads the window state started.
    int serverLoadsStarted() const;

    fakes::FakeBackend backend;
    platform::PreferencesStore prefs{QString()};
    platform::MemorySecureStore secure;
    FakeTime time;
    FakeAccountSignIn provider;
    std::unique_ptr<AppState> app;
    testing_support::ToastLog toastLog{*app};  // every toast `app` showed
    std::unique_ptr<AuthController> auth;
};

inline constexpr auto kMe = "/tolvar.AuthService/Me";
inline std::string authPath(const char *method) { return std::string("/tolvar.AuthService/") + method; }

tolvar::AuthResponse signedInReply(const std::string &token = "tok", const std::string &userId = "u1");
grpc::StatusCode codeOf(int code);

}  // namespace auth_testing

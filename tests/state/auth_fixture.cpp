/*
 * Drives the account controller without real time or a real server. Waits asked for by the
 * controller are parked in FakeTime as pending entries, and a test releases them one by one, which
 * also moves the clock that the controller reads. AuthFixture hands the controller that clock, the
 * fake backend, the in-memory stores and the provider, and counts each change the window state
 * announces. Replies and stored tokens have to be in place before the controller call that uses
 * them.
 */
#include "auth_fixture.h"

#include "support/no_sleep.h"
#include "support/ui_test.h"
#include "upload_recorder.h"

#include <QCoro/QCoroSignal>

namespace auth_testing {

namespace {

using testing_support::noSleep;

}  // namespace

// The wait is recorded before the coroutine suspends, so a test can find it as soon as the caller
// is waiting. Its due time is fixed here: a 2 s wait asked for at clock 1000 falls due at 3000.
QCoro::Task<> FakeTime::wait(FakeTime *time, std::chrono::milliseconds delay) {
    auto done = std::make_shared<Completion>();
    time->requested.push_back(delay);
    time->pending.push_back({time->nowMs + delay.count(), delay, done});
    co_await Completion::wait(done.get());
}

void FakeTime::_release(size_t index) {
    // The entry is copied and erased, and the clock moved, before complete(), because the resumed
    // code may read the time or add a new wait to `pending`.
    Pending entry = pending[index];
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    // The clock never runs backwards: with waits of 600 ms and 8 s asked for together, firing the
    // 8 s one first leaves the clock at 8000 when the other is fired.
    nowMs = std::max(nowMs, entry.dueMs);
    _fired.push_back(entry.done);
    entry.done->complete();
}

bool FakeTime::fire(std::chrono::milliseconds delay) {
    for (size_t i = 0; i < pending.size(); ++i) {
        if (pending[i].delay == delay) {
            _release(i);
            return true;
        }
    }
    return false;
}

bool FakeTime::fireNext() {
    if (pending.empty()) return false;
    size_t first = 0;
    // The strict comparison lets the wait asked for first win when two fall due together.
    for (size_t i = 1; i < pending.size(); ++i)
        if (pending[i].dueMs < pending[first].dueMs) first = i;
    _release(first);
    return true;
}

bool FakeTime::hasPending(std::chrono::milliseconds delay) const {
    for (const Pending &entry : pending)
        if (entry.delay == delay) return true;
    return false;
}

QCoro::Task<> FakeAccountSignIn::initialize() { co_return; }

QCoro::Task<> FakeAccountSignIn::signOut() {
    ++signOuts;
    co_return;
}

AuthFixture::AuthFixture()
    : app(std::make_unique<AppState>(AppStateEnv{.preferences = &prefs, .secureStore = &secure})) {
    upload_testing::recordUploads(*app);
    QObject::connect(app.get(), &AppState::changed, app.get(), [this] { ++notifications; });
}

AuthFixture::~AuthFixture() {
    // The controller works on a reference to the window state, so it has to go first.
    auth.reset();
    app.reset();
}

AuthController &AuthFixture::make() {
    auth.reset();
    AuthControllerEnv env;
    env.channel = backend.channel();
    env.nowMs = [this] { return time.nowMs; };
    env.wait = [this](std::chrono::milliseconds delay) { return FakeTime::wait(&time, delay); };
    env.tokenStore = tokenStore();
    env.preferences = &prefs;
    env.accountSignIn = &provider;
    auth = std::make_unique<AuthController>(*app, std::move(env));
    return *auth;
}

AuthTokenStore AuthFixture::tokenStore() {
    // Each call builds a new store over the same `secure` and `prefs`, so tests read what the
    // controller really wrote there.
    return AuthTokenStore(SecretStore(secure, prefs, QStringLiteral("tolvar_token"), noSleep));
}

std::optional<QString> AuthFixture::storedToken() { return QCoro::waitFor(tokenStore().load()); }

void AuthFixture::storeToken(const QString &token) { QCoro::waitFor(tokenStore().save(token)); }

void AuthFixture::signIn() {
    storeToken(QStringLiteral("tok"));
    backend.reply(kMe, signedInReply());
    // An existing controller is kept, along with its state.
    if (!auth) make();
    QCoro::waitFor(auth->restore());
}

int AuthFixture::standInCount(const QString &entry) const { return static_cast<int>(app->standInCalls.count(entry)); }

int AuthFixture::serverLoadsStarted() const { return static_cast<int>(app->sync.serverLoadsStarted); }

tolvar::AuthResponse signedInReply(const std::string &token, const std::string &userId) {
    tolvar::AuthResponse reply;
    reply.set_token(token);
    reply.mutable_user()->set_id(userId);
    reply.mutable_user()->set_name("Demo");
    reply.mutable_user()->set_email("demo@example.com");
    return reply;
}

grpc::StatusCode codeOf(int code) { return static_cast<grpc::StatusCode>(code); }

}  // namespace auth_testing

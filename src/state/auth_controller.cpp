/*
 * Keeps the window's sign-in state and brings a stored session back at start-up. restore loads the
 * saved token and _applyMe asks the server for the account with it; if that fails or takes too
 * long, _retryRestore goes on in the background. _restoreRound tells the current restore from
 * older ones, whose retries then stop. A permanent ban ends in lockPermanentlyBanned, which wipes
 * the session. Other calls can run during each co_await, so coroutines check a QPointer and
 * _disposed before they touch members again.
 */
#include "state/auth_controller.h"

#include "l10n/l10n.h"
#include "platform/account_sign_in/account_sign_in.h"
#include "platform/preferences/preferences_store.h"
#include "services/device_install.h"
#include "services/facade_failure.h"
#include "services/grpc_channel.h"
#include "services/rpc_error.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/completion.h"
#include "util/log.h"

#include <QDateTime>
#include <QTimer>

namespace {

using namespace std::chrono_literals;

// The start-up account load gives up waiting after this long; the call itself runs on.
constexpr std::chrono::milliseconds kRestoreMeLimit = 8s;
// Background retries of the account load: the first wait, doubling up to the cap.
constexpr std::chrono::milliseconds kRetryFirstWait = 600ms;
// Reached after five doublings: 600, 1200, 2400, 4800, 9600, 19200.
constexpr std::chrono::milliseconds kRetryMaxWait = 19200ms;
// Retry failures that say the stored session is invalid before it is given up.
constexpr int kSessionClearingFailures = 3;

qint64 systemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

QString authStatusText(AuthStatus status) {
    switch (status) {
    case AuthStatus::unknown: return QStringLiteral("AuthStatus.unknown");
    case AuthStatus::signedOut: return QStringLiteral("AuthStatus.signedOut");
    case AuthStatus::awaitingEmail: return QStringLiteral("AuthStatus.awaitingEmail");
    case AuthStatus::awaitingTotp: return QStringLiteral("AuthStatus.awaitingTotp");
    case AuthStatus::signedIn: return QStringLiteral("AuthStatus.signedIn");
    case AuthStatus::permanentlyBanned: return QStringLiteral("AuthStatus.permanentlyBanned");
    }
    // Reached only by a value outside the enumerators above.
    return QStringLiteral("AuthStatus.unknown");
}

// The start-up Me raced against its time limit: whichever ends first settles it.
struct AuthController::MeRace {
    // Set by whichever side ends first; the other reads it and leaves the result alone.
    bool settled = false;
    bool timedOut = false;
    // Stays null when the call succeeded or the limit won.
    std::exception_ptr failure;
    Completion done;
};

AuthController::AuthController(AppState &state, QObject *parent)
    : AuthController(state, AuthControllerEnv(), parent) {}

// Empty fields of the environment get the process-wide defaults, so a caller fills in only what it
// wants to replace. The token store is built from the member _env, as the parameter has been moved
// from by then; _env must therefore stay declared before _tokenStore.
AuthController::AuthController(AppState &state, AuthControllerEnv env, QObject *parent)
    : QObject(parent),
      _app(state),
      _env(std::move(env)),
      _tokenStore(_env.tokenStore ? *_env.tokenStore : AuthTokenStore()) {
    if (!_env.channel) _env.channel = grpcChannel();
    if (!_env.ban) _env.ban = std::make_shared<PermanentBan>();
    if (!_env.nowMs) _env.nowMs = systemNowMs;
    if (!_env.wait) _env.wait = realRetryWait;
    if (!_env.preferences) _env.preferences = &platform::PreferencesStore::instance();
    if (!_env.accountSignIn) _env.accountSignIn = &platform::AccountSignIn::instance();
    _install = std::make_unique<DeviceInstall>(*_env.preferences);

    // The providers below go into the client and may be called when the controller is gone; they
    // then give no token and an empty install id.
    QPointer<AuthController> self(this);
    // The interceptor asks at the start of every call, on the UI thread.
    TokenProvider tokenOf = [self]() -> std::optional<QString> { return self ? self->token : std::nullopt; };
    InstallIdProvider installOf = [self] { return self ? self->_install->installId() : QString(); };
    _client = buildAuthClient(_env.channel, std::move(tokenOf), std::move(installOf), _env.ban);
    // A later controller of the same window replaces this registration.
    _banRegistration = _env.ban->setOnBanned([self] {
        // Not awaited: the lock runs on by itself and logs its own failures.
        if (self) self->lockPermanentlyBanned();
    });
}

// dispose comes first because a QPointer to this is still set while this body runs: a coroutine
// woken by the cancelling is stopped by _disposed alone.
AuthController::~AuthController() {
    dispose();
    cancelAuthCalls(*_client);
}

AuthServiceClient &AuthController::client() const { return *_client; }

// Can be called ahead of the destructor, and again without effect. It cancels no running call;
// those find _disposed set when they resume.
void AuthController::dispose() {
    if (_disposed) return;
    _disposed = true;
    if (_googleEvents) QObject::disconnect(*_googleEvents);
    _googleEvents.reset();
    _qrTimer.reset();
    _qrStartedAt.reset();
    if (_staffTimer) _staffTimer->stop();
    _staffDueMs = 0;
    _banRegistration = PermanentBan::Registration();
}

// ---- Restore -------------------------------------------------------------------------------

QCoro::Task<> AuthController::restore() {
    QPointer self(this);
    // Retries of an earlier restore see a round other than their own and stop.
    const quint64 round = ++_restoreRound;
    try {
        status = AuthStatus::unknown;
        _app.notify();
        _install->ensure();
        // Not awaited, so a slow or missing account provider does not hold up the session.
        initGoogle();

        // The stored mark alone does not lock the window: the server is asked again, as a ban may
        // have been lifted.
        if (_install->permanentlyBanned()) {
            const bool banned = co_await _serverStillPermanentlyBanned();
            if (!self || _disposed) co_return;
            if (banned) {
                status = AuthStatus::permanentlyBanned;
                _app.notify();
                co_return;
            }
            _install->clearPermanentlyBanned();
        }

        const std::optional<QString> stored = co_await _tokenStore.load();
        if (!self || _disposed) co_return;
        if (!stored) {
            token.reset();
            status = AuthStatus::signedOut;
        } else {
            // Must be set before the load, since the client reads the token from here when the
            // call starts.
            token = stored;
            std::exception_ptr failure;
            try {
                co_await _restoreMe(round);
            } catch (...) {
                // Kept for after the handler, because C++ allows no co_await inside a catch block.
                failure = std::current_exception();
            }
            if (!self || _disposed) co_return;
            if (failure) {
                if (isPermanentBanError(failure)) {
                    co_await _giveUpSession(true);
                    co_return;
                }
                qCInfo(lcState).noquote() << "[Auth] account load at start-up failed, retrying:" << errorText(failure);
                // The retry loop runs only while the status is unknown and a token is held, so the
                // token is kept too.
                status = AuthStatus::unknown;
                _app.notify();
                // Started without waiting: restore ends here while the retries go on.
                _retryRestore(round);
                co_return;
            }
        }
        _app.notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] restore failed:" << errorText(std::current_exception());
    }
}

// Starts the call and the limit side by side and waits for the first to settle the race. A call
// that ends after 3 s wins, and the limit finds the race settled at 8 s. If the limit wins, this
// throws DeadlineExceeded while the call runs on; the shared race lives until both have ended.
QCoro::Task<bool> AuthController::_restoreMe(quint64 round) {
    auto race = std::make_shared<MeRace>();
    _lateMe(round, race);
    _meLimit(race);
    co_await Completion::wait(&race->done);
    if (race->failure) std::rethrow_exception(race->failure);
    if (race->timedOut) throw RpcError(RpcCode::DeadlineExceeded, QStringLiteral("account load took too long"));
    co_return true;
}

QCoro::Task<> AuthController::_lateMe(quint64 round, std::shared_ptr<MeRace> race) {
    QPointer self(this);
    std::exception_ptr failure;
    try {
        co_await _applyMe();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the race is touched here, which this coroutine co-owns, so the controller need not be
    // checked yet.
    if (!race->settled) {
        race->settled = true;
        race->failure = failure;
        race->done.complete();
        co_return;
    }
    // The limit had passed and the retries took over: a late success still opens the window.
    if (!self || _disposed || failure) co_return;
    _announceRestoredSignIn(round);
}

QCoro::Task<> AuthController::_meLimit(std::shared_ptr<MeRace> race) {
    co_await _env.wait(kRestoreMeLimit);
    if (race->settled) co_return;
    race->settled = true;
    race->timedOut = true;
    race->done.complete();
}

void AuthController::_announceRestoredSignIn(quint64 round) {
    // The late start-up call and a retry can both succeed in one round; the second finds the round
    // announced and does not load everything twice. The status is tested because _applyMe also
    // returns without failure when its answer was dropped.
    if (_disposed || status != AuthStatus::signedIn || _announcedRound == round) return;
    _announcedRound = round;
    qCInfo(lcState) << "[Auth] signed in on a later account load";
    _app.notify();
    _app.loadFromServer();
}

// Answers true only for a permanent ban error; a success or another failure counts as not banned.
QCoro::Task<bool> AuthController::_serverStillPermanentlyBanned() {
    try {
        co_await authcalls::me(*_client);
        co_return false;
    } catch (...) {
        co_return isPermanentBanError(std::current_exception());
    }
}

QCoro::Task<> AuthController::_retryRestore(quint64 round) {
    QPointer self(this);
    try {
        std::chrono::milliseconds wait = kRetryFirstWait;
        // Counts over the whole loop, not in a row: a network error between two such failures does
        // not reset it.
        int clearingFailures = 0;
        for (;;) {
            co_await _env.wait(wait);
            if (!self || _disposed) co_return;
            // A sign-out, a ban, another sign-in or a late answer took over.
            if (round != _restoreRound || status != AuthStatus::unknown || !token) co_return;
            // A null pointer after the call means that it did not throw.
            std::exception_ptr failure;
            try {
                co_await _applyMe();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self || _disposed || round != _restoreRound) co_return;
            if (!failure) {
                _announceRestoredSignIn(round);
                co_return;
            }
            if (isPermanentBanError(failure)) {
                co_await _giveUpSession(true);
                co_return;
            }
            // The counter rises only for failures that speak against the session, so timeouts
            // alone never sign the user out. The third one does.
            if (meErrorClearsSession(failure) && ++clearingFailures >= kSessionClearingFailures) {
                co_await _giveUpSession(false);
                co_return;
            }
            qCWarning(lcState).noquote() << "[Auth] account load retry failed:" << errorText(failure);
            // Past the last doubling the retries go on at the longest wait while a token is held.
            wait = std::min(wait * 2, kRetryMaxWait);
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] account load retries failed:" << errorText(std::current_exception());
    }
}

// Drops the token in memory and in the store, then either locks the window or shows it as signed
// out.
QCoro::Task<> AuthController::_giveUpSession(bool banned) {
    QPointer self(this);
    // Cleared before the wait, so calls started meanwhile no longer carry it.
    token.reset();
    // In the ban case lockPermanentlyBanned resets this id itself.
    if (!banned && _app.service) _app.service->setMyUserId(QString());
    co_await _tokenStore.clear();
    if (!self || _disposed) co_return;
    if (banned) {
        co_await lockPermanentlyBanned();
        co_return;
    }
    status = AuthStatus::signedOut;
    _app.notify();
}

// Only these three codes count against the session. Timeouts, other codes and other exception
// types return false, and a ban is excluded first because it has its own path.
bool AuthController::meErrorClearsSession(const std::exception_ptr &failure) {
    if (!failure || isPermanentBanError(failure)) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const RpcError &error) {
        return error.code == RpcCode::NotFound || error.code == RpcCode::PermissionDenied ||
               error.code == RpcCode::Unauthenticated;
    } catch (...) {}
    return false;
}

// Loads the account and applies it; failures of the call go to the caller, and so does notifying
// the app.
QCoro::Task<> AuthController::_applyMe() {
    QPointer self(this);
    // Compared after the call to tell whether the answer still belongs to the current session.
    const std::optional<QString> sent = token;
    AuthReply reply = co_await authcalls::me(*_client);
    // A sign-out or another sign-in while the call ran: this answer is of the old session.
    if (!self || _disposed || token != sent) co_return;
    user = reply.user.value_or(AuthUser{.avatar = QString::fromLatin1(kDefaultAvatar)});
    // Set before the further waits below, so a waiting retry loop already sees that it is no
    // longer needed.
    status = AuthStatus::signedIn;
    _install->clearPermanentlyBanned();
    _dropStaffDeskWithoutRights();
    const QString userId = user->id;
    if (!userId.isEmpty()) {
        co_await _app.restoreFolderAccount(true);
        if (!self || _disposed) co_return;
        if (_app.service) co_await _app.service->setMyUserId(userId);
        if (!self || _disposed) co_return;
        // Not awaited: a failed key upload is logged and does not hold up the sign-in.
        if (_app.service) appstate::logged(_app.service->publishE2eeKeys(), "publishE2eeKeys");
    }
    _startAccountSideLoads();
}

QCoro::Task<> AuthController::refreshMe() {
    QPointer self(this);
    // During start-up the restore and its retries own the account load, so this leaves it to them.
    // A failure here is only logged, and the user stays signed in.
    if (!token || status != AuthStatus::signedIn) co_return;
    try {
        co_await _applyMe();
        if (!self || _disposed) co_return;
        _app.notify();
    } catch (...) {
        // A ban still reaches the lock through the channel's hook.
        qCWarning(lcState).noquote() << "[Auth] account refresh failed:" << errorText(std::current_exception());
    }
}

// ---- Permanent ban -------------------------------------------------------------------------

void AuthController::_forgetSession() {
    // Clears memory only; the stored token and the status are left to the caller.
    token.reset();
    pendingTotpToken.reset();
    pendingEmailToken.reset();
    resetToken.reset();
    resetEmail.reset();
    _pendingAvatar.reset();
    // The entered password must not reach the next account's key derivation.
    _pendingPassword.reset();
    user.reset();
    error.reset();
    resetExpired = false;
    loginChallenge = false;
    busy = false;
}

QCoro::Task<> AuthController::lockPermanentlyBanned() {
    QPointer self(this);
    // Tested before the first wait: a second call while the first waits repeats the clearing,
    // which is safe; a call after the status was set does nothing.
    if (_disposed || status == AuthStatus::permanentlyBanned) co_return;
    try {
        qCInfo(lcState) << "[Auth] permanently banned";
        if (_app.service) _app.service->setMyUserId(QString());
        _forgetSession();
        co_await _tokenStore.clear();
        if (!self || _disposed) co_return;
        // The mark makes the next restore ask the server before it loads a token.
        _install->markPermanentlyBanned();
        status = AuthStatus::permanentlyBanned;
        // A failure to clear the app's data must not keep the lock from being announced below.
        try {
            co_await _app.clearSession();
        } catch (...) {}
        if (!self || _disposed) co_return;
        _app.notify();
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] ban lock failed:" << errorText(std::current_exception());
    }
}

// True means that the ban has been dealt with and the caller should show no error of its own.
QCoro::Task<bool> AuthController::_ifPermanentBan(std::exception_ptr failure) {
    if (!isPermanentBanError(failure)) co_return false;
    co_await lockPermanentlyBanned();
    co_return true;
}

// Ends a sign-in step, failed or not. The result says whether the controller is still usable, not
// whether the step succeeded: on false the caller must not touch it.
QCoro::Task<bool> AuthController::_endStep(std::exception_ptr failure, std::function<void()> describeFailure) {
    QPointer self(this);
    if (failure) {
        const bool banned = co_await _ifPermanentBan(failure);
        if (!self || _disposed) co_return false;
        // Skipped for a ban, since the lock has already cleared the error and a text set now would
        // bring one back.
        if (!banned) describeFailure();
    }
    busy = false;
    _app.notify();
    co_return true;
}

// Gives the server's own text, trimmed. A null failure, another exception type or a message of
// blanks gives the fallback.
QString AuthController::statusMessageOr(const std::exception_ptr &failure, const QString &fallback) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RpcError &error) {
        const QString message = error.message.trimmed();
        if (!message.isEmpty()) return message;
    } catch (...) {}
    return fallback;
}

// ---- Account provider ----------------------------------------------------------------------

QCoro::Task<> AuthController::initGoogle() {
    QPointer self(this);
    platform::AccountSignIn *provider = _env.accountSignIn;
    try {
        // The flag is set only after success, so a failed start is tried again by the next
        // restore.
        if (!_googleReady) co_await provider->initialize();
        if (!self || _disposed) co_return;
        _googleReady = true;
        // Each restore comes through here; a second connection would handle every failure twice.
        if (!_googleEvents) {
            // No operation starts a provider sign-in, so its events are ignored; only a failure
            // of the stream is shown.
            _googleEvents = connect(provider, &platform::AccountSignIn::failed, this,
                                    [this](const QString &) { _onAccountSignInFailed(); });
        }
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] account provider unavailable:" << errorText(std::current_exception());
    }
}

void AuthController::_onAccountSignInFailed() {
    if (_disposed) return;
    error = l10n::tr("Не удалось войти через Google");
    // Released here as well, since a step in progress would otherwise stay marked as busy.
    busy = false;
    _app.notify();
}

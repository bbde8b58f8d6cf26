#pragma once
// Sign-in state and account calls of one window.
// Owned by the window's AppState, UI thread only.
//
// Parts of the class:
//   auth_controller.cpp          construction, restore, the account load, the ban lock
//   auth_controller_signin.cpp   sign-in, registration, e-mail and TOTP challenges, password reset
//   auth_controller_qr.cpp       QR sign-in
//   auth_controller_account.cpp  account, settings and sign-out calls
//   auth_controller_staff.cpp    staff desk, own reports, notices and support

#include "models/account.h"
#include "services/auth_calls.h"
#include "services/auth_interceptor.h"
#include "services/auth_token_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class DeviceInstall;

namespace grpc {
class Channel;
}
namespace platform {
class AccountSignIn;
class PreferencesStore;
}  // namespace platform

/// The sign-in state of a window. The ordinals are fixed: other code stores and compares them.
enum class AuthStatus {
    unknown = 0,
    signedOut = 1,
    awaitingEmail = 2,
    awaitingTotp = 3,
    signedIn = 4,
    permanentlyBanned = 5,
};

/// "AuthStatus." and the value's name.
QString authStatusText(AuthStatus status);

/// What the controller takes from its window; tests put their own channel, clock, waits and
/// stores here. Every unset member gets its real default.
struct AuthControllerEnv {
    using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    std::shared_ptr<grpc::Channel> channel{};     // grpcChannel()
    std::shared_ptr<PermanentBan> ban{};          // the window's ban hook; a hook of its own when null
    std::function<qint64()> nowMs{};              // local clock, milliseconds since the epoch
    Wait wait{};                                  // a timer wait on the UI thread
    std::optional<AuthTokenStore> tokenStore{};   // the process-wide token entry
    platform::PreferencesStore *preferences{};    // the process-wide preferences (install identity)
    platform::AccountSignIn *accountSignIn{};     // the platform's account provider
    std::function<std::optional<QString>()> captchaToken{};  // none on the desktop
};

class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(AppState &state, QObject *parent = nullptr);
    AuthController(AppState &state, AuthControllerEnv env, QObject *parent = nullptr);
    ~AuthController() override;

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // ---- Sign-in state, restore, sign-in, registration, challenges, QR, account and settings ----

    // Core state, read by the screens through AppState::auth().
    AuthStatus status = AuthStatus::unknown;
    std::optional<AuthUser> user;    // the signed-in account; a placeholder during an e-mail challenge
    std::optional<QString> token;    // the session token; the channel's "authorization" reads it
    std::optional<QString> error;    // shown by the sign-in card, the challenge screens and TOTP set-up
    bool busy = false;               // a sign-in, challenge, profile or authenticator call runs

    // Sign-in flow.
    std::optional<QString> devCode;  // a code the service sent back itself (its test mode)
    std::optional<QString> pendingTotpToken;
    std::optional<QString> pendingEmailToken;
    std::optional<QString> resetToken;
    std::optional<QString> resetEmail;
    bool resetExpired = false;
    bool loginChallenge = false;     // the e-mail challenge came from login, not registration
    bool emailTaken = false;
    bool tagRejected = false;

    // QR sign-in.
    std::optional<QString> qrToken;
    QString qrStatus;                // "", "PENDING", a server status, "EXPIRED" or "ERROR"

    /// The auth service client; the folder sync uses it too.
    AuthServiceClient &client() const;
    /// The install identity of this window.
    DeviceInstall &deviceInstall() const { return *_install; }
    /// The ban hook this controller is registered with; the window's facade is given the same one
    /// so that its refused calls lock the window too.
    const std::shared_ptr<PermanentBan> &banHook() const { return _env.ban; }

    /// Restores the saved sign-in. Ends in `signedIn`, `signedOut`, `permanentlyBanned`, or in
    /// `unknown` while background retries run.
    QCoro::Task<> restore();
    /// Reloads the account while signed in; failures are swallowed.
    QCoro::Task<> refreshMe();
    /// Enters `permanentlyBanned`: forgets the session, flags the device, clears the window.
    QCoro::Task<> lockPermanentlyBanned();
    /// Initialises the platform's account provider once.
    QCoro::Task<> initGoogle();

    // Sign-in, registration and challenges: they report only through the fields above.
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> registerAccount(QString name, QString email, QString password, std::optional<QByteArray> avatar,
                                  QString avatarExt, QString tag);
    QCoro::Task<> verifyEmail(QString code);
    QCoro::Task<> resendEmailCode();
    QCoro::Task<> verifyTotp(QString code);
    QCoro::Task<bool> requestPasswordReset(QString email);
    QCoro::Task<bool> resendPasswordResetCode();
    QCoro::Task<> confirmPasswordReset(QString code, QString newPassword);
    void cancelPasswordReset();
    void clearError();

    // QR sign-in.
    QCoro::Task<> startQrLogin();
    void cancelQrLogin();
    /// Approves a scanned offer from this signed-in device: none on success, else the text to show.
    QCoro::Task<std::optional<QString>> ackAndConfirmQr(QString scannedToken);

    // Account, settings and sign-out.
    QCoro::Task<std::optional<AuthUser>> updateProfile(ProfileUpdate update);
    /// None when the fetch failed (an empty document is the empty text).
    QCoro::Task<std::optional<QString>> getSettings();
    QCoro::Task<> pushSettings(QString settingsJson);
    /// Fails as the call fails.
    QCoro::Task<FolderSnapshot> getFolders();
    QCoro::Task<QStringList> listBlocked();
    QCoro::Task<QStringList> setBlocked(QString userId, bool blocked);
    QCoro::Task<QList<SessionInfo>> listSessions();
    QCoro::Task<QList<SessionInfo>> revokeSession(QString sessionId);
    QCoro::Task<std::optional<QString>> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<std::optional<QString>> deleteAccount(QString password);
    QCoro::Task<std::optional<TotpEnrollment>> enrollTotp();
    QCoro::Task<bool> confirmTotp(QString code);
    QCoro::Task<bool> disableTotp(QString code);
    QCoro::Task<std::optional<UsernameCheck>> checkUsername(QString tag, QString chatId = QString());
    /// Signs out; cannot fail. The fields are cleared before anything is awaited.
    QCoro::Task<> logout();

    // Used by the sign-in parts and the staff desk.
    /// True (after locking the window) when `failure` is the permanent-ban error.
    QCoro::Task<bool> _ifPermanentBan(std::exception_ptr failure);
    /// Turns a completed sign-in reply into an open session or a TOTP challenge; does not notify.
    QCoro::Task<> _applyAuthResponse(AuthReply reply);
    /// Sends Me and takes its account; does not notify. Throws the call's failure.
    QCoro::Task<> _applyMe();
    /// Whether a failure of Me says the stored session is invalid (status 5, 7 or 16, not the ban).
    static bool meErrorClearsSession(const std::exception_ptr &failure);
    /// The server message of an RPC failure, trimmed, or `fallback` when it has none.
    static QString statusMessageOr(const std::exception_ptr &failure, const QString &fallback);
    qint64 _nowMs() const { return _env.nowMs(); }
    /// Whether a password entered for a sign-in is still held for the next completed sign-in.
    bool _hasPendingPassword() const { return _pendingPassword.has_value(); }

    // Mapped failure texts (pure).
    static QString _loginError(const std::exception_ptr &failure);
    static QString mapAuthLimitOrCaptchaError(const std::exception_ptr &failure);
    static QString mapRegisterError(const std::exception_ptr &failure);
    static QString mapRegisterInvalidArgument(const QString &message);
    static QString mapPasswordResetRequestError(const std::exception_ptr &failure);
    static QString mapPasswordResetConfirmError(const std::exception_ptr &failure);
    static QString _passwordLengthText(const QString &message);

    // end of sign-in and account

    // ---- Staff desk, own reports, notices and support (auth_controller_staff.cpp) ----

    // end of staff desk

private:
    struct MeRace;

    // Sign-in internals.
    QCoro::Task<bool> _serverStillPermanentlyBanned();
    QCoro::Task<> _retryRestore(quint64 round);
    /// Runs `_applyMe` for the restore with the 8-second limit; true when it succeeded in time.
    /// A late success is announced like a retried one.
    QCoro::Task<bool> _restoreMe(quint64 round);
    QCoro::Task<> _lateMe(quint64 round, std::shared_ptr<MeRace> race);
    QCoro::Task<> _meLimit(std::shared_ptr<MeRace> race);
    /// A restore round that signed in after `restore` returned: notify and start the server load,
    /// once per round.
    void _announceRestoredSignIn(quint64 round);
    QCoro::Task<> _giveUpSession(bool banned);
    QCoro::Task<> _flushPendingAvatar();
    RpcCallOptions _captchaOptions() const;
    void _onAccountSignInFailed();
    void _scheduleQrPoll();
    QCoro::Task<> _pollQrLogin();
    QCoro::Task<> _qrTick(quint64 armId, std::chrono::milliseconds delay);
    QCoro::Task<bool> _setTotp(QString code, bool enable);
    QCoro::Task<> _logoutCall();
    QCoro::Task<> _accountSignOut();
    /// Forgets the sign-in secrets and pending steps that a sign-out and the ban lock both drop.
    void _forgetSession();
    /// Starts the loads that follow every account load (own reports and notices).
    void _startAccountSideLoads();
    /// Drops the staff desk's lists at sign-out.
    void _clearStaffDesk();

    AppState &_app;
    bool _disposed = false;

    // State of sign-in and account.
    AuthControllerEnv _env;
    AuthTokenStore _tokenStore;
    std::unique_ptr<DeviceInstall> _install;
    AuthClientPtr _client;
    PermanentBan::Registration _banRegistration;
    bool _googleReady = false;
    std::optional<QMetaObject::Connection> _googleEvents;
    std::optional<QString> _pendingPassword;   // memory only; taken by the next completed sign-in
    std::optional<QByteArray> _pendingAvatar;
    QString _pendingAvatarExt = QStringLiteral("jpg");
    std::optional<quint64> _qrTimer;           // id of the armed poll wait
    quint64 _qrArms = 0;
    std::optional<qint64> _qrStartedAt;        // ms, local clock
    quint64 _restoreRound = 0;                 // one per restore; the retries and a late Me carry it
    quint64 _announcedRound = 0;

    // end of sign-in state

    // State of the staff desk, reports and notices.

    // end of staff state
};

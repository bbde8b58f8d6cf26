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
#include "models/moderation.h"
#include "services/auth_calls.h"
#include "services/auth_interceptor.h"
#include "services/auth_token_store.h"
#include "services/staff_calls.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class DeviceInstall;
class QTimer;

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

    std::shared_ptr<grpc::Channel> channel{};                // grpcChannel()
    std::shared_ptr<PermanentBan> ban{};                     // the window's ban hook; a hook of its own when null
    std::function<qint64()> nowMs{};                         // local clock, milliseconds since the epoch
    Wait wait{};                                             // a timer wait on the UI thread
    std::optional<AuthTokenStore> tokenStore{};              // the process-wide token entry
    platform::PreferencesStore *preferences{};               // the process-wide preferences (install identity)
    platform::AccountSignIn *accountSignIn{};                // the platform's account provider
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
    std::optional<AuthUser> user;  // the signed-in account; a placeholder during an e-mail challenge
    std::optional<QString> token;  // the session token; the channel's "authorization" reads it
    std::optional<QString> error;  // shown by the sign-in card, the challenge screens and TOTP set-up
    bool busy = false;             // a sign-in, challenge, profile or authenticator call runs

    // Sign-in flow.
    std::optional<QString> devCode;  // a code the service sent back itself (its test mode)
    std::optional<QString> pendingTotpToken;
    std::optional<QString> pendingEmailToken;
    std::optional<QString> resetToken;
    std::optional<QString> resetEmail;
    bool resetExpired = false;
    bool loginChallenge = false;  // the e-mail challenge came from login, not registration
    bool emailTaken = false;
    bool tagRejected = false;

    // QR sign-in.
    std::optional<QString> qrToken;
    QString qrStatus;  // "", "PENDING", a server status, "EXPIRED" or "ERROR"

    /// The auth service client; the folder sync uses it too.
    AuthServiceClient &client() const;
    /// The install identity of this window.
    DeviceInstall &deviceInstall() const { return *_install; }
    /// The ban hook this controller is registered with; the window's facade is given the same one
    /// so that its refused calls lock the window too.
    const std::shared_ptr<PermanentBan> &banHook() const { return _env.ban; }
    /// Whether account calls are guarded by a captcha: only then does the sign-in card name its
    /// provider.
    bool usesCaptcha() const { return bool(_env.captchaToken); }
    /// The channel of its requests, which the window's other service clients share.
    const std::shared_ptr<grpc::Channel> &channel() const { return _env.channel; }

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
    /// The server's blocked list after the change; none when the call failed.
    QCoro::Task<std::optional<QStringList>> setBlocked(QString userId, bool blocked);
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
    /// Ends a busy sign-in step: a permanent ban locks the window, any other failure is told by
    /// `describeFailure`, then the busy mark clears and the window is notified. False when the
    /// controller went away meanwhile, so that the caller touches nothing more.
    QCoro::Task<bool> _endStep(std::exception_ptr failure, std::function<void()> describeFailure);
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
    // No operation throws: the queue load reports through `staffCasesError`, the appointment
    // calls through `adminError`, the others through a toast (the service's own message when it
    // sent one). A failure that is the permanent-ban error locks the window and shows nothing
    // else. A reply that arrives for another session (sign-out, another account) changes no
    // state and shows nothing; an operation with a result still says whether its call worked.

    QList<DeskCase> staffCases;              // the queue, in the service's order
    QList<DeskCase> staffAppeals;            // open appeals
    QList<StaffActView> staffActs;           // the journal
    bool staffCasesLoading = false;          // a visible queue load runs
    std::optional<QString> staffCasesError;  // failure text of the last queue load
    QList<AdminUser> users;                  // the last user search of the appointment screen
    bool usersLoading = false;
    QList<StaffGrantView> staffGrants;  // the grant log
    std::optional<QString> adminError;  // failure text of the appointment calls
    QList<MyReport> myReports;          // the cases the user filed
    QList<StaffNoticeView> myNotices;   // moderation notices about the user's account

    /// Loads the queue. A `quiet` load shows no progress and keeps an earlier error text unless
    /// it fails itself; the previous list stays on failure.
    QCoro::Task<> loadStaffCases(bool quiet = false);
    /// Claims a case for the signed-in staff member and reloads the queue.
    QCoro::Task<bool> claimStaffCase(QString caseId);
    /// Closes a case with the answer to the reporter (trimmed) and reloads the queue.
    QCoro::Task<bool> closeStaffCase(QString caseId, QString resolution);
    /// Applies a measure; `durationMs` 0 means no end. Yields "" on success, else the failure
    /// text that was toasted, so that the desk can show it beside the form.
    QCoro::Task<QString> applyStaffAction(QString caseId, QString action, qint64 durationMs, QString rule);
    QCoro::Task<> loadStaffAppeals();
    /// Answers an appeal, lifting the measure when `lift`, and reloads the appeals.
    QCoro::Task<bool> replyStaffAppeal(QString caseId, QString reply, bool lift);
    QCoro::Task<> loadStaffActs();
    /// None when the service refused or failed.
    QCoro::Task<std::optional<StaffDossierView>> loadStaffDossier(QString userId);
    QCoro::Task<bool> setStaffVerified(QString userId, bool verified);
    /// The chat lines around the reported message; empty on failure.
    QCoro::Task<QList<StaffContextLineView>> loadStaffContext(QString caseId);
    QCoro::Task<> loadUsers(QString query = QString());
    QCoro::Task<> loadStaffGrants();
    /// Sets a staff member's capability mask (0 removes every capability) and reloads the log.
    QCoro::Task<bool> setStaffMask(QString userId, qint64 mask);
    /// The live queue signal: negative when a case was filed, else the epoch time in ms at which
    /// the queue changes by itself. Reloads quietly now and, for a future time, once more 400 ms
    /// after it; the earliest pending time wins.
    void onStaffQueue(qint64 value);

    /// Reloads the user's reports while signed in. With `announce`, a status change of a known
    /// report is toasted. Every load surfaces new staff replies once (toast and desktop
    /// notification). Failures are swallowed.
    QCoro::Task<> loadMyReports(bool announce = false);
    /// Reloads the user's notices while signed in. With `announce`, a new answer to an appeal and
    /// the rule of a new notice are toasted. Failures are swallowed.
    QCoro::Task<> loadMyNotices(bool announce = false);
    /// Files a complaint; `chatId` is sent only when given. Reloads the reports on success.
    QCoro::Task<bool> fileReport(QString kind, QString targetId, std::optional<QString> chatId, QString category,
                                 QString snapshot, QString note);
    /// Sends a support request; a blank message is refused with a toast and sends nothing. An
    /// empty `name` falls back to the account's name.
    QCoro::Task<bool> submitSupport(QString message, QStringList media, QString name, QString topic);
    /// Appeals a measure with the trimmed text and reloads the notices.
    QCoro::Task<bool> appealStaffCase(QString caseId, QString text);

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
    enum class CodeStep { email, totp };
    /// Checks the code of the pending e-mail or authenticator step (`verifyEmail`, `verifyTotp`).
    QCoro::Task<> _verifyCode(CodeStep step, QString code);
    QCoro::Task<> _logoutCall();
    QCoro::Task<> _accountSignOut();
    /// Forgets the sign-in secrets and pending steps that a sign-out and the ban lock both drop.
    void _forgetSession();
    /// Starts the loads that follow every account load (own reports and notices).
    void _startAccountSideLoads();
    /// Drops the staff desk's lists at sign-out.
    void _clearStaffDesk();
    /// Closes the desk and drops its lists when the loaded user may no longer open it, and does
    /// the same for the appointment screen, the users and the grants when the user is no longer
    /// a staff administrator, so that no private case text stays on screen.
    void _dropStaffDeskWithoutRights();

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
    std::optional<QString> _pendingPassword;  // memory only; taken by the next completed sign-in
    std::optional<QByteArray> _pendingAvatar;
    QString _pendingAvatarExt = QStringLiteral("jpg");
    std::optional<quint64> _qrTimer;  // id of the armed poll wait
    quint64 _qrArms = 0;
    std::optional<qint64> _qrStartedAt;  // ms, local clock
    quint64 _restoreRound = 0;           // one per restore; the retries and a late Me carry it
    quint64 _announcedRound = 0;

    // end of sign-in state

    // State of the staff desk, reports and notices.
    friend struct AuthControllerStaffTestAccess;

    /// What a staff call started for; a reply that arrives for another session is dropped.
    struct StaffSession {
        std::optional<QString> token;
    };
    QTimer *_staffTimer = nullptr;  // child, made on first use: the scheduled quiet queue reload
    qint64 _staffDueMs = 0;         // epoch ms the armed reload is for; 0 when none
    bool _staffStepping = false;    // the armed interval is a step towards a farther due time
    /// Start counters of the list loads: loads of one list may overlap, and only the one started
    /// last applies its result, its error and the list's loading flag.
    struct StaffLoadRounds {
        quint64 cases = 0;
        quint64 appeals = 0;
        quint64 acts = 0;
        quint64 users = 0;
        quint64 grants = 0;
    };
    StaffLoadRounds _staffRounds;
    /// Arms the staff timer for `_staffDueMs` (or for the longest interval a timer takes, when
    /// that is farther); false when that time has passed.
    bool _armStaffTimer(qint64 nowMs);

    StaffSession _staffSession() const { return StaffSession{token}; }
    /// The controller still lives and holds the session the call started with.
    static bool _staffCurrent(const QPointer<AuthController> &self, const StaffSession &session);
    /// Runs the ban check on a failed call; true when the caller must end quietly (the window
    /// was locked as banned, or the controller went away meanwhile).
    QCoro::Task<bool> _staffFailed(std::exception_ptr failure);
    /// The toast text of a failed staff call: the service's trimmed message, or "Не получилось".
    static QString _staffToast(const std::exception_ptr &failure);
    /// The failure text of the appointment calls, mapped from the status code.
    static QString _adminError(const std::exception_ptr &failure);
    /// Whether `failure` is an RPC status error (and not a local failure).
    static bool _isRpcFailure(const std::exception_ptr &failure);
    QCoro::Task<bool> _sendReport(ReportFiling filing, QString successToast);
    /// Toasts and notifies each reply not seen before (recent cases only) and marks it seen.
    void _surfaceStaffReplies(const QList<MyReport> &reports);
    /// Starts `task` without waiting; a failure is logged, never thrown.
    void _startStaffTask(QCoro::Task<> task, const char *what);

    // end of staff state
};

// The account calls of a signed-in window (profile, settings document, folders, blocking,
// devices, password, deletion, authenticator set-up, tag check) and the sign-out.

#include "state/auth_controller.h"

#include "l10n/l10n.h"
#include "platform/account_sign_in/account_sign_in.h"
#include "services/facade_failure.h"
#include "services/push_service.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/auth_failure_text.h"
#include "util/log.h"

// Marks the controller busy and notifies before the call, then clears the mark and notifies again
// on both success and failure. On failure the result is none and `error` holds the text, while
// `user` keeps its earlier value.
QCoro::Task<std::optional<AuthUser>> AuthController::updateProfile(ProfileUpdate update) {
    QPointer self(this);
    busy = true;
    error.reset();
    _app.notify();
    std::optional<AuthUser> result;
    try {
        const AuthReply reply = co_await authcalls::updateProfile(*_client, update);
        // `self` has to be tested first: if the controller was destroyed during the wait, reading
        // `_disposed` would touch freed memory. A disposed but still existing controller also
        // leaves here, without changing a field or notifying the window.
        if (!self || _disposed) co_return std::nullopt;
        // A reply without an account still counts as success: `user` stays as it was and is what
        // the caller receives.
        if (reply.user) user = reply.user;
        result = user;
    } catch (...) {
        if (!self || _disposed) co_return std::nullopt;
        error = authtext::codeOf(std::current_exception()) == RpcCode::Unavailable ? authtext::noConnection()
                                                                                   : authtext::generic();
    }
    busy = false;
    _app.notify();
    co_return result;
}

// The await has to stay inside the `try`. The call's failure is rethrown at that point, so it is
// caught here and turned into none. No member is read after the wait, so no lifetime check is
// needed.
QCoro::Task<std::optional<QString>> AuthController::getSettings() {
    try {
        co_return co_await authcalls::getSettings(*_client);
    } catch (...) {}
    co_return std::nullopt;
}

// A failed upload ends like a successful one, so the caller cannot learn from this task whether
// the document was stored.
QCoro::Task<> AuthController::pushSettings(QString settingsJson) {
    try {
        co_await authcalls::updateSettings(*_client, settingsJson);
    } catch (...) {}
}

// Not a coroutine itself: it hands the service call's task straight to the caller, so a failure
// surfaces at the caller's own `co_await`.
QCoro::Task<FolderSnapshot> AuthController::getFolders() { return authcalls::getFolders(*_client); }

// An empty list means either that nobody is blocked or that the call failed. Code that must tell
// the two apart cannot do so from this result, unlike with `setBlocked`, which yields none on
// failure.
QCoro::Task<QStringList> AuthController::listBlocked() {
    try {
        co_return co_await authcalls::listBlocked(*_client);
    } catch (...) {}
    co_return QStringList();
}

QCoro::Task<std::optional<QStringList>> AuthController::setBlocked(QString userId, bool blocked) {
    try {
        co_return co_await authcalls::setBlocked(*_client, userId, blocked);
    } catch (...) {}
    co_return std::nullopt;
}

QCoro::Task<QList<SessionInfo>> AuthController::listSessions() {
    try {
        co_return co_await authcalls::listSessions(*_client);
    } catch (...) {}
    co_return QList<SessionInfo>();
}

// On success the list comes from the revoke reply itself. On failure the user sees a toast and the
// list is fetched anew, so the caller gets the current devices. If that fetch fails too, the
// result is empty.
QCoro::Task<QList<SessionInfo>> AuthController::revokeSession(QString sessionId) {
    QPointer self(this);
    try {
        co_return co_await authcalls::revokeSession(*_client, sessionId);
    } catch (...) {}
    if (!self || _disposed) co_return QList<SessionInfo>();
    _app.showToast(l10n::tr("Не удалось завершить сессию"));
    co_return co_await listSessions();
}

// None means success, a text means failure. `busy` and `error` are left alone, so the caller has
// to show the returned text itself.
QCoro::Task<std::optional<QString>> AuthController::changePassword(QString oldPassword, QString newPassword) {
    std::exception_ptr failure;
    try {
        co_await authcalls::changePassword(*_client, oldPassword, newPassword);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure that carries no RPC status is treated as `Unknown` and so ends in the general text
    // of the default branch.
    switch (authtext::codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::PermissionDenied: co_return l10n::tr("Неверный текущий пароль");
    case RpcCode::InvalidArgument: co_return l10n::tr("Пароль слишком короткий");
    case RpcCode::Unavailable: co_return authtext::noConnection();
    default: co_return l10n::tr("Не удалось изменить пароль");
    }
}

// Only sends the request and maps its failure. After a success the token, `user` and `status` are
// unchanged here, so ending the local session is left to the caller.
QCoro::Task<std::optional<QString>> AuthController::deleteAccount(QString password) {
    std::exception_ptr failure;
    try {
        co_await authcalls::deleteAccount(*_client, password);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    switch (authtext::codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::PermissionDenied: co_return l10n::tr("Неверный пароль");
    case RpcCode::Unavailable: co_return authtext::noConnection();
    default: co_return l10n::tr("Не удалось удалить аккаунт");
    }
}

// Fetches the enrolment data without touching `user`. The account's `totpEnabled` flag changes
// only once a code has been accepted through `_setTotp`.
QCoro::Task<std::optional<TotpEnrollment>> AuthController::enrollTotp() {
    QPointer self(this);
    busy = true;
    error.reset();
    _app.notify();
    std::optional<TotpEnrollment> result;
    try {
        result = co_await authcalls::enrollTotp(*_client);
        if (!self || _disposed) co_return std::nullopt;
    } catch (...) {
        if (!self || _disposed) co_return std::nullopt;
        error = authtext::codeOf(std::current_exception()) == RpcCode::Unavailable ? authtext::noConnection()
                                                                                   : authtext::generic();
    }
    busy = false;
    _app.notify();
    co_return result;
}

QCoro::Task<bool> AuthController::confirmTotp(QString code) { return _setTotp(std::move(code), true); }

QCoro::Task<bool> AuthController::disableTotp(QString code) { return _setTotp(std::move(code), false); }

// Shared body of `confirmTotp` and `disableTotp`. It returns true only when the service accepted
// the code. Apart from `Unavailable`, every failure is shown as a wrong code.
QCoro::Task<bool> AuthController::_setTotp(QString code, bool enable) {
    QPointer self(this);
    busy = true;
    error.reset();
    _app.notify();
    bool done = false;
    try {
        // Only the chosen branch is evaluated, so exactly one of the two requests is made.
        QCoro::Task<AuthReply> call =
            enable ? authcalls::confirmTotp(*_client, code) : authcalls::disableTotp(*_client, code);
        const AuthReply reply = co_await std::move(call);
        if (!self || _disposed) co_return false;
        if (reply.user) {
            user = reply.user;
        } else if (user) {
            // With no account in the reply, the flag is changed in the local copy: after a
            // confirmed code `enable` is true, so `totpEnabled` becomes true and the rest of the
            // account stays.
            user = user->copyWith({.totpEnabled = enable});
        }
        done = true;
    } catch (...) {
        if (!self || _disposed) co_return false;
        error = authtext::codeOf(std::current_exception()) == RpcCode::Unavailable ? authtext::noConnection()
                                                                                   : l10n::tr("Неверный код");
    }
    busy = false;
    _app.notify();
    co_return done;
}

// None means that no answer was obtained, not that the tag is taken.
QCoro::Task<std::optional<UsernameCheck>> AuthController::checkUsername(QString tag, QString chatId) {
    try {
        co_return co_await authcalls::checkUsername(*_client, tag, chatId);
    } catch (...) {}
    co_return std::nullopt;
}

// ---- Sign-out ------------------------------------------------------------------------------

QCoro::Task<> AuthController::_logoutCall() {
    try {
        co_await authcalls::logout(*_client);
    } catch (...) {
        // The session ends here whatever the server says.
    }
}

// Catches its own failures because `logout` starts it without awaiting it, so nobody there would
// receive an exception.
QCoro::Task<> AuthController::_accountSignOut() {
    try {
        co_await _env.accountSignIn->signOut();
    } catch (...) {}
}

// Each awaited step has its own `try`, so a failure in one does not keep the later ones from
// running. Only the controller going away ends the sequence early, which is why the check is
// repeated after each wait.
QCoro::Task<> AuthController::logout() {
    QPointer self(this);
    try {
        co_await PushService::instance().onLogout();
    } catch (...) {
        // Signing out goes on whatever the push service says.
    }
    if (!self || _disposed) co_return;
    // Started before the token is dropped: the call is stamped now, with the session's
    // authorization, and runs alongside.
    _logoutCall();
    // A QCoro task starts running when it is called and goes on after its handle is dropped, so
    // sign-out does not wait for the account provider.
    _accountSignOut();
    if (_app.service) _app.service->setMyUserId(QString());

    // Everything the screens read is cleared before the first wait.
    _forgetSession();
    devCode.reset();
    _clearStaffDesk();
    status = AuthStatus::signedOut;
    // Shows the signed-out state at once, before the token store, the session cleanup and the
    // reconnect, which may take time.
    _app.notify();

    try {
        // The stored token is separate from the one in memory. Left behind, it could be picked up
        // by a later `restore`.
        co_await _tokenStore.clear();
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] token clear on logout failed: " + errorText(std::current_exception());
    }
    if (!self || _disposed) co_return;
    try {
        co_await _app.clearSession();
    } catch (...) {
        qCWarning(lcState).noquote() << "[Auth] clearSession on logout failed: " + errorText(std::current_exception());
    }
    if (!self || _disposed) co_return;
    // Without a token the facade drops the signed-in stream and opens none.
    if (_app.service) {
        try {
            co_await _app.service->reconnect();
        } catch (...) {
            qCWarning(lcState).noquote() << "[Auth] reconnect on logout failed: " + errorText(std::current_exception());
        }
        if (!self || _disposed) co_return;
    }
    // Second notification, for what `clearSession` and the reconnect changed after the first one.
    _app.notify();
}

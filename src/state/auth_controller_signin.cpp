// Sign-in with e-mail and password, registration, the e-mail and TOTP challenges and the
// password reset: each reports only through the controller's fields.

#include "state/auth_controller.h"

#include "l10n/l10n.h"
#include "services/device_install.h"
#include "services/rpc_error.h"
#include "state/auth_failure_text.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "util/log.h"

#include <QRegularExpression>

namespace {

using authtext::codeOf;
using authtext::messageOf;
using authtext::rpcOf;

const QString kGeneric = authtext::generic();
const QString kNoConnection = authtext::noConnection();

// Stands in for the account while the service has not sent one, so the code screen has an address
// to show. Only the name, the e-mail and the stock avatar are filled.
AuthUser placeholderUser(const QString &name, const QString &email) {
    return AuthUser{.name = name, .email = email, .avatar = QString::fromLatin1(kDefaultAvatar)};
}

// The code stays empty when no separator came. A separator with nothing after it gives a code that
// is present but blank, which callers have to test for separately.
struct PendingParts {
    QString token;
    std::optional<QString> code;
};

// "token" or "token|code"; pieces after the second are ignored.
PendingParts splitPending(const QString &pendingToken) {
    // The split keeps empty pieces, so "abc|123|x" yields token "abc" and code "123", while "abc|"
    // yields "abc" and a blank code. An empty input still gives one piece, and value(0) would
    // cover an empty list too.
    const QStringList pieces = pendingToken.split(QLatin1Char('|'));
    PendingParts parts{pieces.value(0), std::nullopt};
    if (pieces.size() > 1) parts.code = pieces.at(1);
    return parts;
}

QString emailFormatText() { return l10n::tr("Укажите почту в формате name@example.com"); }

}  // namespace

// ---- Error texts ---------------------------------------------------------------------------

QString AuthController::_passwordLengthText(const QString &message) {
    // An upper-limit complaint is told from a lower-limit one by its wording alone. It must be
    // tested first, because the digits in such a message would otherwise be shown as the minimum.
    if (message.toLower().contains(QLatin1String("at most")))
        return l10n::tr("Пароль: не длиннее") + QStringLiteral(" 72 ") + l10n::tr("символов");
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = digits.match(message);
    // The first run of digits is taken as the minimum: "must be at least 10 characters" gives 10.
    // A message without digits falls back to 8.
    const QString minimum = match.hasMatch() ? match.captured() : QStringLiteral("8");
    return l10n::tr("Пароль: минимум") + QLatin1Char(' ') + minimum + QLatin1Char(' ') + l10n::tr("символов");
}

// Login has its own table because three codes must read as the same wrong-credentials text here. A
// failure that carries no RPC code becomes Unknown and ends in the generic text.
QString AuthController::_loginError(const std::exception_ptr &failure) {
    switch (codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::InvalidArgument:
    case RpcCode::PermissionDenied:
    case RpcCode::Unauthenticated: return l10n::tr("Неверная почта или пароль");
    case RpcCode::DeadlineExceeded:
    case RpcCode::Unavailable: return kNoConnection;
    case RpcCode::NotFound: return l10n::tr("Нет аккаунта с такой почтой");
    case RpcCode::ResourceExhausted:
        return statusMessageOr(failure, l10n::tr("Слишком много запросов — попробуйте позже"));
    case RpcCode::FailedPrecondition:
        return statusMessageOr(failure, l10n::tr("Это новое устройство. Обновите приложение и войдите снова."));
    default: return kGeneric;
    }
}

// The shared tail of the registration and both password reset mappers, which handle their own
// codes first and pass the rest here. Resending the e-mail code uses it directly. A code added
// here therefore changes the text of all these flows unless they catch it earlier.
QString AuthController::mapAuthLimitOrCaptchaError(const std::exception_ptr &failure) {
    switch (codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::DeadlineExceeded:
    case RpcCode::Unavailable: return kNoConnection;
    case RpcCode::PermissionDenied:
        return statusMessageOr(failure, l10n::tr("Проверка не пройдена — попробуйте ещё раз"));
    case RpcCode::ResourceExhausted:
        return statusMessageOr(failure, l10n::tr("Слишком много запросов — попробуйте позже"));
    default: return kGeneric;
    }
}

// Picks the field to complain about by searching the service's message for words, so the order of
// the tests decides when several match. The lowercase copy makes the search independent of case.
QString AuthController::mapRegisterInvalidArgument(const QString &message) {
    const QString lower = message.toLower();
    const auto has = [&lower](const char *word) { return lower.contains(QLatin1String(word)); };
    if (has("accepted_terms") || has("terms")) return l10n::tr("Чтобы создать аккаунт, примите условия использования");
    if (has("password")) return _passwordLengthText(message);
    if (has("email")) return emailFormatText();
    // Must stay above the "name" test: "invalid username" contains "name" as well, and would
    // otherwise be reported as a missing display name.
    if (has("tag") || has("username")) return l10n::tr("Тег: 3–32 символа, латиница, цифры и _");
    if (has("name")) return l10n::tr("Отображаемое имя — обязательно");
    return l10n::tr("Не получилось создать аккаунт. Проверьте имя, тег, почту и пароль");
}

QString AuthController::mapRegisterError(const std::exception_ptr &failure) {
    switch (codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::InvalidArgument: return mapRegisterInvalidArgument(messageOf(failure));
    case RpcCode::AlreadyExists: {
        const QString lower = messageOf(failure).toLower();
        // Tested before "tag", since a message such as "tag is reserved" contains both words and
        // needs the more exact text. When neither word occurs, the conflict is taken to be about
        // the e-mail.
        if (lower.contains(QLatin1String("reserved"))) return l10n::tr("Этот тег зарезервирован — выберите другой");
        if (lower.contains(QLatin1String("tag"))) return l10n::tr("Этот тег уже занят");
        return l10n::tr("Почта уже занята");
    }
    case RpcCode::FailedPrecondition:
        return statusMessageOr(
            failure, l10n::tr("Не удалось отправить письмо на эту почту. Проверьте адрес или используйте другую"));
    default: return mapAuthLimitOrCaptchaError(failure);
    }
}

QString AuthController::mapPasswordResetRequestError(const std::exception_ptr &failure) {
    switch (codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::InvalidArgument: return emailFormatText();
    case RpcCode::FailedPrecondition:
        return statusMessageOr(failure, l10n::tr("Не удалось отправить письмо на эту почту. Проверьте адрес и папку "
                                                 "«Спам», либо используйте другую почту"));
    default: return mapAuthLimitOrCaptchaError(failure);
    }
}

// A passed deadline means an expired code here, not a lost connection, so it is caught before the
// shared mapper could give it the connection text. Too many attempts likewise gets a fallback that
// tells the user to request a new code.
QString AuthController::mapPasswordResetConfirmError(const std::exception_ptr &failure) {
    switch (codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::InvalidArgument: return _passwordLengthText(messageOf(failure));
    case RpcCode::DeadlineExceeded: return statusMessageOr(failure, l10n::tr("Код истёк — запросите новый"));
    case RpcCode::ResourceExhausted:
        return statusMessageOr(failure, l10n::tr("Слишком много попыток — запросите новый код"));
    case RpcCode::Unauthenticated: return l10n::tr("Неверный код");
    default: return mapAuthLimitOrCaptchaError(failure);
    }
}

// ---- The calls -----------------------------------------------------------------------------

RpcCallOptions AuthController::_captchaOptions() const {
    RpcCallOptions options;
    // The token source is optional and is asked again for each request. With no source, no token
    // or a blank token the options go out without the header.
    const std::optional<QString> captcha = _env.captchaToken ? _env.captchaToken() : std::nullopt;
    if (captcha && !captcha->isEmpty()) options.setHeader("x-recaptcha-token", captcha->toUtf8());
    return options;
}

// The parameters are taken by value because the coroutine outlives the caller's expressions once
// it suspends. It ends in one of three states: waiting for the e-mail code, whatever
// _applyAuthResponse sets, or an error text.
QCoro::Task<> AuthController::login(QString email, QString password) {
    QPointer self(this);
    busy = true;
    error.reset();
    // Kept beyond this call: the session may open only after an e-mail or TOTP step, and
    // _applyAuthResponse needs the password then to derive the account key.
    _pendingPassword = password;
    _app.notify();
    std::exception_ptr failure;
    try {
        AuthReply reply = co_await authcalls::login(*_client, email, password, _captchaOptions());
        // The controller may be destroyed or disposed during the wait. The pointer is tested first
        // because reading _disposed already needs a living object.
        if (!self || _disposed) co_return;
        if (reply.emailVerificationRequired) {
            const PendingParts parts = splitPending(reply.pendingToken);
            pendingEmailToken = parts.token;
            devCode = parts.code;
            user = placeholderUser(QString(), email);
            // Tells a code asked for at login from one asked for at registration, as both share
            // the awaitingEmail status. _verifyCode clears it once the e-mail step is passed.
            loginChallenge = true;
            status = AuthStatus::awaitingEmail;
        } else {
            loginChallenge = false;
            co_await _applyAuthResponse(std::move(reply));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed) co_return;
    // Runs outside the catch block, where co_await is not allowed, which is why the exception was
    // stored. The lambda may capture by reference because the coroutine frame keeps its locals
    // alive across the wait.
    co_await _endStep(failure, [&] { error = _loginError(failure); });
}

// Either opens the session at once or leaves the controller waiting for the e-mail code. The
// password and the avatar are parked in fields so that they survive that wait.
QCoro::Task<> AuthController::registerAccount(QString name, QString email, QString password,
                                              std::optional<QByteArray> avatar, QString avatarExt, QString tag) {
    QPointer self(this);
    busy = true;
    error.reset();
    emailTaken = false;
    tagRejected = false;
    devCode.reset();
    _pendingPassword = password;
    // The picture cannot be uploaded before there is a session. _flushPendingAvatar picks it up at
    // the end of a successful sign-in, possibly after the code steps.
    _pendingAvatar = std::move(avatar);
    _pendingAvatarExt = avatarExt;
    _app.notify();
    std::exception_ptr failure;
    try {
        AuthReply reply = co_await authcalls::registerAccount(*_client, name, email, password, tag, _captchaOptions());
        if (!self || _disposed) co_return;
        if (!reply.emailVerificationRequired) {
            co_await _applyAuthResponse(std::move(reply));
        } else {
            const PendingParts parts = splitPending(reply.pendingToken);
            pendingEmailToken = parts.token;
            if (parts.code) {
                devCode = parts.code;
                _app.showToast(QStringLiteral("Тестовый код: ") + *parts.code);
            }
            // The account from the reply is preferred; without one, the typed name and address
            // fill the waiting screen.
            user = reply.user ? *reply.user : placeholderUser(name, email);
            status = AuthStatus::awaitingEmail;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed) co_return;
    co_await _endStep(failure, [&] {
        error = mapRegisterError(failure);
        // A failure that is not an RPC error leaves both flags at the false set at the start of
        // the call.
        if (const std::optional<RpcError> rpc = rpcOf(failure)) {
            const QString lower = rpc->message.toLower();
            const bool mentionsTag = lower.contains(QLatin1String("tag")) || lower.contains(QLatin1String("reserved"));
            // A conflict that does not mention the tag is counted as an e-mail conflict, matching
            // the texts in mapRegisterError. AlreadyExists with "tag is reserved" gives emailTaken
            // false and tagRejected true; with "email already registered" it is the other way
            // round.
            emailTaken = rpc->code == RpcCode::AlreadyExists && !mentionsTag;
            // The address belongs to an existing account, so the picture is dropped. If kept, a
            // following login would upload it to that account.
            if (emailTaken) _pendingAvatar.reset();
            tagRejected = mentionsTag && (rpc->code == RpcCode::AlreadyExists || rpc->code == RpcCode::InvalidArgument);
        }
    });
}

QCoro::Task<> AuthController::verifyEmail(QString code) { return _verifyCode(CodeStep::email, std::move(code)); }

QCoro::Task<> AuthController::resendEmailCode() {
    QPointer self(this);
    // Without a pending token there is nothing to resend against, so the call fails locally and
    // busy stays untouched.
    if (!pendingEmailToken) {
        error = l10n::tr("Сессия истекла, зарегистрируйтесь снова");
        _app.notify();
        co_return;
    }
    busy = true;
    error.reset();
    _app.notify();
    try {
        const AuthReply reply = co_await authcalls::resendEmailCode(*_client, *pendingEmailToken, _captchaOptions());
        if (!self || _disposed) co_return;
        std::optional<QString> code;
        // A reply with an empty token keeps the earlier one valid for the next attempt.
        if (!reply.pendingToken.isEmpty()) {
            const PendingParts parts = splitPending(reply.pendingToken);
            pendingEmailToken = parts.token;
            code = parts.code;
        }
        // Assigned even when no code came, so that a code from the previous message does not stay
        // on screen.
        devCode = code;
        _app.showToast(code ? QStringLiteral("Тестовый код (повторно): ") + *code : l10n::tr("Код отправлен повторно"));
    } catch (...) {
        // No ban check here: the channel's hook still hears a ban.
        if (!self || _disposed) co_return;
        error = mapAuthLimitOrCaptchaError(std::current_exception());
    }
    busy = false;
    _app.notify();
}

QCoro::Task<> AuthController::verifyTotp(QString code) { return _verifyCode(CodeStep::totp, std::move(code)); }

// Shared by the e-mail and TOTP steps, which differ in the token, the call and the texts. A failed
// attempt keeps the pending token, so the user can enter another code without starting over.
QCoro::Task<> AuthController::_verifyCode(CodeStep step, QString code) {
    QPointer self(this);
    const bool email = step == CodeStep::email;
    // Copied, so the request uses one fixed token even if the field changes during the wait.
    const std::optional<QString> token = email ? pendingEmailToken : pendingTotpToken;
    if (!token) {
        error = email ? l10n::tr("Сессия истекла, зарегистрируйтесь снова") : l10n::tr("Сессия истекла, войдите снова");
        _app.notify();
        co_return;
    }
    busy = true;
    error.reset();
    _app.notify();
    std::exception_ptr failure;
    try {
        AuthReply reply;
        if (email) reply = co_await authcalls::verifyEmail(*_client, *token, code);
        else reply = co_await authcalls::verifyTotp(*_client, *token, code);
        if (!self || _disposed) co_return;
        co_await _applyAuthResponse(std::move(reply));
        if (!self || _disposed) co_return;
        // The e-mail step may lead straight into TOTP, and its leftovers are cleared in that case
        // as well. The TOTP token is not handled here, since _applyAuthResponse resets it when the
        // session opens.
        if (email && status != AuthStatus::awaitingEmail) {
            pendingEmailToken.reset();
            devCode.reset();
            loginChallenge = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed) co_return;
    co_await _endStep(failure, [&] {
        // Only the e-mail step tells a code that has run out.
        const std::optional<RpcCode> failed = codeOf(failure);
        error = email && failed == RpcCode::DeadlineExceeded ? l10n::tr("Код истёк")
                : failed == RpcCode::Unavailable             ? kNoConnection
                                                             : l10n::tr("Неверный код");
    });
}

// Returns true once the service has accepted the request and the reset token is stored. The
// address is stored with it, so that a resend needs no new input.
QCoro::Task<bool> AuthController::requestPasswordReset(QString email) {
    QPointer self(this);
    busy = true;
    error.reset();
    resetExpired = false;
    _app.notify();
    std::exception_ptr failure;
    try {
        const QString pending = co_await authcalls::requestPasswordReset(*_client, email, _captchaOptions());
        if (!self || _disposed) co_return false;
        const PendingParts parts = splitPending(pending);
        resetToken = parts.token;
        resetEmail = email;
        devCode = parts.code;
        if (parts.code) _app.showToast(QStringLiteral("Тестовый код: ") + *parts.code);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed) co_return false;
    // A false result from the closing step ends the call here; otherwise the stored failure
    // decides what the caller gets.
    if (!co_await _endStep(failure, [&] { error = mapPasswordResetRequestError(failure); })) co_return false;
    co_return !failure;
}

QCoro::Task<bool> AuthController::resendPasswordResetCode() {
    QPointer self(this);
    if (!resetEmail || resetEmail->isEmpty()) {
        error = l10n::tr("Сессия истекла, запросите код ещё раз");
        _app.notify();
        co_return false;
    }
    // A resend is a complete new request: it replaces the token, the code and the error just as
    // the first one did.
    const bool requested = co_await requestPasswordReset(*resetEmail);
    if (!self || _disposed) co_return requested;
    // The request itself already shows a toast when the reply carries a code, so this one covers
    // the case without a code.
    if (requested && (!devCode || devCode->isEmpty())) _app.showToast(l10n::tr("Код отправлен повторно"));
    co_return requested;
}

QCoro::Task<> AuthController::confirmPasswordReset(QString code, QString newPassword) {
    QPointer self(this);
    if (!resetToken || resetToken->isEmpty()) {
        error = l10n::tr("Сессия истекла, запросите код ещё раз");
        resetExpired = true;
        _app.notify();
        co_return;
    }
    busy = true;
    error.reset();
    resetExpired = false;
    // The new password, not the old one, is what the key derivation in _applyAuthResponse must
    // use.
    _pendingPassword = newPassword;
    _app.notify();
    std::exception_ptr failure;
    try {
        AuthReply reply = co_await authcalls::confirmPasswordReset(*_client, *resetToken, code, newPassword);
        if (!self || _disposed) co_return;
        co_await _applyAuthResponse(std::move(reply));
        if (!self || _disposed) co_return;
        // The reset data is dropped only when the reply was accepted. A TOTP request counts too,
        // because the rest of the sign-in runs on its own token.
        if (status == AuthStatus::signedIn || status == AuthStatus::awaitingTotp) {
            resetToken.reset();
            resetEmail.reset();
            devCode.reset();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed) co_return;
    co_await _endStep(failure, [&] {
        error = mapPasswordResetConfirmError(failure);
        // The inner name is the RPC code and hides the code the user typed. Expiry, too many
        // attempts and a refused code all set the flag; other failures, a lost connection among
        // them, leave it false.
        if (const std::optional<RpcCode> code = codeOf(failure))
            resetExpired = code == RpcCode::DeadlineExceeded || code == RpcCode::ResourceExhausted ||
                           code == RpcCode::Unauthenticated;
    });
}

void AuthController::cancelPasswordReset() {
    resetToken.reset();
    resetEmail.reset();
    devCode.reset();
    resetExpired = false;
    if (!error) return;
    error.reset();
    _app.notify();
}

void AuthController::clearError() {
    // With no error showing there is nothing to redraw, so listeners are not woken.
    if (!error) return;
    error.reset();
    _app.notify();
}

// ---- Opening the session -------------------------------------------------------------------

QCoro::Task<> AuthController::_applyAuthResponse(AuthReply reply) {
    QPointer self(this);
    // A second factor is still due. The function returns before the parked password and avatar are
    // taken, so they remain for the call that follows the TOTP code.
    if (reply.totpRequired) {
        pendingTotpToken = reply.pendingToken;
        status = AuthStatus::awaitingTotp;
        co_return;
    }
    token = reply.token;
    pendingTotpToken.reset();
    user = reply.user.value_or(AuthUser{.avatar = QString::fromLatin1(kDefaultAvatar)});
    co_await _tokenStore.save(reply.token);
    if (!self || _disposed) co_return;
    _install->clearPermanentlyBanned();
    // Must precede the side loads at the end, because loadMyReports and loadMyNotices return at
    // once unless the status is signedIn.
    status = AuthStatus::signedIn;
    // Taken here and dropped at once: it only ever serves this account's key derivation.
    const QString password = std::exchange(_pendingPassword, std::nullopt).value_or(QString());
    // Copied so that the steps below work with one id across their waits. Without an id they are
    // skipped as a group.
    const QString userId = user ? user->id : QString();
    if (!userId.isEmpty()) {
        co_await _app.restoreFolderAccount(false);
        if (!self || _disposed) co_return;
        if (_app.service) co_await _app.service->setMyUserId(userId);
        if (!self || _disposed) co_return;
        // The older vault's key is derived from the password once, for this account only.
        if (_app.service && !password.isEmpty()) _app.service->setE2eeAccountKey(password, userId);
    }
    _app.hydrateOwnFromAuthUser();
    // Awaited before the server load. An upload failure is caught inside, so it cannot stop the
    // sign-in.
    co_await _flushPendingAvatar();
    if (!self || _disposed) co_return;
    _app.loadFromServer();
    _startAccountSideLoads();
}

QCoro::Task<> AuthController::_flushPendingAvatar() {
    QPointer self(this);
    // The field is emptied before the upload starts, so the picture is tried once: neither a
    // failure nor another sign-in sends it again.
    const std::optional<QByteArray> bytes = std::exchange(_pendingAvatar, std::nullopt);
    const QString ext = _pendingAvatarExt;
    if (!bytes || bytes->isEmpty()) co_return;
    try {
        co_await _app.setOwnAvatarPhoto(*bytes, ext);
        if (!self || _disposed) co_return;
        // The upload returns no address here; it is read back from the app's own overlay. The
        // account may have gone during the wait, hence the test on user below.
        const QString avatarUrl = _app.overlays.own.avatarUrl;
        if (!avatarUrl.isEmpty() && user) user = user->copyWith({.avatarUrl = avatarUrl});
    } catch (...) {
        qCWarning(lcState) << "[Auth] avatar upload after sign-in failed";
    }
}

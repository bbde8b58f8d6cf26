// QR sign-in: the offer shown by a window that is not signed in, its poll schedule, and the
// approval of a scanned offer from a signed-in device.

#include "state/auth_controller.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_failure_text.h"
#include "util/log.h"

namespace {

using namespace std::chrono_literals;

// Polls run this far apart during the first minute of an offer, then at the slower period,
// until the offer expires.
constexpr std::chrono::milliseconds kQrFastPoll = 2s;
constexpr std::chrono::milliseconds kQrSlowPoll = 5s;
constexpr qint64 kQrFastPhaseMs = 60'000;
constexpr qint64 kQrLifetimeMs = 300'000;

}  // namespace

QCoro::Task<> AuthController::startQrLogin() {
    QPointer self(this);
    cancelQrLogin();
    // Every cancel and every new start moves the arm count: an offer that arrives after either
    // belongs to nobody and must not start polling.
    const quint64 offerArm = _qrArms;
    qrToken.reset();
    qrStatus.clear();
    error.reset();
    _app.notify();
    std::exception_ptr failure;
    try {
        const QString offer = co_await authcalls::generateQrLogin(*_client);
        if (!self || _disposed || _qrArms != offerArm) co_return;
        qrToken = offer;
        qrStatus = QStringLiteral("PENDING");
        _app.notify();
        _qrStartedAt = _nowMs();
        _scheduleQrPoll();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || _disposed || _qrArms != offerArm) co_return;
    switch (authtext::codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::Unavailable: error = authtext::noConnection(); break;
    case RpcCode::ResourceExhausted:
        error = l10n::tr("Слишком много попыток. Подождите минуту и нажмите «Обновить»");
        break;
    default: error = l10n::tr("Не удалось создать QR-код"); break;
    }
    qrStatus = QStringLiteral("ERROR");
    _app.notify();
}

void AuthController::_scheduleQrPoll() {
    _qrTimer.reset();
    if (!_qrStartedAt || _disposed) return;
    const qint64 elapsedMs = _nowMs() - *_qrStartedAt;
    if (elapsedMs >= kQrLifetimeMs) {
        cancelQrLogin();
        qrStatus = QStringLiteral("EXPIRED");
        _app.notify();
        return;
    }
    const quint64 armId = ++_qrArms;
    _qrTimer = armId;
    _qrTick(armId, elapsedMs < kQrFastPhaseMs ? kQrFastPoll : kQrSlowPoll);
}

QCoro::Task<> AuthController::_qrTick(quint64 armId, std::chrono::milliseconds delay) {
    QPointer self(this);
    try {
        co_await _env.wait(delay);
        // Cancelled or replaced while waiting.
        if (!self || _disposed || _qrTimer != armId) co_return;
        _qrTimer.reset();
        co_await _pollQrLogin();
        if (!self || _disposed) co_return;
        // The next period counts from the end of this poll, so polls never overlap.
        if (_qrStartedAt) _scheduleQrPoll();
    } catch (...) {
        qCWarning(lcState) << "[Auth] QR poll schedule failed";
    }
}

QCoro::Task<> AuthController::_pollQrLogin() {
    QPointer self(this);
    if (!qrToken) co_return;
    try {
        QrPollReply reply = co_await authcalls::pollQrLogin(*_client, *qrToken);
        if (!self || _disposed) co_return;
        const bool changed = reply.status != qrStatus;
        qrStatus = reply.status;
        if (qrStatus == QLatin1String("CONFIRMED") && reply.auth) {
            cancelQrLogin();
            co_await _applyAuthResponse(std::move(*reply.auth));
            if (!self || _disposed) co_return;
            _app.notify();
            co_return;
        }
        if (qrStatus == QLatin1String("EXPIRED")) cancelQrLogin();
        if (changed) _app.notify();
    } catch (...) {
        // A failed poll is silent; the next period polls again and the offer still expires.
        qCDebug(lcState) << "[Auth] QR poll failed";
    }
}

void AuthController::cancelQrLogin() {
    ++_qrArms;
    _qrTimer.reset();
    _qrStartedAt.reset();
}

QCoro::Task<std::optional<QString>> AuthController::ackAndConfirmQr(QString scannedToken) {
    std::exception_ptr failure;
    try {
        co_await authcalls::ackQrLogin(*_client, scannedToken);
        co_await authcalls::confirmQrLogin(*_client, scannedToken);
        co_return std::nullopt;
    } catch (const RpcError &) {
        failure = std::current_exception();
    }
    switch (authtext::codeOf(failure).value_or(RpcCode::Unknown)) {
    case RpcCode::Unavailable: co_return authtext::noConnection();
    case RpcCode::FailedPrecondition: co_return l10n::tr("QR-код истёк или уже использован");
    case RpcCode::Unauthenticated: co_return l10n::tr("Сессия истекла, войдите снова");
    default: co_return l10n::tr("Не удалось подтвердить вход");
    }
}

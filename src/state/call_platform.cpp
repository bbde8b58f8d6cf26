/*
 * Carries the call engine's hooks out on the desktop by passing each to a collaborator held in
 * `_env`. Collaborators given as pointers are checked before use, so a partly filled environment
 * still works. `showIncoming` and `hideIncoming` form a pair joined by the ring's chat id.
 */
#include "state/call_platform.h"

#include "l10n/l10n.h"
#include "platform/engine/engine.h"
#include "services/native_call_ui.h"
#include "services/notify_service.h"
#include "state/call_time.h"
#include "state/media_gate.h"

#include <QTimer>

DefaultCallPlatform::DefaultCallPlatform(CallPlatformEnv env)
    : _env(std::move(env)) {}

QCoro::Task<> DefaultCallPlatform::beforeMedia() {
    if (_env.gate) _env.gate->hold();
    CallTime &time = _env.time ? *_env.time : CallTime::system();
    // The awaiter owns the timer and lives in the coroutine's frame, so destroying the suspended
    // coroutine also cancels the wake-up.
    CallTime::Sleep pause = time.sleep(kDeviceReleaseMs);
    co_await pause;
}

QCoro::Task<> DefaultCallPlatform::callStarted(QString title, bool video) {
    co_await AndroidCallService::startCall(std::move(title), video);
    if (video) co_await AndroidCallService::setVideoCall(true);
}

QCoro::Task<> DefaultCallPlatform::callEnded(QString) { co_await AndroidCallService::stopCall(); }

void DefaultCallPlatform::showIncoming(const IncomingRing &ring, bool appForeground) {
    // In the foreground the window's own incoming-call card shows the ring.
    if (appForeground || !_env.notifications) return;
    // A video ring without a caller name gets the general incoming-call title over the video-call
    // body; any mode other than "video" reads as a plain call.
    const QString title = ring.callerName.isEmpty() ? l10n::tr("Входящий звонок") : ring.callerName;
    const QString body =
        ring.mode == QLatin1String("video") ? l10n::tr("Входящий видеозвонок") : l10n::tr("Входящий звонок");
    _env.notifications->show(title, body, NotifyExtras{.chatId = ring.chatId, .channel = QStringLiteral("calls")});
}

void DefaultCallPlatform::hideIncoming(const IncomingRing &ring) {
    _nativeRinging = false;
    if (NativeCallUi::isShowing(ring.callId)) NativeCallUi::hide(ring.callId);
    // Cancelled by chat id, the value `showIncoming` passed along, whereas the native screen goes
    // by call id.
    if (_env.notifications) _env.notifications->cancel(ring.chatId);
}

QCoro::Task<> DefaultCallPlatform::startIncomingRing() {
    if (_nativeRinging) co_return;
    co_await _env.sounds.startIncomingRing();
}

void DefaultCallPlatform::afterFrame(std::function<void()> callback) {
    if (_env.engine) {
        _env.engine->addNextFrameCallback(std::move(callback));
        // Asks for a frame, so that the callback need not wait for something else to redraw the
        // window.
        _env.engine->scheduleFrame();
        return;
    }
    QTimer::singleShot(0, std::move(callback));
}

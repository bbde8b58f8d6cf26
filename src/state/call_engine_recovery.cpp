// The call engine's media recovery: rejoining after a drop, giving up after the loss window, and
// the removal from the room.

#include "state/call_engine.h"

#include "l10n/l10n.h"
#include "services/facade_failure.h"
#include "state/app_call_host.h"
#include "state/app_state_background.h"
#include "state/call_engine_detail.h"
#include "state/call_time.h"

namespace call_engine_recovery {

/// The wait before the n-th rejoin attempt (0-based), in seconds.
constexpr qint64 kSchedule[] = {0, 1, 2, 4, 8};

/// A span as hours:minutes:seconds with six decimal places ("0:00:30.000000").
QString spanText(qint64 ms) {
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const qint64 micros = ms % 1000 * 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros, 6, 10, QLatin1Char('0'));
}

}  // namespace call_engine_recovery

void CallEngine::_onMediaLost() {
    const QString id = _infoId();
    if (id.isEmpty() || !_running()) return;
    const qint64 now = _now();
    if (!_lostSince) _lostSince = now;
    if (now - *_lostSince <= kLossWindowMs) {
        const int index = qBound(0, _lostAttempts, 4);
        ++_lostAttempts;
        _retryTimer = _time.after(call_engine_recovery::kSchedule[index] * 1000,
                                  [this, id] { appstate::logged(_retry(id), "call rejoin"); });
        return;
    }
    call_engine_detail::log(QStringLiteral("could not get back in for ") +
                            call_engine_recovery::spanText(kLossWindowMs));
    _host.toast(l10n::tr("Соединение потеряно"));
    appstate::logged(hangup(), "call hangup");
}

QCoro::Task<> CallEngine::_retry(QString callId) {
    if (!_room || _infoId() != callId) co_return;
    LiveKitRoom *room = _room.get();
    std::weak_ptr<int> life = _life;
    bool again = false;
    try {
        room->markReconnecting();
        const tolvar::CallJoin reply = co_await _signaling->join(callId);
        if (life.expired() || _room.get() != room) co_return;
        if (reply.call().state() == tolvar::CALL_ENDED) {
            _remoteEnded(reply.call());
            co_return;
        }
        _apply(reply.call());
        // Named first: a braced temporary inside the awaited call is destroyed twice by this compiler.
        LkToken token{call_engine_detail::qstr(reply.url()), call_engine_detail::qstr(reply.token()),
                      reply.configured()};
        const bool back = co_await room->rejoin(token);
        if (life.expired()) co_return;
        if (back) {
            _lostSince.reset();
            _lostAttempts = 0;
            co_return;
        }
        again = true;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        const std::optional<RpcCode> code = call_engine_detail::rpcCodeOf(error);
        if (code == RpcCode::FailedPrecondition || code == RpcCode::NotFound) {
            _finish(true);
            _host.toast(l10n::tr("Звонок завершён"));
            co_return;
        }
        if (!code) call_engine_detail::log(QStringLiteral("rejoin: ") + errorText(error));
        again = true;
    }
    if (again) _onMediaLost();
}

void CallEngine::_onRemoved() {
    if (!_running()) return;
    call_engine_detail::log(QStringLiteral("removed from the room"));
    _finish(false);
    _host.toast(l10n::tr("Звонок завершён на этом устройстве"));
}

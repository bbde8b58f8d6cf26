// The native room's events: what the media room does on each, and the disconnect's rules.

#include "state/live_kit_room.h"

#include "services/call_diag_log.h"

#include <QPointer>

namespace live_kit_room_events {
void line(const QString &text) { CallDiagLog::i(QStringLiteral("call"), text); }
}  // namespace live_kit_room_events

void LiveKitRoom::_attachListeners() {
    // Keeps a second call, such as a retried connect(), from doubling the connections.
    if (_listener || !_lk) return;
    _listener = true;
    platform::RtcRoom *native = _lk.get();
    using platform::RtcRoom;
    auto notify = [this] { _safeNotify(); };
    // A new track knows nothing of the stored volume or of deafening, so both are applied as it
    // arrives.
    QObject::connect(native, &RtcRoom::trackSubscribed, this, [this, native](const QString &who) {
        for (const Participant &participant : native->remoteParticipants())
            if (participant->identity == who) _applyVolume(participant);
        _safeNotify();
    });
    QObject::connect(native, &RtcRoom::participantConnected, this, [this] { _onParticipantConnected(); });
    for (auto signal : {&RtcRoom::trackUnsubscribed, &RtcRoom::trackPublished, &RtcRoom::trackUnpublished,
                        &RtcRoom::participantDisconnected, &RtcRoom::trackMuted, &RtcRoom::trackUnmuted})
        QObject::connect(native, signal, this, notify);
    // Pointers in one braced list must share a type, so signals of another signature need their
    // own list. `notify` takes no arguments; Qt drops the extra ones.
    for (auto signal : {&RtcRoom::localTrackPublished, &RtcRoom::localTrackUnpublished, &RtcRoom::activeSpeakersChanged,
                        &RtcRoom::qualityChanged})
        QObject::connect(native, signal, this, notify);
    QObject::connect(native, &RtcRoom::reconnecting, this, [this] {
        live_kit_room_events::line(QStringLiteral("reconnecting"));
        _reconnecting = true;
        _safeNotify();
    });
    QObject::connect(native, &RtcRoom::reconnected, this, [this] {
        live_kit_room_events::line(QStringLiteral("reconnected"));
        _reconnecting = false;
        _safeNotify();
    });
    QObject::connect(native, &RtcRoom::disconnected, this, &LiveKitRoom::_onDisconnected);
}

void LiveKitRoom::_detachListener() {
    if (_lk) QObject::disconnect(_lk.get(), nullptr, this, nullptr);
    _listener = false;
}

QCoro::Task<> LiveKitRoom::_onParticipantConnected() {
    QPointer<LiveKitRoom> self(this);
    // Returns at once when the microphone step is done, so later arrivals cause just a
    // notification.
    co_await _publishMic();
    if (self) _safeNotify();
}

void LiveKitRoom::_onDisconnected(platform::RtcDisconnectReason reason) {
    live_kit_room_events::line(QStringLiteral("disconnected: ") + platform::rtcDisconnectReasonName(reason));
    const bool wasConnected = _phase == LkPhase::connected;
    _releaseWakeLock();
    // An expected end, or a loss before the phase became connected; a failing connect() sets its
    // own phase.
    if (_hangingUp || _closed || !wasConnected) {
        _reconnecting = false;
        if (wasConnected) _set(LkPhase::disconnected);
        return;
    }
    // Being removed or replaced goes to onRemoved instead of the recovery below.
    if (onRemoved && (reason == platform::RtcDisconnectReason::participantRemoved ||
                      reason == platform::RtcDisconnectReason::duplicateIdentity)) {
        _reconnecting = false;
        _set(LkPhase::disconnected);
        onRemoved();
        return;
    }
    _reconnecting = true;
    _safeNotify();
    // With a handler the phase stays connected during the recovery, and _reconnecting tells views
    // of the gap. Without one the stay ends here.
    if (onMediaLost) onMediaLost();
    else _set(LkPhase::disconnected);
}

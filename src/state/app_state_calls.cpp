// AppState's calls: what the call views read of the window's call engine, and the operations
// they call.

#include "state/app_state.h"

#include "services/native_call_ui.h"
#include "state/app_state_background.h"
#include "state/call_engine.h"

const CallState *AppState::call() const { return _calls ? _calls->call.get() : nullptr; }

LiveKitRoom *AppState::callRoom() const { return _calls ? _calls->room() : nullptr; }

ValueNotifier<qint64> &AppState::callClock() { return calls().clock; }

const IncomingRing *AppState::incomingRing() const { return _calls && _calls->incoming ? &*_calls->incoming : nullptr; }

bool AppState::showIncomingOverlay() const {
    const IncomingRing *ring = incomingRing();
    return ring && !NativeCallUi::isShowing(ring->callId);
}

void AppState::acceptIncoming(bool video) {
    const IncomingRing *ring = incomingRing();
    if (!ring) return;
    viewer.callOverlayMinimized = false;
    appstate::logged(calls().accept(ring->callId, video), "acceptIncoming");
}

void AppState::declineIncoming(const std::optional<QString> &id) {
    const IncomingRing *ring = incomingRing();
    if (!ring) return;
    if (id && !id->isEmpty() && *id != ring->callId && *id != ring->chatId) return;
    appstate::logged(calls().decline(ring->callId), "declineIncoming");
}

void AppState::focusCall() {
    if (!call()) return;
    viewer.callOverlayMinimized = false;
    notify();
}

// AppState's calls: the window's call engine made on first use, what the call views read of it,
// the refusals and the group decision in front of `start`, the overlay flags and their reset when
// a call ends.

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/call_signaling.h"
#include "services/native_call_ui.h"
#include "services/tolvar_service.h"
#include "state/app_call_host.h"
#include "state/app_state_background.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/call_session.h"
#include "state/guild_state.h"
#include "state/live_kit_room.h"
#include "state/message_echo.h"
#include "platform/engine/engine.h"

// Puts the window's call engine behind AppState: the views read the call, its room and the ring
// through accessors, and user actions are passed on to the engine. calls() builds the engine on
// first use, whereas call(), callRoom() and incomingRing() merely look and give null until then.
// Engine operations started here run as logged background tasks, except joinCallFromLobby, which
// its caller can await. _onCallsChanged compares the call with the remembered _callWasActive and
// resets the overlay flags when a call ends.
CallEngine &AppState::calls() {
    if (_calls) return *_calls;
    std::unique_ptr<CallSignaling> signaling;
    if (_env.callSignaling) {
        signaling = _env.callSignaling(*this);
    } else {
        // The channel, token and connection id are passed as functions, so each use reads the
        // values of that moment instead of those from when the engine was built. Without _auth
        // there is no token, and without a service the connection id is empty.
        signaling = std::make_unique<GrpcCallSignaling>(
            [this] { return auth().channel(); }, [this] { return _auth ? _auth->token : std::nullopt; },
            [this] { return service ? service->connectionId() : QString(); });
    }
    CallEngineEnv env;
    env.room.session = &callSession();
    env.room.sounds = callSounds();
    env.room.client = _env.rtcClient;
    env.room.wakeLock = _env.wakeLock;
    env.room.preferences = &_prefs();
    env.platform.gate = _env.mediaGate;
    env.platform.notifications = &desktopNotifications();
    env.platform.sounds = callSounds();
    env.platform.engine = _env.engine;
    env.time = _env.callTime;
    // _calls is set only once the constructor has returned, so nothing run during construction may
    // call calls() again: it would find the pointer empty and start a second engine.
    _calls = std::make_unique<CallEngine>(std::make_unique<AppCallHost>(*this), std::move(signaling), std::move(env));
    return *_calls;
}

// ---- What the call views read -------------------------------------------------------------------

const CallState *AppState::call() const { return _calls ? _calls->call.get() : nullptr; }

LiveKitRoom *AppState::callRoom() const { return _calls ? _calls->room() : nullptr; }

// Returns a reference and so cannot answer "no engine"; asking for the clock creates one.
ValueNotifier<qint64> &AppState::callClock() { return calls().clock; }

const IncomingRing *AppState::incomingRing() const { return _calls && _calls->incoming ? &*_calls->incoming : nullptr; }

bool AppState::showIncomingOverlay() const {
    const IncomingRing *ring = incomingRing();
    // The overlay gives way when the native call window already shows this same call.
    return ring && !NativeCallUi::isShowing(ring->callId);
}

bool AppState::callInProgress(const QString &chatId) const {
    const CallState *c = call();
    // A call that has ended can still be present as state, so the phase is checked besides the
    // chat id.
    return c && c->chatId == chatId && c->phase != QLatin1String("ended");
}

bool AppState::amCallAdmin(const QString &chatId) const {
    const auto it = admin.adminStates.constFind(chatId);
    // A chat with no loaded admin state counts as role "none", which gives false.
    const QString role = it == admin.adminStates.constEnd() ? QStringLiteral("none") : it->myRole;
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

// ---- Starting and answering ---------------------------------------------------------------------

void AppState::startCall(const QString &chatId, bool video) {
    const std::optional<Chat> chat = _lookupChat(chatId);
    // A chat the lookup doesn't find skips the refusals and goes straight to the group decision.
    if (chat && !chat->allowsCalls()) {
        // The first reason that fits picks the toast: a saved chat gets its own text even if calls
        // are also disabled there, and the channel or voice-channel text appears only when
        // callsDisabled is not set.
        if (chat->saved || chatId == savedChatIdFor(_myUserId())) showToast(l10n::tr("Нельзя позвонить в Избранное"));
        else if (!chat->callsDisabled)
            showToast(chat->kind == QLatin1String("channel") ? l10n::tr("В канале нет звонков")
                                                             : l10n::tr("Звонки только в голосовых каналах"));
        else showToast(l10n::tr("Звонки отключены в этой группе"));
        return;
    }
    bool group = false;
    if (chat) {
        group = chat->group;
    } else {
        // Without a looked-up chat the list rows decide; if no group row has this id, the call
        // starts as a direct one.
        for (const Chat &row : chats) {
            if (row.id == chatId && row.group) {
                group = true;
                break;
            }
        }
    }
    viewer.callOverlayMinimized = false;
    appstate::logged(calls().start(chatId, group, video), "startCall");
}

void AppState::startVoiceCall(const std::optional<QString> &chatId) {
    // Only a missing id falls back to the active chat; an empty string is passed on as it is.
    startCall(chatId.value_or(openChat.activeChatId), false);
}

void AppState::startVideoCall() { startCall(openChat.activeChatId, true); }

void AppState::acceptIncoming(bool video) {
    const IncomingRing *ring = incomingRing();
    if (!ring) return;
    viewer.callOverlayMinimized = false;
    appstate::logged(calls().accept(ring->callId, video), "acceptIncoming");
}

void AppState::declineIncoming(const std::optional<QString> &id) {
    const IncomingRing *ring = incomingRing();
    if (!ring) return;
    // The id may name the call or its chat. A missing or empty id declines whatever is ringing,
    // while an id of something else leaves the ring alone.
    if (id && !id->isEmpty() && *id != ring->callId && *id != ring->chatId) return;
    appstate::logged(calls().decline(ring->callId), "declineIncoming");
}

QCoro::Task<> AppState::joinCallFromLobby(bool microphone, bool camera) {
    // The engine takes the camera first, the reverse of this method's order; both are bool, so a
    // swap would compile unnoticed.
    co_await calls().joinFromLobby(camera, microphone);
}

void AppState::moderateCallMember(const QString &identity, bool kick) {
    appstate::logged(calls().moderate(identity, kick), "moderateCallMember");
}

void AppState::endCall() { appstate::logged(calls().hangup(), "endCall"); }

void AppState::onCallEvent(const tolvar::CallEvent &event) { calls().onEvent(event); }

void AppState::onCallHostState(const CallSnapshot &snapshot) { calls().mirror(snapshot); }

// ---- The overlay flags --------------------------------------------------------------------------

void AppState::minimizeCallOverlay() {
    viewer.callOverlayMinimized = true;
    notify();
}

void AppState::focusCall() {
    if (!call()) return;
    viewer.callOverlayMinimized = false;
    notify();
}

void AppState::openSharePicker() {
    // Sharing needs a current session, so before there is one the user gets a toast and the picker
    // stays closed.
    if (!callSession().current.value()) {
        showToast(l10n::tr("Дождитесь соединения"));
        return;
    }
    viewer.sharePickerOpen = true;
    notify();
}

void AppState::closeSharePicker() {
    viewer.sharePickerOpen = false;
    GuildState &g = guilds();
    // If the voice room already has a local screen track that is not yet marked as streaming,
    // closing the picker is where it gets marked.
    if (g.voiceChannelId && g.voiceRoom && g.voiceRoom->localScreenTrack() && !g.streaming) g.markVoiceStreaming();
    notify();
}

void AppState::_onCallsChanged() {
    const CallState *c = call();
    const bool inCall = c && c->phase != QLatin1String("ended");
    // Acts only on the change from active to not active. When the phase turns to "ended" the flags
    // are cleared once; a later change, such as the call state going away, finds _callWasActive
    // false and leaves them untouched.
    if (viewer._callWasActive && !inCall) {
        mediaSend.callInviteOpen = false;
        viewer.sharePickerOpen = false;
        viewer.callOverlayMinimized = false;
    }
    // Stored after the comparison above, which needs the previous value.
    viewer._callWasActive = inCall;
    notify();
}

/*
 * Carries one call at a time from start or accept to its end: the way is cleared, signaling is
 * asked, a media room is built from the reply, and server records and room events then move the
 * phase and the clock. The engine can be destroyed, or its call replaced, during an await, so the
 * coroutines test `_life` before touching members and compare their CallState with the current
 * one. Endings go through _finish, which closes the room and keeps the ended call for a short
 * while.
 */
#include "state/call_engine.h"

#include "l10n/l10n.h"
#include "services/call_diag_log.h"
#include "services/facade_failure.h"
#include "services/rpc_error.h"
#include "state/app_call_host.h"
#include "state/app_state_background.h"
#include "state/call_engine_detail.h"
#include "state/call_time.h"
#include "state/media_gate.h"

#include <stdexcept>

namespace call_engine_detail {

// Gives none for anything but an RpcError. The pointer must hold an exception, as rethrowing a
// null one is undefined.
std::optional<RpcCode> rpcCodeOf(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const RpcError &e) {
        return e.code;
    } catch (...) {
        return std::nullopt;
    }
}

QString qstr(const std::string &text) { return QString::fromStdString(text); }

void log(const QString &text) { CallDiagLog::i(QStringLiteral("call"), text); }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace call_engine_detail

namespace call_engine {

/// Shuts a room down and lets it go after the next frame.
QCoro::Task<> closeRoom(std::shared_ptr<LiveKitRoom> room, std::shared_ptr<CallPlatform> platform) {
    co_await room->shutdown();
    // The lambda's copy keeps the room alive until the callback has run, after the coroutine's own
    // reference is gone.
    platform->afterFrame([room] { room->dispose(); });
}

/// The token of a room whose engine is gone: the room's connect fails with it.
QCoro::Task<LkToken> noToken() {
    throw std::runtime_error("the call is over");
    // Never reached, but it makes this function a coroutine: the exception is then stored in the
    // task and surfaces when awaited, not at the call.
    co_return LkToken{};
}

}  // namespace call_engine

CallEngine::CallEngine(std::unique_ptr<CallHost> host, std::unique_ptr<CallSignaling> signaling, CallEngineEnv env)
    : _hostPtr(std::move(host)),
      _host(*_hostPtr),
      _signaling(std::move(signaling)),
      _env(std::move(env)),
      _time(_env.time ? *_env.time : CallTime::system()) {
    // Filled in before the default platform is built from _env.platform, so both use the engine's
    // clock.
    if (!_env.platform.time) _env.platform.time = &_time;
    _platform = _env.hooks ? _env.hooks : std::make_shared<DefaultCallPlatform>(_env.platform);
    mediaFactory = [this](const CallMediaRequest &request) { return _defaultMedia(request); };
}

CallEngine::~CallEngine() {
    // Set first, so that anything reaching _changed during teardown emits nothing.
    _disposed = true;
    _clockTimer.reset();
    _ringTimer.reset();
    _clearTimer.reset();
    _retryTimer.reset();
    if (_room) _room->dispose();
}

// ---- Guards and marks ---------------------------------------------------------------------------

void CallEngine::_changed() {
    if (!_disposed) Q_EMIT changed();
}

qint64 CallEngine::_now() const { return _time.nowMs(); }

// Remembers a finished or answered call by the time it was marked. Old entries are dropped on each
// insertion, which keeps the map small without a timer; marking an id again renews its time.
void CallEngine::_markDone(const QString &callId) {
    if (callId.isEmpty()) return;
    const qint64 now = _now();
    for (auto it = _done.begin(); it != _done.end();) {
        // erase returns the next entry, so only the other branch advances.
        if (now - it.value() > kDoneMemoryMs) it = _done.erase(it);
        else ++it;
    }
    _done.insert(callId, now);
}

QString CallEngine::_infoId() const { return info ? call_engine_detail::qstr(info->call_id()) : QString(); }

// An ended call stays in `call` until it is cleared, so a non-null pointer alone does not mean a
// call is running.
bool CallEngine::_running() const { return call && call->phase != QLatin1String("ended"); }

std::optional<QString> CallEngine::_selfId() const { return _host.selfId(); }

// Compares identity, not chat or id: a coroutine passes the state it created and learns whether a
// hang-up or a newer call came in while it waited.
bool CallEngine::_overtaken(const std::shared_ptr<CallState> &state) const {
    return call != state || state->phase == QLatin1String("ended");
}

QString CallEngine::_chatName(const QString &chatId) const { return _host.chatLook(chatId).name; }

// Drops what the previous call left behind and returns the new state, which the caller keeps for
// _overtaken. With `info` empty, a hang-up before the server replies has no id to send, so start
// and accept send it themselves when the reply comes.
std::shared_ptr<CallState> CallEngine::_newCall(const QString &chatId, bool group, bool lobby) {
    _clearTimer.reset();
    _retryTimer.reset();
    _lostSince.reset();
    _lostAttempts = 0;
    info.reset();
    _remoteCount = 0;
    clock.setValue(0);
    auto state = std::make_shared<CallState>();
    state->chatId = chatId;
    state->group = group;
    state->lobby = lobby;
    call = state;
    _changed();
    return state;
}

void CallEngine::_releaseGateIfIdle() {
    // A newer call may already be running and need the gate, hence the check.
    if (!_running() && _env.platform.gate) _env.platform.gate->release();
}

// ---- Start and accept ---------------------------------------------------------------------------

QCoro::Task<bool> CallEngine::_clearTheWay() {
    // Expires together with the engine, so it can be tested after an await without touching
    // `this`.
    std::weak_ptr<int> life = _life;
    if (_running()) {
        co_await hangup();
        if (life.expired()) co_return false;
    }
    co_await _host.leaveVoice();
    co_return !life.expired();
}

// False tells the caller to stop at once: either the engine is gone or the call is no longer
// current.
QCoro::Task<bool> CallEngine::_standDown(std::shared_ptr<CallState> state) {
    std::weak_ptr<int> life = _life;
    co_await _host.pauseMedia();
    if (life.expired()) co_return false;
    co_await _platform->beforeMedia();
    if (life.expired()) co_return false;
    // Hung up while the players stood down: the gate is held, with no call left to let it go.
    if (_overtaken(state)) {
        _releaseGateIfIdle();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> CallEngine::start(QString chatId, bool group, bool video) {
    // Starting a call in the chat that is ringing answers that ring instead of creating a second
    // call.
    if (incoming && incoming->chatId == chatId) {
        co_await accept(incoming->callId, video);
        co_return;
    }
    std::weak_ptr<int> life = _life;
    const bool clear = co_await _clearTheWay();
    if (!clear) co_return;

    // A group call begins in the lobby, so the same flag is passed twice.
    const std::shared_ptr<CallState> state = _newCall(chatId, group, group);
    call_engine_detail::log(QStringLiteral("start in ") + chatId + QStringLiteral(" (video ") +
                            call_engine_detail::flag(video) + QStringLiteral(", group ") +
                            call_engine_detail::flag(group) + QLatin1Char(')'));
    const bool ready = co_await _standDown(state);
    if (!ready) co_return;

    tolvar::CallJoin reply;
    try {
        reply = co_await _signaling->start(chatId, video);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // Tested before members such as _host are used, since the engine may be gone.
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("start failed: ") + errorText(error));
        if (!_overtaken(state)) {
            _host.toast(LiveKitRoom::friendlyCallError(error));
            _finish(false);
        }
        co_return;
    }
    if (life.expired()) co_return;
    const QString id = call_engine_detail::qstr(reply.call().call_id());
    // The hang-up happened before the id was known here, so the server's new call is ended now,
    // unless it has none or it is already over.
    if (_overtaken(state)) {
        if (!id.isEmpty() && reply.call().state() != tolvar::CALL_ENDED)
            appstate::logged(_hangupRpc(id), "call hangup");
        co_return;
    }
    if (!reply.configured()) {
        _host.toast(l10n::tr("Сервер звонков не настроен"));
        _finish(false);
        co_return;
    }
    if (reply.call().state() == tolvar::CALL_ENDED) {
        // Marked by hand because `info` is not set yet, and _finish would find an empty id.
        _markDone(id);
        const QString text = _endText(reply.call());
        _host.toast(text.isEmpty() ? l10n::tr("Не удалось начать звонок") : text);
        _finish(false);
        co_return;
    }
    info = reply.call();
    _skew(*info);
    const bool joiningOneToOne = reply.call().state() == tolvar::CALL_ACTIVE && !group;
    // The microphone is deferred for a group or a ringing one-to-one call. For a one-to-one call
    // already active, joiningOneToOne is true and group is false, so nothing is deferred. A group
    // call starts without video here.
    _makeRoom(reply, joiningOneToOne ? group : true, video && !group);
    appstate::logged(_platform->callStarted(_chatName(chatId), video && !group), "call started");
    // A group call's room is made but not connected at this point.
    if (!group && _room) appstate::logged(_room->connect(), "call connect");
    // Comes after _makeRoom, because an active record leads to _answered, which looks at the room.
    _apply(reply.call());
    if (reply.call().state() == tolvar::CALL_RINGING) _startRingback();
    _changed();
}

QCoro::Task<> CallEngine::accept(QString callId, std::optional<bool> video) {
    // An empty id accepts whichever ring is present; an id of another ring does nothing.
    if (!incoming || (!callId.isEmpty() && callId != incoming->callId)) co_return;
    // Copied before _clearIncoming, as its fields are needed after that call and across the
    // awaits.
    const IncomingRing ring = *incoming;
    const QString id = ring.callId;
    _acceptingId = id;
    _clearIncoming();
    _markDone(id);

    std::weak_ptr<int> life = _life;
    const bool clear = co_await _clearTheWay();
    if (!clear) co_return;
    // The caller's explicit choice wins; without one the ring's own mode decides.
    const bool withVideo = video.value_or(ring.mode == QLatin1String("video"));

    const std::shared_ptr<CallState> state = _newCall(ring.chatId, ring.group, false);
    call_engine_detail::log(QStringLiteral("accept ") + id);
    const bool ready = co_await _standDown(state);
    if (!ready) co_return;

    tolvar::CallJoin reply;
    try {
        reply = co_await _signaling->accept(id);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("accept failed: ") + errorText(error));
        if (!_overtaken(state)) {
            _host.toast(LiveKitRoom::friendlyCallError(error));
            _finish(false);
        }
        co_return;
    }
    if (life.expired()) co_return;
    if (_overtaken(state)) {
        // The server has taken the accept although this side has already left. The id comes from
        // the ring, so the reply is not needed.
        appstate::logged(_hangupRpc(id), "call hangup");
        co_return;
    }
    if (!reply.configured() || reply.call().state() == tolvar::CALL_ENDED) {
        _host.toast(reply.configured() ? l10n::tr("Звонок уже завершён") : l10n::tr("Сервер звонков не настроен"));
        _finish(false);
        co_return;
    }
    info = reply.call();
    _skew(*info);
    // Nothing is deferred here: by accepting, the call is already answered.
    _makeRoom(reply, false, withVideo);
    if (_room) _room->prepare(withVideo, true);
    appstate::logged(_platform->callStarted(_chatName(ring.chatId), withVideo), "call started");
    if (_room) appstate::logged(_room->connect(), "call connect");
    _apply(reply.call());
    _changed();
}

// ---- The media room -----------------------------------------------------------------------------

std::unique_ptr<LiveKitRoom> CallEngine::_defaultMedia(const CallMediaRequest &request) {
    // The last argument has the opposite sense of deferMic, hence the negation.
    auto room = std::make_unique<LiveKitRoom>(_env.room, request.identity, request.roomName, request.tokenFetcher,
                                              request.startVideo, !request.deferMic);
    room->displayName = request.displayName;
    return room;
}

QCoro::Task<LkToken> CallEngine::_fetchToken(std::shared_ptr<std::optional<tolvar::CallJoin>> first, QString callId) {
    tolvar::CallJoin reply;
    // The start or accept reply already carries a token, so the first fetch uses it up and later
    // ones ask the server with join. The holder is shared, so this stays true across copies of the
    // fetcher.
    if (*first) {
        reply = std::move(**first);
        first->reset();
    } else {
        reply = co_await _signaling->join(callId);
    }
    LkToken token{call_engine_detail::qstr(reply.url()), call_engine_detail::qstr(reply.token()), reply.configured()};
    co_return token;
}

void CallEngine::_makeRoom(const tolvar::CallJoin &reply, bool deferMic, bool startVideo) {
    auto first = std::make_shared<std::optional<tolvar::CallJoin>>(reply);
    const QString callId = call_engine_detail::qstr(reply.call().call_id());
    std::weak_ptr<int> life = _life;
    CallMediaRequest request;
    request.identity = call_engine_detail::qstr(reply.identity());
    request.roomName = call_engine_detail::qstr(reply.call().room());
    request.displayName = _host.selfName();
    request.startVideo = startVideo;
    request.deferMic = deferMic;
    request.tokenFetcher = [this, life, first, callId] {
        // Checked before `this` is used, since the room may ask for a token after the engine is
        // gone.
        if (life.expired()) return call_engine::noToken();
        return _fetchToken(first, callId);
    };
    std::unique_ptr<LiveKitRoom> made = mediaFactory(request);
    // A factory may return nothing; the call then goes on without a room, which is why callers
    // test _room.
    if (!made) return;
    LiveKitRoom *raw = made.get();
    // Both run from inside the room's own event handling, and a room being closed may still call
    // them: each acts only while its room is the engine's current one. They are never cleared
    // while they might be running.
    made->onMediaLost = [this, life, raw] {
        if (!life.expired() && _room.get() == raw) _onMediaLost();
    };
    made->onRemoved = [this, life, raw] {
        if (!life.expired() && _room.get() == raw) _onRemoved();
    };
    connect(raw, &LiveKitRoom::changed, this, &CallEngine::_onRoom);
    if (_room) {
        // A room of an earlier call still here (never expected): close it like any other.
        std::shared_ptr<LiveKitRoom> old(std::move(_room));
        disconnect(old.get(), nullptr, this, nullptr);
        appstate::logged(call_engine::closeRoom(old, _platform), "call room close");
    }
    _room = std::move(made);
}

void CallEngine::_onRoom() {
    if (!_room || !call) return;
    platform::RtcRoom *native = _room->nativeRoom();
    const int n = native ? static_cast<int>(native->remoteParticipants().size()) : 0;
    // Someone else in a one-to-one room counts as an answer, even before the server record says
    // so.
    if (n > 0 && call->phase == QLatin1String("outgoing") && !call->group) {
        _answered();
        _changed();
    }
    // One sound per change, whatever its size: from 2 to 4 plays join once, from 4 to 3 plays
    // leave.
    if (call->group && call->phase == QLatin1String("active") && n != _remoteCount)
        _env.platform.sounds.play(n > _remoteCount ? CallSound::join : CallSound::leave);
    // Updated even when no sound is played, so the next comparison starts from the present number.
    _remoteCount = n;
}

// ---- Server records and the clock ---------------------------------------------------------------

void CallEngine::_apply(const tolvar::CallInfo &record) {
    if (!call) return;
    // Stored before _answered, whose clock reads the answer time from `info`.
    info = record;
    _skew(record);
    if (record.group()) call->group = true;
    if (record.state() == tolvar::CALL_ACTIVE && call->phase == QLatin1String("outgoing")) _answered();
    _changed();
}

// Both a room event and a server record can lead here; the first one takes effect and the second
// returns early. An ended call is not filtered out, so callers must check for the outgoing phase
// first.
void CallEngine::_answered() {
    if (!call || call->phase == QLatin1String("active")) return;
    call->phase = QStringLiteral("active");
    _stopRingback();
    // Only a connected room outside the lobby can publish now.
    if (_room && _room->phase() == LkPhase::connected && !call->lobby)
        appstate::logged(_room->publishDeferredMic(), "call publish mic");
    _clockTimer = _time.after(1000, [this] { _tickClock(); });
    _publishClock();
}

void CallEngine::_tickClock() {
    // Each tick arms the next one, until _clockTimer is reset.
    _clockTimer = _time.after(1000, [this] { _tickClock(); });
    _publishClock();
}

void CallEngine::_skew(const tolvar::CallInfo &record) {
    // Server time minus local time; a record without a server time keeps the previous skew.
    if (record.server_now_ms() > 0) _skewMs = record.server_now_ms() - _now();
}

void CallEngine::_publishClock() {
    if (!call || !info || info->answered_at_ms() <= 0) return;
    // With local time 10000, skew 500 and an answer at 8000, 2500 ms have passed and the clock
    // shows 2. A negative result shows 0.
    const qint64 elapsed = _now() + _skewMs - info->answered_at_ms();
    const qint64 seconds = elapsed <= 0 ? 0 : elapsed / 1000;
    call->seconds = seconds;
    clock.setValue(seconds);
}

// ---- Ringback, finishing, hang-up ---------------------------------------------------------------

void CallEngine::_startRingback() {
    appstate::logged(_env.platform.sounds.startOutgoingRing(), "call ringback");
    _ringbackOn = true;
}

void CallEngine::_stopRingback() {
    // The flag makes repeated stops harmless and skips calls where no ringback was started.
    if (!_ringbackOn) return;
    _ringbackOn = false;
    appstate::logged(_env.platform.sounds.stopRing(), "call ringback stop");
}

// Ends the current call locally, without telling the server. A second call returns at once because
// the phase is then ended.
void CallEngine::_finish(bool sound) {
    if (!_running()) return;
    _acceptingId.reset();
    const QString id = _infoId();
    _markDone(id);
    _clockTimer.reset();
    _retryTimer.reset();
    _lostSince.reset();
    _stopRingback();
    if (_room) {
        // Moving the room out empties _room, so its onMediaLost and onRemoved callbacks no longer
        // match and do nothing, while the closing coroutine keeps the room alive.
        std::shared_ptr<LiveKitRoom> closing(std::move(_room));
        // Late changed signals from the closing room must not reach _onRoom.
        disconnect(closing.get(), nullptr, this, nullptr);
        appstate::logged(call_engine::closeRoom(closing, _platform), "call room close");
    }
    appstate::logged(_env.platform.sounds.stopRing(), "call ring stop");
    if (sound) _env.platform.sounds.play(CallSound::end);
    if (_env.platform.gate) _env.platform.gate->release();
    appstate::logged(_platform->callEnded(id), "call ended");
    call->phase = QStringLiteral("ended");
    _changed();
    const std::shared_ptr<CallState> ended = call;
    _clearTimer = _time.after(kClearDelayMs, [this, ended] {
        // A newer call must not be wiped by the timer of the one before it.
        if (call != ended) return;
        call.reset();
        info.reset();
        clock.setValue(0);
        _changed();
    });
}

QCoro::Task<> CallEngine::hangup() {
    if (!_running()) co_return;
    const QString id = _infoId();
    // Told before _finish, which takes the room away.
    if (_room) _room->hangingUp();
    // The call ends locally first, so the user does not wait for the server's answer.
    _finish(true);
    if (!id.isEmpty()) co_await _hangupRpc(id);
}

QCoro::Task<> CallEngine::_hangupRpc(QString callId) {
    std::weak_ptr<int> life = _life;
    // Two attempts at most, with a pause after a failure that may pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Kept outside the handler because co_await is not allowed inside a catch block.
        std::exception_ptr error;
        try {
            co_await _signaling->hangup(callId);
            co_return;
        } catch (...) {
            error = std::current_exception();
        }
        if (life.expired()) co_return;
        call_engine_detail::log(QStringLiteral("hangup ") + callId + QStringLiteral(": ") + errorText(error));
        const std::optional<RpcCode> code = call_engine_detail::rpcCodeOf(error);
        // With these answers a retry cannot help. A failure that is no RpcError gives none,
        // matches neither and is tried again.
        if (code == RpcCode::NotFound || code == RpcCode::PermissionDenied) co_return;
        CallTime::Sleep pause = _time.sleep(kHangupRetryMs);
        co_await pause;
        if (life.expired()) co_return;
    }
}

// Ends everything: the ring is declined at the server or just dropped here, as asked, then any
// running call is hung up.
QCoro::Task<> CallEngine::terminate(bool declineRing) {
    std::weak_ptr<int> life = _life;
    if (incoming) {
        if (declineRing) {
            co_await decline(incoming->callId);
            if (life.expired()) co_return;
        } else {
            _clearIncoming();
        }
    }
    co_await hangup();
    if (life.expired()) co_return;
    // The ended call is removed at once instead of after the usual delay.
    _clearTimer.reset();
    call.reset();
    info.reset();
    clock.setValue(0);
    _changed();
}

// Silences changed() and stops the timers and the clock; the room is left to the destructor.
void CallEngine::dispose() {
    _disposed = true;
    _clockTimer.reset();
    _ringTimer.reset();
    _clearTimer.reset();
    _retryTimer.reset();
    clock.dispose();
}

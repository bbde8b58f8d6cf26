/*
 * Carries a media room from its first token to its teardown. connect() fetches a token and hands
 * it to _join(), which opens the native room in _lk and then applies the wishes for microphone and
 * camera; rejoin() puts a fresh native room under the same object and runs _join() again. Phase
 * changes go through _set(), which logs, stores and notifies. While a coroutine waits, the object
 * may be deleted or closed, so the code checks a QPointer and _closed before it touches members
 * again. shutdown() and dispose() both end the room, the first waiting for the native close, the
 * second not.
 */
#include "state/live_kit_room.h"

#include "l10n/l10n.h"
#include "platform/preferences/preferences_store.h"
#include "services/call_diag_log.h"
#include "services/rpc_error.h"
#include "state/call_prefs.h"
#include "state/call_session.h"
#include "state/call_wake_lock.h"

#include <QPointer>
#include <QUrl>

namespace live_kit_room {

constexpr auto kTag = "call";
// Passed to the native disconnect in _closeNative(): 3000 ms, so three seconds.
constexpr int kDisconnectMs = 3000;

// The media client is set up once per process; a missing plug-in is remembered for the texts.
bool initDone = false;
// Cleared only when initialize() reports pluginMissing; other setup errors leave it true.
bool liveKitAvailable = true;

bool available() { return liveKitAvailable; }

void line(const QString &text) { CallDiagLog::i(QString::fromLatin1(kTag), text); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A stable name of the error's kind for the "connect FAILED" line.
QString errorTypeName(std::exception_ptr error) {
    // Rethrowing is how the type inside an exception_ptr is found. The first matching handler
    // wins, so the specific types stand before std::exception. A null pointer throws nothing and
    // ends as "Unknown".
    try {
        if (error) std::rethrow_exception(error);
    } catch (const platform::RtcError &rtc) {
        return rtc.kindName();
    } catch (const RpcError &) {
        return QStringLiteral("RpcError");
    } catch (const std::exception &) {
        return QStringLiteral("Exception");
    } catch (...) {}
    return QStringLiteral("Unknown");
}

// An RpcError gives its own message field, other standard exceptions their what(); a null pointer
// or a foreign type gives "unknown error".
QString errorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const RpcError &rpc) {
        return rpc.message;
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {}
    return QStringLiteral("unknown error");
}

}  // namespace live_kit_room

QString lkPhaseName(LkPhase phase) {
    switch (phase) {
    case LkPhase::connecting: return QStringLiteral("connecting");
    case LkPhase::connected: return QStringLiteral("connected");
    case LkPhase::disconnected: return QStringLiteral("disconnected");
    case LkPhase::failed: return QStringLiteral("failed");
    case LkPhase::notConfigured: return QStringLiteral("notConfigured");
    }
    return {};
}

LiveKitRoom::LiveKitRoom(LkRoomEnv env, QString identity, QString roomName, TokenFetcher tokenFetcher, bool startVideo,
                         bool publishMicImmediately)
    : roomName(std::move(roomName)),
      identity(std::move(identity)),
      startVideo(startVideo),
      publishMicImmediately(publishMicImmediately),
      _env(std::move(env)),
      _tokenFetcher(std::move(tokenFetcher)),
      _wantCam(startVideo) {
    // The native room exists from construction on, before connect(), and it has to be in place
    // before the session is told of this object.
    _lk = _newRoom(startVideo);
    if (_env.session) _env.session->roomMade(*this);
}

// After shutdown() there is nothing left to do here: the session was told, the wake lock released
// and the native room handed over for closing.
LiveKitRoom::~LiveKitRoom() {
    if (!_shutDown) dispose();
}

void LiveKitRoom::resetForTests() {
    live_kit_room::initDone = false;
    live_kit_room::liveKitAvailable = true;
}

platform::RtcClient &LiveKitRoom::_client() const {
    return _env.client ? *_env.client : platform::RtcClient::instance();
}

// `video` decides the speakerphone and nothing else. The microphone switches set here are fixed;
// the user's saved choices come later, in _audioOpts, when the microphone is opened.
std::unique_ptr<platform::RtcRoom> LiveKitRoom::_newRoom(bool video) {
    // The same options for every room; the layer keeps those it has no counterpart for.
    platform::RtcRoomOptions options;
    options.camera = platform::RtcCameraCaptureOptions{};
    options.screen = platform::RtcScreenCaptureOptions{};
    options.microphone.noiseSuppression = true;
    options.microphone.echoCancellation = true;
    options.microphone.autoGainControl = true;
    options.microphone.highPassFilter = true;
    options.microphone.typingNoiseDetection = false;
    options.videoCodec = QStringLiteral("vp8");
    options.simulcast = true;
    options.backupCodec = QStringLiteral("vp8");
    options.dtx = true;
    options.red = true;
    options.preConnectBuffer = false;
    options.speakerphone = video;
    options.adaptiveStream = true;
    options.dynacast = true;
    return _client().createRoom(options);
}

platform::RtcCameraCaptureOptions LiveKitRoom::_cameraOpts() const { return platform::RtcCameraCaptureOptions{}; }

// Silent once closing has begun, so views are not asked to redraw from a room that is being torn
// down.
void LiveKitRoom::_safeNotify() {
    if (!_closed && !_disposed) Q_EMIT changed();
}

// Leaving out `error` clears an earlier one. The phase is logged and stored even when
// _safeNotify() holds the signal back.
void LiveKitRoom::_set(LkPhase phase, std::optional<QString> error) {
    live_kit_room::line(QStringLiteral("phase ") + lkPhaseName(phase) +
                        (error ? QStringLiteral(": ") + *error : QString()));
    _phase = phase;
    _error = std::move(error);
    _safeNotify();
}

void LiveKitRoom::_ensureLiveKit() {
    if (live_kit_room::initDone) return;
    // Set before the attempt, so a failed setup is not repeated by later rooms; they read the
    // outcome from liveKitAvailable.
    live_kit_room::initDone = true;
    platform::RtcClient &client = _client();
    // The media client's own records go to the diagnostics log under "lk".
    CallDiagLog::setMediaLogSource([&client](CallDiagLog::MediaLogSink sink) {
        client.setLogSink([sink = std::move(sink)](const platform::RtcLogRecord &record) {
            sink(MediaLogRecord{record.level, record.logger, record.message, record.error});
        });
    });
    try {
        client.initialize();
        live_kit_room::line(QStringLiteral("WebRTC plugin: registered"));
    } catch (const platform::RtcError &error) {
        // A missing plug-in is the one failure that marks calls as unavailable. The others are
        // logged and connecting goes on.
        if (error.kind() == platform::RtcErrorKind::pluginMissing) {
            live_kit_room::liveKitAvailable = false;
            live_kit_room::line(QStringLiteral("WebRTC plugin: MISSING (") + QString::fromUtf8(error.what()) +
                                QLatin1Char(')'));
        } else {
            live_kit_room::line(QStringLiteral("WebRTC init: ") + QString::fromUtf8(error.what()));
        }
    } catch (const std::exception &error) {
        live_kit_room::line(QStringLiteral("WebRTC init: ") + QString::fromUtf8(error.what()));
    }
}

// Runs on each connect() that starts, not on rejoin(), so a changed preference takes effect with
// the next connect. A preference never saved falls back to its default.
void LiveKitRoom::_loadCaptureOpts() {
    platform::PreferencesStore &store = _env.preferences ? *_env.preferences : platform::PreferencesStore::instance();
    platform::RtcAudioCaptureOptions options = _audioOpts;
    options.noiseSuppression = store.getBool(QString::fromLatin1(callprefs::kNoise)).value_or(callprefs::kNoiseDefault);
    options.echoCancellation = store.getBool(QString::fromLatin1(callprefs::kEcho)).value_or(callprefs::kEchoDefault);
    options.autoGainControl = store.getBool(QString::fromLatin1(callprefs::kAgc)).value_or(callprefs::kAgcDefault);
    options.highPassFilter = true;
    options.typingNoiseDetection = false;
    _audioOpts = options;
}

QCoro::Task<> LiveKitRoom::connect() {
    // One attempt at a time. The flag stays set after a success, which makes further calls do
    // nothing; a failure or a missing configuration clears it so that the caller may try again.
    if (_connectStarted) co_return;
    _connectStarted = true;
    QPointer<LiveKitRoom> self(this);
    co_await CallDiagLog::init();
    if (!self) co_return;
    live_kit_room::line(QStringLiteral("connect: room ") + roomName + QStringLiteral(" as ") + identity +
                        QStringLiteral(", video ") + live_kit_room::boolText(startVideo));
    _ensureLiveKit();
    _loadCaptureOpts();
    // The exception is kept and dealt with below, because co_await is not allowed inside a catch
    // handler and the probe at the end needs it.
    std::exception_ptr failure;
    try {
        if (!_tokenFetcher) throw std::runtime_error("no token source");
        const LkToken token = co_await _tokenFetcher();
        if (!self || _closed) co_return;
        // Kept before joining, so that the probe has an address and token if the join fails.
        _url = token.url;
        _token = token.token;
        if (!token.configured) {
            _connectStarted = false;
            _set(LkPhase::notConfigured, l10n::tr("Сервер звонков не настроен."));
            co_return;
        }
        co_await _join(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (!self) co_return;
    _connectStarted = false;
    if (_closed) co_return;
    live_kit_room::line(QStringLiteral("connect FAILED (") + live_kit_room::errorTypeName(failure) +
                        QStringLiteral("): ") + live_kit_room::errorText(failure));
    _set(LkPhase::failed, friendlyCallError(failure));
    // _url is empty when no token has ever arrived; then there is no address to probe. The failed
    // phase is already published, so views do not wait for the probe.
    if (!_url.isEmpty()) co_await CallDiagLog::probeOnce(_url, _token);
}

// The token is taken by value, so the coroutine keeps its own copy across the waits.
QCoro::Task<> LiveKitRoom::_join(LkToken token) {
    QPointer<LiveKitRoom> self(this);
    // Attached before connecting, so that events raised during the connect are received.
    _attachListeners();
    const QUrl address(token.url);
    // QUrl finds no host in a bare name without a scheme; the log then shows the whole text.
    const QString host = address.host().isEmpty() ? token.url : address.host();
    live_kit_room::line(QStringLiteral("token for ") + host + QStringLiteral(", connecting"));
    platform::RtcRoom *native = _lk.get();
    const QString name = displayName.isEmpty() ? userIdOf(identity) : displayName;
    co_await native->connect(token.url, token.token, identity, name, roomName);
    if (!self) co_return;
    live_kit_room::line(QStringLiteral("connected"));
    // Closed while connecting. shutdown() and dispose() move _lk out and close it themselves, so
    // the room is closed here only if _lk still holds the one this join opened.
    if (_closed) {
        if (_lk.get() == native) {
            _detachListener();
            co_await _closeNative(std::move(_lk));
        }
        co_return;
    }
    // The phase comes first: _syncWakeLock() takes the lock only in the connected phase.
    _set(LkPhase::connected);
    _syncWakeLock();
    // A room that waits for company publishes at once if someone is already there; otherwise
    // _onParticipantConnected() does it later.
    if (publishMicImmediately || _remoteParticipantsPresent()) {
        co_await _publishMic();
        if (!self) co_return;
    }
    // _wantCam may have changed since construction, and the microphone step may have waited long
    // enough for _lk to be taken away. A camera failure is logged and the call goes on without
    // video.
    if (_wantCam && !_closed && _lk) {
        try {
            co_await _lk->setCameraEnabled(true, _cameraOpts());
        } catch (const std::exception &error) {
            if (self) live_kit_room::line(QStringLiteral("camera: ") + QString::fromUtf8(error.what()));
        }
        if (!self) co_return;
    }
    _safeNotify();
}

// Records wishes without touching the native room; the next _join() applies them.
void LiveKitRoom::prepare(bool camera, bool microphone) {
    _wantCam = camera;
    _wantMic = microphone;
}

QCoro::Task<bool> LiveKitRoom::rejoin(LkToken token) {
    if (_closed || _shutDown) co_return false;
    QPointer<LiveKitRoom> self(this);
    live_kit_room::line(QStringLiteral("rejoin"));
    // Detaching first keeps the old room's disconnect from being taken for a new loss. It also
    // resets _listener, without which _join() would attach nothing to the new room.
    _detachListener();
    // Read before _lk is moved away: a camera that was live in the old room is switched on again
    // in the new one.
    if (_lk && cameraTrackOf(_lk->localParticipant())) _wantCam = true;
    co_await _closeNative(std::move(_lk));
    if (!self || _closed) co_return false;
    _lk = _newRoom(startVideo);
    // Otherwise _publishMic() would take the step as done and the new room would stay without a
    // microphone.
    _micPublished = false;
    try {
        co_await _join(token);
    } catch (const std::exception &error) {
        if (self) live_kit_room::line(QStringLiteral("rejoin failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    if (!self) co_return false;
    _reconnecting = false;
    _safeNotify();
    co_return true;
}

void LiveKitRoom::markReconnecting() {
    if (_reconnecting) return;
    _reconnecting = true;
    _safeNotify();
}

// Not a query: it marks the coming disconnect as wanted, so that _onDisconnected() starts no
// recovery.
bool LiveKitRoom::hangingUp() {
    _hangingUp = true;
    return true;
}

void LiveKitRoom::clearMediaError() {
    if (!_mediaError) return;
    _mediaError.reset();
    _safeNotify();
}

QCoro::Task<> LiveKitRoom::onAppVisibility(bool visible) {
    Q_UNUSED(visible);
    co_return;
}

// Takes the lock but never gives it back; that is left to _releaseWakeLock() on a disconnect or at
// closing.
void LiveKitRoom::_syncWakeLock() {
    if (!_closed && _phase == LkPhase::connected) holdCallWakeLock(_env.wakeLock);
}

void LiveKitRoom::_releaseWakeLock() { releaseCallWakeLock(_env.wakeLock); }

// Static and owner of the room, so it can finish after the LiveKitRoom is gone. Failures to
// disconnect are dropped because the room is destroyed next in either case.
QCoro::Task<> LiveKitRoom::_closeNative(std::unique_ptr<platform::RtcRoom> room) {
    if (!room) co_return;
    QObject::disconnect(room.get(), nullptr, nullptr, nullptr);
    try {
        co_await room->disconnect(live_kit_room::kDisconnectMs);
    } catch (...) {}
    room.reset();
}

QCoro::Task<> LiveKitRoom::shutdown() {
    if (_shutDown) co_return;
    // The flags are set before the session is called and before the wait, so a second call returns
    // at once and resumed coroutines see the room as closed.
    _shutDown = true;
    _closed = true;
    _hangingUp = true;
    _releaseWakeLock();
    if (_env.session) _env.session->roomClosed(*this);
    _detachListener();
    co_await _closeNative(std::move(_lk));
}

void LiveKitRoom::dispose() {
    _closed = true;
    if (!_shutDown) {
        _shutDown = true;
        _hangingUp = true;
        _releaseWakeLock();
        if (_env.session) _env.session->roomClosed(*this);
        _detachListener();
        // Not awaited: the coroutine owns the native room and finishes the disconnect by itself.
        _closeNative(std::move(_lk));
    }
    _disposed = true;
}

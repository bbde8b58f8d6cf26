#pragma once
// The window's call engine: the state machine of audio and video calls. It keeps two slots, the
// current call (`call`, with its media room and clock) and the one pending incoming ring
// (`incoming`), turns the user's operations into requests of the call service, reacts to live
// call events, pushes, the system call screen and reconnects, and drives the ring and end sounds,
// the platform hooks and the media gate. Views read it through AppState and rebuild on `changed`.
// UI thread only; no operation throws.
//
// Parts: call_engine.cpp (start, accept, hang-up, finishing, the room and the clock),
// call_engine_ring.cpp (rings, decline, native acceptance, pushes), call_engine_events.cpp (live
// events, resync, mirror, invite, moderation), call_engine_recovery.cpp (media loss and rejoin).

#include "models/call_records.h"
#include "services/call_signaling.h"
#include "state/call_platform.h"
#include "state/live_kit_room.h"
#include "util/value_notifier.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CallHost;
class CallTime;
class CallTimer;

/// What the engine reaches outside itself; unset members are the process's.
struct CallEngineEnv {
    LkRoomEnv room{};            // what the media rooms reach
    CallPlatformEnv platform{};  // what the desktop's hooks reach
    CallTime *time = nullptr;    // CallTime::system() when none
    /// Tests give hooks of their own; none: a DefaultCallPlatform over `platform`.
    std::shared_ptr<CallPlatform> hooks{};
};

/// What the media factory builds a room from.
struct CallMediaRequest {
    QString identity;
    QString roomName;
    QString displayName;
    bool startVideo = false;
    bool deferMic = false;
    LiveKitRoom::TokenFetcher tokenFetcher;
};

class CallEngine : public QObject {
    Q_OBJECT
public:
    using MediaFactory = std::function<std::unique_ptr<LiveKitRoom>(const CallMediaRequest &)>;

    CallEngine(std::unique_ptr<CallHost> host, std::unique_ptr<CallSignaling> signaling, CallEngineEnv env = {});
    ~CallEngine() override;

    static constexpr qint64 kRingTimeoutMs = 50000;
    static constexpr qint64 kLossWindowMs = 30000;
    static constexpr qint64 kClearDelayMs = 1100;
    static constexpr qint64 kDoneMemoryMs = 600000;
    static constexpr qint64 kHangupRetryMs = 2000;

    // ---- State ---------------------------------------------------------------------------------
    /// The current call, kept 1100 ms after it ended; none without a call. Operations that wait
    /// compare this object with the one they made.
    std::shared_ptr<CallState> call;
    /// The one pending incoming ring.
    std::optional<IncomingRing> incoming;
    /// Whole seconds since the current call was answered.
    ValueNotifier<qint64> clock{0};
    /// The service's last record of the current call.
    std::optional<tolvar::CallInfo> info;
    /// The current call's media room; none without one.
    LiveKitRoom *room() const { return _room.get(); }
    /// Builds the media rooms (`_defaultMedia` unless replaced).
    MediaFactory mediaFactory;

    CallPlatform &platform() const { return *_platform; }
    CallHost &host() const { return _host; }
    CallSignaling &signaling() const { return *_signaling; }

    // ---- Operations ----------------------------------------------------------------------------
    /// Starts a call in `chatId`, or answers the chat's pending ring instead; a running call is
    /// hung up first. A group call waits in its lobby until `joinFromLobby`.
    QCoro::Task<> start(QString chatId, bool group, bool video);
    /// Accepts the pending ring (an empty id: whichever rings); `video` defaults to the ring's mode.
    QCoro::Task<> accept(QString callId = {}, std::optional<bool> video = std::nullopt);
    /// Declines the pending ring (an empty id: whichever rings).
    QCoro::Task<> decline(QString callId = {});
    QCoro::Task<> hangup();
    QCoro::Task<> joinFromLobby(bool camera, bool microphone);
    QCoro::Task<> invite(QStringList userIds);
    /// Mutes (kick false) or removes (kick true) a participant.
    QCoro::Task<> moderate(QString userId, bool kick);
    /// Copies the call screen's view of the call into `call`; notifies only on a change.
    void mirror(const CallSnapshot &snapshot);
    /// Ends every call activity (sign-out, window disposal): a pending ring is declined at the
    /// service when `declineRing`, else only forgotten here.
    QCoro::Task<> terminate(bool declineRing = true);
    /// Reconciles with the service's list of active calls.
    QCoro::Task<> resync();
    void onEvent(const tolvar::CallEvent &event);
    void onPush(const QMap<QString, QString> &payload);
    QCoro::Task<> acceptFromNative(QMap<QString, QString> payload);
    QCoro::Task<> declineFromNative(QString callId);
    QCoro::Task<> registerVoipToken(QString token);
    /// Presents the pending ring again (a desktop notification when the window is behind).
    void reshowIncoming();
    /// Stops the timers and notifications for good; the room is left to `terminate`.
    void dispose();
    bool isDisposed() const { return _disposed; }

    /// Whether `callId` is among the calls finished with (they never ring again).
    bool _isDone(const QString &callId) const { return _done.contains(callId); }
    qsizetype _doneCount() const { return _done.size(); }
    /// Whether a call is present and not ended.
    bool _running() const;

Q_SIGNALS:
    void changed();

private:
    // call_engine.cpp
    void _changed();
    qint64 _now() const;
    void _markDone(const QString &callId);
    QString _infoId() const;
    std::shared_ptr<CallState> _newCall(const QString &chatId, bool group, bool lobby);
    bool _overtaken(const std::shared_ptr<CallState> &state) const;
    /// Hangs up a running call and leaves the guild voice channel; false when the engine went.
    QCoro::Task<bool> _clearTheWay();
    /// Stops the players and holds the gate for `state`'s media; false when the engine went or
    /// `state` was overtaken meanwhile (the gate is then let go again when no call runs).
    QCoro::Task<bool> _standDown(std::shared_ptr<CallState> state);
    QString _chatName(const QString &chatId) const;
    void _makeRoom(const tolvar::CallJoin &reply, bool deferMic, bool startVideo);
    std::unique_ptr<LiveKitRoom> _defaultMedia(const CallMediaRequest &request);
    QCoro::Task<LkToken> _fetchToken(std::shared_ptr<std::optional<tolvar::CallJoin>> first, QString callId);
    void _apply(const tolvar::CallInfo &record);
    void _answered();
    void _skew(const tolvar::CallInfo &record);
    void _publishClock();
    void _tickClock();
    void _onRoom();
    void _startRingback();
    void _stopRingback();
    void _finish(bool sound = true);
    QCoro::Task<> _hangupRpc(QString callId);
    void _releaseGateIfIdle();
    std::optional<QString> _selfId() const;
    // call_engine_ring.cpp
    void _ring(const tolvar::CallInfo &record);
    void _clearIncoming();
    bool _ringsMe(const tolvar::CallInfo &record) const;
    void _clearRing(const QString &callId);
    void _dismissElsewhere(const QString &callId);
    // call_engine_events.cpp
    void _remoteEnded(const tolvar::CallInfo &record);
    static QString _endText(const tolvar::CallInfo &record);
    QString _sig() const;
    // call_engine_recovery.cpp
    void _onMediaLost();
    QCoro::Task<> _retry(QString callId);
    void _onRemoved();

    std::unique_ptr<CallHost> _hostPtr;
    CallHost &_host;
    std::unique_ptr<CallSignaling> _signaling;
    CallEngineEnv _env;
    CallTime &_time;
    std::shared_ptr<CallPlatform> _platform;
    std::unique_ptr<LiveKitRoom> _room;
    qint64 _skewMs = 0;
    std::unique_ptr<CallTimer> _clockTimer;
    std::unique_ptr<CallTimer> _ringTimer;
    std::unique_ptr<CallTimer> _clearTimer;
    std::unique_ptr<CallTimer> _retryTimer;
    std::optional<qint64> _lostSince;
    int _lostAttempts = 0;
    bool _ringbackOn = false;
    int _remoteCount = 0;
    QHash<QString, qint64> _done;
    bool _disposed = false;
    std::optional<QString> _acceptingId;
    // Coroutines of the engine hold a weak copy and stop when the engine is gone.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};

#pragma once
// The media room: one stay in one room of the media server, for a call or a guild voice
// channel. It owns the media layer's room, connects with an address and token fetched on demand,
// publishes the microphone (possibly only once someone else is there), the camera and the screen
// share, keeps per-participant volumes, received-video choices and deafening, follows reconnects
// and disconnects, and holds the screen wake lock while connected. A change notifier: the call
// and voice views draw from it and call its operations, which never throw.
//
// Parts: live_kit_room.cpp (connect, join, rejoin, closing), live_kit_room_media.cpp (own and
// remote media), live_kit_room_events.cpp (the native room's events), live_kit_room_texts.cpp
// (user texts of failures).

#include "platform/rtc/rtc_client.h"
#include "state/call_sounds.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CallSession;

namespace platform {
class PreferencesStore;
class WakeLock;
}  // namespace platform

/// Address and access token of a media room; never shown.
struct LkToken {
    QString url;
    QString token;
    bool configured = true;  // false: the service has no media server
};

enum class LkPhase { connecting, connected, disconnected, failed, notConfigured };

QString lkPhaseName(LkPhase phase);

namespace live_kit_room {
/// False once the process's media client reported its WebRTC plug-in missing.
bool available();
}  // namespace live_kit_room

/// What a room reaches outside itself; every member but `session` may stay empty (the process's).
struct LkRoomEnv {
    CallSession *session = nullptr;
    CallSounds sounds{nullptr};
    platform::WakeLock *wakeLock = nullptr;
    platform::RtcClient *client = nullptr;
    platform::PreferencesStore *preferences = nullptr;
};

class LiveKitRoom : public QObject {
    Q_OBJECT
public:
    using TokenFetcher = std::function<QCoro::Task<LkToken>()>;
    using Participant = platform::RtcParticipantPtr;

    LiveKitRoom(LkRoomEnv env, QString identity, QString roomName, TokenFetcher tokenFetcher, bool startVideo = false,
                bool publishMicImmediately = true);
    ~LiveKitRoom() override;

    const QString roomName;
    const QString identity;
    const bool startVideo;
    const bool publishMicImmediately;
    /// Sent as the participant's name; the identity's user id when empty.
    QString displayName;
    std::function<void()> onMediaLost;
    std::function<void()> onRemoved;

    LkPhase phase() const { return _phase; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &mediaError() const { return _mediaError; }
    bool reconnecting() const { return _reconnecting; }
    bool deafened() const { return _deafened; }
    const QHash<QString, double> &volumes() const { return _volumes; }
    const QHash<QString, double> &screenVolumes() const { return _screenVolumes; }
    const QSet<QString> &hiddenVideo() const { return _hiddenVideo; }
    const QSet<QString> &hiddenScreens() const { return _hiddenScreens; }
    const QHash<QString, QString> &streamQuality() const { return _streamQuality; }
    /// The media layer's room (its local participant is the own one).
    platform::RtcRoom *nativeRoom() const { return _lk.get(); }

    QCoro::Task<> connect();
    void prepare(bool camera, bool microphone);
    QCoro::Task<bool> rejoin(LkToken token);
    void markReconnecting();
    bool hangingUp();
    QCoro::Task<> publishDeferredMic();
    QCoro::Task<> setMicrophoneEnabled(bool on);
    QCoro::Task<> setCameraEnabled(bool on);
    QCoro::Task<> setDeafened(bool on);
    QCoro::Task<> setScreenShareEnabled(bool on);
    QCoro::Task<> setParticipantVolume(Participant participant, double volume);
    double volumeOf(const QString &identity) const;
    bool isParticipantMuted(const QString &identity) const;
    QCoro::Task<> toggleParticipantMuted(Participant participant);
    QCoro::Task<> setScreenVolume(Participant participant, double volume);
    double screenVolumeOf(const QString &identity) const;
    QCoro::Task<> setVideoHidden(Participant participant, bool hidden);
    QCoro::Task<> setScreenHidden(Participant participant, bool hidden);
    QCoro::Task<> setStreamQuality(Participant participant, QString quality);

    /// The local participant (when there is one) first, then the others in join order.
    QList<Participant> participants() const;
    bool micEnabledOf(const Participant &participant) const;
    std::shared_ptr<platform::RtcVideoTrack> cameraTrackOf(const Participant &participant) const;
    std::shared_ptr<platform::RtcVideoTrack> screenTrackOf(const Participant &participant) const;
    Participant anyScreenSharer() const;
    std::shared_ptr<platform::RtcVideoTrack> localScreenTrack() const;
    std::shared_ptr<platform::RtcVideoTrack> localVideoTrack() const;
    platform::RtcQuality localQuality() const;

    static QString userIdOf(const QString &identity);
    static QString friendlyCallError(std::exception_ptr error);
    static QString friendlyCallError(const std::exception &error);
    void clearMediaError();
    QCoro::Task<> onAppVisibility(bool visible);
    QCoro::Task<> shutdown();
    void dispose();
    bool isDisposed() const { return _disposed; }

    /// The microphone text of a media failure.
    static QString _describeMediaError(const QString &error);
    /// Forgets the process-wide initialisation (tests only).
    static void resetForTests();

    // Exposed for the tests: the state of the microphone step.
    bool micPublished() const { return _micPublished; }
    bool wantMic() const { return _wantMic; }
    bool wantCam() const { return _wantCam; }

Q_SIGNALS:
    void changed();

private:
    platform::RtcClient &_client() const;
    std::unique_ptr<platform::RtcRoom> _newRoom(bool video);
    void _ensureLiveKit();
    void _loadCaptureOpts();
    QCoro::Task<> _join(LkToken token);
    QCoro::Task<> _publishMic();
    QCoro::Task<> _applyVolume(Participant participant);
    void _attachListeners();
    void _detachListener();
    static QCoro::Task<> _closeNative(std::unique_ptr<platform::RtcRoom> room);
    void _set(LkPhase phase, std::optional<QString> error = std::nullopt);
    void _safeNotify();
    void _syncWakeLock();
    void _releaseWakeLock();
    void _onDisconnected(platform::RtcDisconnectReason reason);
    QCoro::Task<> _onParticipantConnected();
    bool _remoteParticipantsPresent() const;
    bool _micDeferred() const;
    platform::RtcCameraCaptureOptions _cameraOpts() const;

    LkRoomEnv _env;
    TokenFetcher _tokenFetcher;
    LkPhase _phase = LkPhase::connecting;
    std::optional<QString> _error;
    std::optional<QString> _mediaError;
    bool _reconnecting = false;
    bool _deafened = false;
    QHash<QString, double> _volumes;
    QHash<QString, double> _screenVolumes;
    QHash<QString, double> _preMuteVolumes;
    QSet<QString> _hiddenVideo;
    QSet<QString> _hiddenScreens;
    QHash<QString, QString> _streamQuality;
    bool _wantMic = true;
    bool _wantCam;
    bool _micPublished = false;
    bool _micBeforeDeafen = true;
    bool _connectStarted = false;
    bool _closed = false;
    bool _hangingUp = false;
    bool _shutDown = false;
    bool _disposed = false;
    bool _listener = false;
    platform::RtcAudioCaptureOptions _audioOpts;
    QString _url;
    QString _token;
    std::unique_ptr<platform::RtcRoom> _lk;
};

#pragma once
// The real-time media layer: rooms of an SFU joined over WebRTC, with the machine's microphone,
// camera and screen as sources and the remote participants' audio and video as tracks. Its one
// implementation runs on GStreamer (platform/rtc/gst/); tests script `FakeRtcClient`.
//
// Operations throw `RtcError`; every object lives on the UI thread and every signal arrives there.
// `RtcClient::instance()` is the process's client (GStreamer, or what a test set).

#include "platform/rtc/rtc_error.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

enum class RtcDeviceKind { videoInput, audioInput, audioOutput };

struct RtcDevice {
    QString id;  // the v4l2 path of a camera, the PulseAudio name of an audio device
    QString label;
    RtcDeviceKind kind = RtcDeviceKind::videoInput;
    bool operator==(const RtcDevice &) const = default;
};

enum class RtcScreenSourceType { screen, window };

struct RtcScreenSource {
    QString id;  // "screen:<index>" or "window:<xid>"
    QString name;
    QImage thumbnail;
};

enum class RtcTrackKind { audio, video };
enum class RtcTrackSource { microphone, camera, screen, screenAudio };
enum class RtcQuality { excellent, good, poor, lost, unknown };
enum class RtcVideoLayer { low, medium, high };
enum class RtcDisconnectReason { clientInitiated, participantRemoved, duplicateIdentity, roomDeleted, connectionLost };

QString rtcDisconnectReasonName(RtcDisconnectReason reason);

/// One line of the media layer's own log: the WebRTC elements' debug output at INFO and the
/// layer's signalling lines (never a token or a session description).
struct RtcLogRecord {
    QString level;
    QString logger;
    QString message;
    QString error;
};

struct RtcAudioCaptureOptions {
    QString deviceId;  // empty: the selected (or default) microphone
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;  // recorded; the stack has no counterpart
    bool operator==(const RtcAudioCaptureOptions &) const = default;
};

struct RtcCameraCaptureOptions {
    QString deviceId;  // empty: the selected (or default) camera
    int width = 1280;
    int height = 720;
    double fps = 30;
    int maxBitrate = 2'500'000;
    bool front = true;
    bool autoFocusExposure = true;
    bool operator==(const RtcCameraCaptureOptions &) const = default;
};

struct RtcScreenCaptureOptions {
    QString sourceId;  // an `RtcScreenSource` id; empty: the first screen
    int width = 1280;
    int height = 720;
    double fps = 15;
    int maxBitrate = 1'500'000;
    double maxCaptureFps = 30;
    bool operator==(const RtcScreenCaptureOptions &) const = default;
};

/// The options a room is made with. Those the stack has no counterpart for (audio RED,
/// speakerphone, adaptive stream, dynacast, pre-connect buffering) are kept without effect.
struct RtcRoomOptions {
    RtcCameraCaptureOptions camera;
    RtcScreenCaptureOptions screen;
    RtcAudioCaptureOptions microphone;
    QString videoCodec = QStringLiteral("vp8");
    bool simulcast = true;
    QString backupCodec = QStringLiteral("vp8");
    bool dtx = true;
    bool red = true;
    bool preConnectBuffer = false;
    bool speakerphone = false;
    bool adaptiveStream = true;
    bool dynacast = true;
};

/// A track of a participant. Video tracks carry frames (`RtcVideoTrack`); remote audio tracks
/// can be switched off and turned down for this client only.
class RtcTrack : public QObject {
    Q_OBJECT
public:
    RtcTrack(RtcTrackKind kind, RtcTrackSource source, bool local)
        : _kind(kind),
          _source(source),
          _local(local) {}
    RtcTrackKind kind() const { return _kind; }
    RtcTrackSource source() const { return _source; }
    bool isLocal() const { return _local; }

    bool enabled() const { return _enabled; }
    /// Remote audio: plays (true) or drops the track here.
    virtual void setEnabled(bool on) { _enabled = on; }
    double volume() const { return _volume; }
    /// Remote audio: the playout level 0..1 (clamped).
    virtual void setVolume(double volume);

private:
    RtcTrackKind _kind;
    RtcTrackSource _source;
    bool _local;
    bool _enabled = true;
    double _volume = 1;
};

/// A video track: the newest frame, replaced from any thread. One `frameChanged` is in flight at
/// a time; frames that arrive meanwhile replace the one waiting.
class RtcVideoTrack : public RtcTrack {
    Q_OBJECT
public:
    RtcVideoTrack(RtcTrackSource source, bool local)
        : RtcTrack(RtcTrackKind::video, source, local) {}
    QImage frame() const;
    /// Number of frames handed over so far.
    int frameCount() const;
    /// Any thread: stores `frame` and notifies on the UI thread.
    void pushFrame(QImage frame);

Q_SIGNALS:
    void frameChanged();

private:
    mutable QMutex _lock;
    QImage _frame;
    int _count = 0;
    bool _notifyPending = false;
};

struct RtcPublication {
    QString sid;
    RtcTrackKind kind = RtcTrackKind::audio;
    RtcTrackSource source = RtcTrackSource::microphone;
    bool muted = false;
    bool subscribed = false;          // remote: the track is being received
    bool subscriptionAllowed = true;  // remote: this client wants it
    std::shared_ptr<RtcTrack> track;  // none while not received (remote) or not published (local)
};

struct RtcParticipant {
    QString identity;
    QString name;
    qint64 joinOrder = 0;  // ascending in the order participants joined
    bool local = false;
    bool speaking = false;
    RtcQuality quality = RtcQuality::unknown;
    QList<std::shared_ptr<RtcPublication>> publications;

    /// The first publication of `source`; none without one.
    std::shared_ptr<RtcPublication> publication(RtcTrackSource source) const;
};

using RtcParticipantPtr = std::shared_ptr<RtcParticipant>;

/// One stay in one room of the SFU.
class RtcRoom : public QObject {
    Q_OBJECT
public:
    ~RtcRoom() override = default;

    /// Joins the room at `url` (ws:// or wss://) with `token`. Throws RtcError.
    virtual QCoro::Task<> connect(QString url, QString token, QString identity, QString displayName,
                                  QString roomName) = 0;
    /// Leaves the room; takes the media down within `timeoutMs`. Never throws.
    virtual QCoro::Task<> disconnect(int timeoutMs) = 0;

    /// Present once joined.
    virtual RtcParticipantPtr localParticipant() const = 0;
    /// In join order.
    virtual QList<RtcParticipantPtr> remoteParticipants() const = 0;
    virtual RtcQuality localQuality() const = 0;

    virtual QCoro::Task<> setMicrophoneEnabled(bool on, RtcAudioCaptureOptions options) = 0;
    virtual QCoro::Task<> setCameraEnabled(bool on, RtcCameraCaptureOptions options) = 0;
    virtual QCoro::Task<> setScreenShareEnabled(bool on, RtcScreenCaptureOptions options) = 0;
    /// Restarts the published microphone or camera with new options; throws when none runs.
    virtual QCoro::Task<> restartMicrophone(RtcAudioCaptureOptions options) = 0;
    virtual QCoro::Task<> restartCamera(RtcCameraCaptureOptions options) = 0;
    /// Front to back and back: desktops have no camera position, so this throws (device).
    virtual QCoro::Task<> switchCameraPosition() = 0;

    /// Receives (true) or stops receiving a remote publication.
    virtual QCoro::Task<> setSubscribed(std::shared_ptr<RtcPublication> publication, bool on) = 0;
    /// Asks for a layer of a remote video publication.
    virtual QCoro::Task<> setVideoLayer(std::shared_ptr<RtcPublication> publication, RtcVideoLayer layer) = 0;

Q_SIGNALS:
    void participantConnected(QString identity);
    void participantDisconnected(QString identity);
    void trackPublished(QString identity);
    void trackUnpublished(QString identity);
    void trackSubscribed(QString identity);
    void trackUnsubscribed(QString identity);
    void trackMuted(QString identity);
    void trackUnmuted(QString identity);
    void localTrackPublished();
    void localTrackUnpublished();
    void activeSpeakersChanged();
    void qualityChanged();
    void reconnecting();
    void reconnected();
    void disconnected(platform::RtcDisconnectReason reason);
};

/// The process's media client.
class RtcClient : public QObject {
    Q_OBJECT
public:
    ~RtcClient() override = default;

    /// Checks the stack and warms it up; throws RtcError (pluginMissing naming what is absent).
    virtual void initialize() = 0;
    /// Receives the layer's log records on the UI thread from now on (none: stop).
    virtual void setLogSink(std::function<void(const RtcLogRecord &)> sink) = 0;

    virtual QCoro::Task<QList<RtcDevice>> devices() = 0;
    /// The selected device of a kind; empty when none was selected.
    virtual QString selectedDevice(RtcDeviceKind kind) const = 0;
    virtual void selectDevice(RtcDeviceKind kind, const QString &id) = 0;
    /// Moves running rooms' capture or playout to the selected device.
    virtual QCoro::Task<> switchAudioInput(QString id) = 0;
    virtual QCoro::Task<> switchAudioOutput(QString id) = 0;

    /// The screens or windows that can be shared, with thumbnails of `thumbnailSize`.
    virtual QCoro::Task<QList<RtcScreenSource>> screenSources(RtcScreenSourceType type, QSize thumbnailSize) = 0;

    virtual std::unique_ptr<RtcRoom> createRoom(const RtcRoomOptions &options) = 0;
    /// A camera preview that is not published. Throws RtcError (device).
    virtual QCoro::Task<std::shared_ptr<RtcVideoTrack>> createLocalCameraTrack(RtcCameraCaptureOptions options) = 0;
    /// Stops a preview made by `createLocalCameraTrack`.
    virtual QCoro::Task<> disposeLocalTrack(std::shared_ptr<RtcVideoTrack> track) = 0;

    /// The process-wide client; nullptr given to `setInstance` brings the default back.
    static RtcClient &instance();
    static void setInstance(RtcClient *client);

Q_SIGNALS:
    /// A source's thumbnail changed (re-grabbed every 2 s while something listens).
    void thumbnailChanged(platform::RtcScreenSource source);
};

}  // namespace platform

#pragma once
// The tests' media client: scripted connects and failures, remote participants and their
// publications, device and screen-source lists, synthetic frames, and a record of what the code
// under test asked for (switches, restarts, subscriptions, layers, volumes).

#include "platform/camera/media_wait.h"
#include "platform/rtc/rtc_client.h"

#include <QPointer>
#include <QStringList>

#include <optional>

namespace platform {

/// A remote audio track that records its switches.
class FakeRtcAudioTrack : public RtcTrack {
    Q_OBJECT
public:
    explicit FakeRtcAudioTrack(RtcTrackSource source)
        : RtcTrack(RtcTrackKind::audio, source, false) {}
    void setEnabled(bool on) override {
        RtcTrack::setEnabled(on);
        ++enableCalls;
    }
    void setVolume(double level) override {
        RtcTrack::setVolume(level);
        ++volumeCalls;
    }
    int enableCalls = 0;
    int volumeCalls = 0;
};

class FakeRtcRoom : public RtcRoom {
    Q_OBJECT
public:
    explicit FakeRtcRoom(RtcRoomOptions options)
        : options(std::move(options)) {}

    QCoro::Task<> connect(QString url, QString token, QString identity, QString displayName, QString roomName) override;
    QCoro::Task<> disconnect(int timeoutMs) override;
    RtcParticipantPtr localParticipant() const override { return _local; }
    QList<RtcParticipantPtr> remoteParticipants() const override { return _remotes; }
    RtcQuality localQuality() const override { return quality; }
    QCoro::Task<> setMicrophoneEnabled(bool on, RtcAudioCaptureOptions options) override;
    QCoro::Task<> setCameraEnabled(bool on, RtcCameraCaptureOptions options) override;
    QCoro::Task<> setScreenShareEnabled(bool on, RtcScreenCaptureOptions options) override;
    QCoro::Task<> restartMicrophone(RtcAudioCaptureOptions options) override;
    QCoro::Task<> restartCamera(RtcCameraCaptureOptions options) override;
    QCoro::Task<> switchCameraPosition() override;
    QCoro::Task<> setSubscribed(std::shared_ptr<RtcPublication> publication, bool on) override;
    QCoro::Task<> setVideoLayer(std::shared_ptr<RtcPublication> publication, RtcVideoLayer layer) override;

    // ---- scripting -------------------------------------------------------------------------------
    /// The next connect fails with this error.
    std::optional<RtcError> connectError;
    /// Connects wait for `releaseConnect` while set.
    bool holdConnect = false;
    void releaseConnect() { _connectGate.settler()(); }
    /// Switching these on fails with the error's text (a device error).
    QString microphoneError;
    QString cameraError;
    QString screenError;
    QString restartError;  // restarts of the microphone or camera fail
    RtcQuality quality = RtcQuality::excellent;

    RtcParticipantPtr addRemote(const QString &identity, const QString &name = {});
    void removeRemote(const QString &identity);
    /// Publishes (and subscribes) a track of `identity`; a video track gets a frame.
    std::shared_ptr<RtcPublication> publishRemote(const QString &identity, RtcTrackSource source, bool muted = false);
    void muteRemote(const QString &identity, RtcTrackSource source, bool muted);
    void setSpeaking(const QString &identity, bool speaking);
    void dropConnection(RtcDisconnectReason reason) { Q_EMIT disconnected(reason); }

    // ---- record ----------------------------------------------------------------------------------
    RtcRoomOptions options;
    QString connectedUrl;
    QString connectedToken;
    QString connectedIdentity;
    QString connectedName;
    int connects = 0;
    int disconnects = 0;
    int disconnectTimeout = 0;
    QStringList calls;  // "mic on", "camera off", "restart camera <id>", "subscribe <sid> off", "layer <sid> high", …
    RtcAudioCaptureOptions lastAudio;
    RtcCameraCaptureOptions lastCamera;
    RtcScreenCaptureOptions lastScreen;

private:
    std::shared_ptr<RtcPublication> _localPublication(RtcTrackSource source, bool create);

    SettleOnce _connectGate;
    RtcParticipantPtr _local;
    QList<RtcParticipantPtr> _remotes;
    qint64 _order = 0;
};

class FakeRtcClient : public RtcClient {
    Q_OBJECT
public:
    void initialize() override;
    void setLogSink(std::function<void(const RtcLogRecord &)> sink) override { logSink = std::move(sink); }
    QCoro::Task<QList<RtcDevice>> devices() override;
    QString selectedDevice(RtcDeviceKind kind) const override;
    void selectDevice(RtcDeviceKind kind, const QString &id) override;
    QCoro::Task<> switchAudioInput(QString id) override;
    QCoro::Task<> switchAudioOutput(QString id) override;
    QCoro::Task<QList<RtcScreenSource>> screenSources(RtcScreenSourceType type, QSize thumbnailSize) override;
    std::unique_ptr<RtcRoom> createRoom(const RtcRoomOptions &options) override;
    QCoro::Task<std::shared_ptr<RtcVideoTrack>> createLocalCameraTrack(RtcCameraCaptureOptions options) override;
    QCoro::Task<> disposeLocalTrack(std::shared_ptr<RtcVideoTrack> track) override;

    /// The newest room made (none once it is gone).
    FakeRtcRoom *room() const { return rooms.isEmpty() ? nullptr : rooms.last().data(); }

    std::optional<RtcError> initError;
    int initializeCalls = 0;
    QList<RtcDevice> deviceList;
    bool failDevices = false;
    QList<RtcScreenSource> screens;
    QList<RtcScreenSource> windows;
    bool failSources = false;
    bool failPreview = false;
    QStringList calls;  // "select <kind> <id>", "input <id>", "output <id>", "preview <id>", "dispose preview"
    QList<QPointer<FakeRtcRoom>> rooms;
    std::function<void(const RtcLogRecord &)> logSink;

private:
    QHash<int, QString> _selected;
};

}  // namespace platform

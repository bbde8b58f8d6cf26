#pragma once
// One room of the SFU on webrtcbin: a publisher connection for the own microphone, camera and
// screen (one stream each, described "microphone", "camera", "screen", with ";muted" while
// muted), one subscriber connection that carries every remote stream, and the playout of the
// remote audio through one mixer. Signalling on the UI thread; GStreamer's threads post to it.

#include "platform/rtc/janus_signalling.h"
#include "platform/rtc/rtc_client.h"

#include <QHash>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {

class GstRtcClient;

class GstRtcRoom : public RtcRoom {
    Q_OBJECT
public:
    GstRtcRoom(GstRtcClient *client, RtcRoomOptions options);
    ~GstRtcRoom() override;

    QCoro::Task<> connect(QString url, QString token, QString identity, QString displayName, QString roomName) override;
    QCoro::Task<> disconnect(int timeoutMs) override;
    RtcParticipantPtr localParticipant() const override;
    QList<RtcParticipantPtr> remoteParticipants() const override;
    RtcQuality localQuality() const override { return _quality; }
    QCoro::Task<> setMicrophoneEnabled(bool on, RtcAudioCaptureOptions options) override;
    QCoro::Task<> setCameraEnabled(bool on, RtcCameraCaptureOptions options) override;
    QCoro::Task<> setScreenShareEnabled(bool on, RtcScreenCaptureOptions options) override;
    QCoro::Task<> restartMicrophone(RtcAudioCaptureOptions options) override;
    QCoro::Task<> restartCamera(RtcCameraCaptureOptions options) override;
    QCoro::Task<> switchCameraPosition() override;
    QCoro::Task<> setSubscribed(std::shared_ptr<RtcPublication> publication, bool on) override;
    QCoro::Task<> setVideoLayer(std::shared_ptr<RtcPublication> publication, RtcVideoLayer layer) override;

    /// Receives what this room plays out (48 kHz mono samples, -1..1) on a streaming thread.
    using PlayoutTap = std::function<void(const float *samples, int count)>;
    void setPlayoutTap(PlayoutTap tap);

    struct Link;
    // What GStreamer's threads post (on the UI thread).
    void candidateArrived(bool publisher, const QString &candidate, int mLine);
    void iceFailed();
    void latencyChanged();
    void chainArrived(const QString &mid);
    void levelArrived(const QString &name, double db);

private:
    struct Branch;
    struct Remote;

    QCoro::Task<> _publish(RtcTrackSource source, bool on, QString device, QSize size, double fps, int bitrate,
                           RtcAudioCaptureOptions audio);
    QCoro::Task<> _negotiatePublisher();
    /// Puts a new capture element at the head of `branch`. Throws RtcError (device).
    void _replaceCapture(Branch &branch, const QString &device);
    QCoro::Task<> _answerSubscriber(QString offer);
    void _sendDescriptions();
    void _onEvent(const JanusMessage &message);
    void _upsertPublishers(const QList<JanusPublisher> &publishers, bool announce);
    void _removeRemote(const QString &id);
    QCoro::Task<> _subscribe(QList<std::pair<QString, QString>> feeds);
    void _subscriberStreams(const QList<JanusStream> &streams);
    void _chainReady(const QString &mid);
    void _lost(RtcDisconnectReason reason);
    void _pollQuality();
    std::shared_ptr<RtcPublication> _remotePublication(const QString &subMid, RtcParticipantPtr *owner = nullptr) const;

    GstRtcClient *_client;
    RtcRoomOptions _options;
    std::shared_ptr<Link> _link;
    JanusSignalling _signalling;
    QString _identity;
    QString _roomName;
    qint64 _pubHandle = 0;
    qint64 _subHandle = 0;
    bool _joined = false;
    bool _gone = false;
    bool _published = false;
    bool _pubNegotiating = false;
    bool _pubAgain = false;
    bool _subBusy = false;
    QString _subOfferWaiting;
    RtcParticipantPtr _local;
    QList<std::shared_ptr<Branch>> _branches;
    QList<std::shared_ptr<Remote>> _remotes;
    qint64 _joinCounter = 0;
    QHash<QString, std::pair<QString, QString>> _subMids;  // subscriber mid -> (feed id, feed mid)
    RtcQuality _quality = RtcQuality::unknown;
    QTimer _qualityTimer;
    QHash<const RtcParticipant *, qint64> _quietSince;
};

}  // namespace platform

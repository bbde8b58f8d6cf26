#pragma once
// The media client on GStreamer's webrtcbin. Its rooms join the SFU through JanusSignalling and
// capture from PulseAudio, V4L2 and X11, or, with synthetic media, from test sources whose pitch
// and picture size are settings of this client (per identity, so that every party of a test
// sends its own tone). This header names no GStreamer type.

#include "platform/rtc/rtc_client.h"
#include "platform/rtc/rtc_screen_sources.h"

#include <QHash>
#include <QMutex>

#include <functional>

namespace platform {

class GstRtcClient : public RtcClient {
    Q_OBJECT
public:
    GstRtcClient();
    ~GstRtcClient() override;

    /// The elements a room needs.
    static QStringList requiredElements();

    void initialize() override;
    void setLogSink(std::function<void(const RtcLogRecord &)> sink) override;
    QCoro::Task<QList<RtcDevice>> devices() override;
    QString selectedDevice(RtcDeviceKind kind) const override;
    void selectDevice(RtcDeviceKind kind, const QString &id) override;
    QCoro::Task<> switchAudioInput(QString id) override;
    QCoro::Task<> switchAudioOutput(QString id) override;
    QCoro::Task<QList<RtcScreenSource>> screenSources(RtcScreenSourceType type, QSize thumbnailSize) override;
    std::unique_ptr<RtcRoom> createRoom(const RtcRoomOptions &options) override;
    QCoro::Task<std::shared_ptr<RtcVideoTrack>> createLocalCameraTrack(RtcCameraCaptureOptions options) override;
    QCoro::Task<> disposeLocalTrack(std::shared_ptr<RtcVideoTrack> track) override;

    /// Synthetic sources in place of the devices (on by default with HADREL_SYNTHETIC_MEDIA=1).
    bool synthetic() const { return _synthetic; }
    void setSynthetic(bool on) { _synthetic = on; }
    /// The synthetic microphone's pitch for `identity` (empty: everyone else); 440 Hz at first,
    /// HADREL_SYNTHETIC_TONE_HZ in development builds.
    void setSyntheticTone(const QString &identity, double hz);
    double syntheticTone(const QString &identity) const;
    /// The synthetic cameras' and screen's picture.
    void setSyntheticPicture(QSize size, int fps);
    QSize syntheticSize() const { return _syntheticSize; }
    int syntheticFps() const { return _syntheticFps; }

    /// Whether an element factory is present; tests replace it to play a missing plug-in.
    using ElementLookup = std::function<bool(const QString &)>;
    void setElementLookup(ElementLookup lookup);

    /// Any thread: one record for the log sink.
    void log(const QString &level, const QString &logger, const QString &message, const QString &error = {});
    /// The process's GStreamer client (the default instance, made on first use).
    static GstRtcClient *current();

protected:
    // Thumbnails are re-grabbed only while something listens to thumbnailChanged.
    void connectNotify(const QMetaMethod &signal) override;
    void disconnectNotify(const QMetaMethod &signal) override;

private:
    struct Preview;

    bool _synthetic;
    bool _initialized = false;
    QHash<QString, double> _tones;
    QSize _syntheticSize{1280, 720};
    int _syntheticFps = 30;
    QHash<int, QString> _selected;
    ElementLookup _lookup;
    std::function<void(const RtcLogRecord &)> _sink;
    QHash<const RtcVideoTrack *, std::shared_ptr<Preview>> _previews;
    RtcScreenSources _screens;
};

}  // namespace platform

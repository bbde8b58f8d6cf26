#pragma once
// The call's devices and screen sources between the call views and the media client:
// `CameraController` lists cameras, microphones and outputs, tells the selected ones, switches the
// running call to another device, flips the camera and makes the lobby's camera preview;
// `ScreenShare` lists screens or windows with thumbnails and starts sharing one. Both act on the
// native room of the window's current media room and keep no state; the selection is the media
// client's own, for the process. Failures give false or an empty list, never an exception.

#include "platform/rtc/rtc_client.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class CallSession;

class CameraController {
public:
    /// 1280 x 720 at 30 frames a second, 2,500,000 bit/s, front, automatic focus; `deviceId` as given.
    static platform::RtcCameraCaptureOptions cameraSettings(const QString &deviceId = {});
    /// The device id with every microphone processing switch on.
    static platform::RtcAudioCaptureOptions micSettings(const QString &deviceId = {});

    static QCoro::Task<QList<platform::RtcDevice>> listCameras();
    static QCoro::Task<QList<platform::RtcDevice>> listMics();
    static QCoro::Task<QList<platform::RtcDevice>> listOutputs();
    static std::optional<QString> selectedCameraId();
    static std::optional<QString> selectedMicId();
    static std::optional<QString> selectedOutputId();

    static QCoro::Task<bool> applyCamera(CallSession *session, platform::RtcDevice device);
    static QCoro::Task<bool> applyMic(CallSession *session, platform::RtcDevice device);
    static QCoro::Task<bool> applyOutput(CallSession *session, platform::RtcDevice device);
    /// The other position of the camera where the platform has one, else the next camera.
    static QCoro::Task<bool> flipCamera(CallSession *session);

    /// An unpublished camera track of the default camera; none when that fails.
    static QCoro::Task<std::shared_ptr<platform::RtcVideoTrack>> createPreview();
    static QCoro::Task<> disposePreview(std::shared_ptr<platform::RtcVideoTrack> track);
};

class ScreenShare {
public:
    static constexpr QSize kThumbnailSize{320, 180};
    /// 1920 x 1080 at 15 frames a second, 2,500,000 bit/s, capture at most 30 frames a second.
    static platform::RtcScreenCaptureOptions shareSettings(const QString &sourceId);

    static QCoro::Task<QList<platform::RtcScreenSource>> sources(platform::RtcScreenSourceType type);
    static QCoro::Task<bool> shareSource(CallSession *session, platform::RtcScreenSource source);
};

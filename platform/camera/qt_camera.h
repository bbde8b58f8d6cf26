/*
 * Declares the camera built on Qt Multimedia and the system object that lists devices and opens
 * them. The Qt classes are only forward-declared here, so including this header does not pull in
 * theirs. Opening a camera touches no device; callers await initialize() before recording or
 * taking pictures.
 */
#pragma once
// The system's cameras through Qt Multimedia: QCamera in a capture session, preview frames from a
// QVideoSink, recording with QMediaRecorder (MPEG-4, H.264 + AAC) and stills with QImageCapture.

#include "platform/camera/camera.h"

#include <QPointer>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QMediaRecorder;
class QVideoSink;

namespace platform {

class QtCamera : public Camera {
    Q_OBJECT
public:
    QtCamera(CameraDescription description, CameraPreset preset, bool audio);
    ~QtCamera() override;
    QCoro::Task<> initialize() override;
    bool initialized() const override { return _initialized; }
    CameraDescription description() const override { return _description; }
    // Follows the latest frame rather than the preset, so it is empty until a first frame has
    // arrived.
    QSize previewSize() const override { return _frame.size(); }
    QImage frame() const override { return _frame; }
    QCoro::Task<double> minZoom() override;
    QCoro::Task<double> maxZoom() override;
    QCoro::Task<> setZoom(double level) override;
    QCoro::Task<> startRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<QString> stopRecording() override;
    bool recording() const override;
    QCoro::Task<QByteArray> takePicture() override;
    QCoro::Task<> close() override;

private:
    CameraDescription _description;
    CameraPreset _preset;
    bool _audio;
    // Set at the end of a successful initialize() and cleared by close().
    bool _initialized = false;
    QImage _frame;
    // These are null until initialize() creates them as children of this camera. _input also stays
    // null when audio is off or no microphone exists.
    QMediaCaptureSession *_session = nullptr;
    QCamera *_camera = nullptr;
    QVideoSink *_sink = nullptr;
    QMediaRecorder *_recorder = nullptr;
    QImageCapture *_still = nullptr;
    QAudioInput *_input = nullptr;
};

class QtCameraSystem : public CameraSystem {
public:
    QCoro::Task<QList<CameraDescription>> cameras() override;
    std::shared_ptr<Camera> open(const CameraDescription &camera, CameraPreset preset, bool audio) override;
};

}  // namespace platform

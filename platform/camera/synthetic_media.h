#pragma once
// Synthetic devices for machines without camera or microphone (development builds with
// HADREL_SYNTHETIC_MEDIA=1): a moving test picture at 30 frames a second and a level that follows
// a slow sine. Their recordings are real files, written when the recording stops by ffmpeg's test
// sources for the recorded length.

#include "platform/camera/camera.h"

#include <QElapsedTimer>
#include <QTimer>

namespace platform {

/// Writes `seconds` of test signal to `path`: a tone as AAC in MPEG-4, with `video` also a test
/// picture as H.264 (`size` square). False when ffmpeg is missing or fails.
QCoro::Task<bool> writeTestClip(QString path, double seconds, bool video, int size = 480);
/// Whether ffmpeg can be found.
bool testClipWriterPresent();

/// The synthetic test picture at `ms` milliseconds, `size` large.
QImage syntheticFrame(qint64 ms, QSize size);

/// Recording time that leaves out paused stretches.
class RecordingClock {
public:
    void start();
    void pause();
    void resume();
    /// The recorded milliseconds.
    qint64 elapsedMs() const;
    bool running() const { return _running; }

private:
    QElapsedTimer _span;
    qint64 _done = 0;
    bool _running = false;
};

class SyntheticCamera : public Camera {
    Q_OBJECT
public:
    SyntheticCamera(CameraDescription description, CameraPreset preset, bool audio);
    QCoro::Task<> initialize() override;
    bool initialized() const override { return _initialized; }
    CameraDescription description() const override { return _description; }
    QSize previewSize() const override;
    QImage frame() const override { return _frame; }
    QCoro::Task<double> minZoom() override;
    QCoro::Task<double> maxZoom() override;
    QCoro::Task<> setZoom(double level) override;
    QCoro::Task<> startRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<QString> stopRecording() override;
    bool recording() const override { return _recording; }
    QCoro::Task<QByteArray> takePicture() override;
    QCoro::Task<> close() override;

private:
    void _nextFrame();

    CameraDescription _description;
    CameraPreset _preset;
    bool _audio;
    bool _initialized = false;
    bool _recording = false;
    double _zoom = 1;
    QTimer _frames;
    QElapsedTimer _since;
    QImage _frame;
    RecordingClock _clock;
};

class SyntheticCameraSystem : public CameraSystem {
public:
    QCoro::Task<QList<CameraDescription>> cameras() override;
    std::shared_ptr<Camera> open(const CameraDescription &camera, CameraPreset preset, bool audio) override;
};

}  // namespace platform

#pragma once
// A scripted camera system for tests: the cameras it lists, which of them fail to open and with
// what code, held initialisations and pictures (released by hand), the zoom range, and counters of
// what the code under test did.

#include "platform/camera/camera.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

namespace platform {

class FakeCameraSystem;

struct FakeCameraScript {
    QList<CameraDescription> cameras;
    /// Listed from the second listing on, when not empty.
    QList<CameraDescription> laterCameras;
    bool listFails = false;
    /// Camera id → the code its initialisation fails with ("" fails with a plain error).
    QHash<QString, QString> initFailure;
    bool holdInitialize = false;
    bool holdPicture = false;
    bool pictureFails = false;
    QByteArray picture = QByteArrayLiteral("\xFF\xD8 fake jpeg \xFF\xD9");
    double minZoom = 1;
    double maxZoom = 1;
    bool zoomFails = false;
    bool recordStartFails = false;
    /// The switch in place works (otherwise it is not implemented).
    bool switchInPlace = false;
    /// stopRecording writes an empty file here and returns it; empty: a new private file.
    QString recordPath;
    QSize previewSize{1280, 720};
};

class FakeCamera : public Camera {
    Q_OBJECT
public:
    FakeCamera(FakeCameraSystem &system, CameraDescription description, CameraPreset preset, bool audio);
    QCoro::Task<> initialize() override;
    bool initialized() const override { return _initialized; }
    CameraDescription description() const override { return _description; }
    QSize previewSize() const override;
    QImage frame() const override;
    QCoro::Task<double> minZoom() override;
    QCoro::Task<double> maxZoom() override;
    QCoro::Task<> setZoom(double level) override;
    QCoro::Task<> switchTo(CameraDescription other) override;
    QCoro::Task<> startRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<QString> stopRecording() override;
    bool recording() const override { return _recording; }
    QCoro::Task<QByteArray> takePicture() override;
    QCoro::Task<> close() override;

    CameraPreset preset() const { return _preset; }
    bool audio() const { return _audio; }
    bool closed() const { return _closed; }
    bool paused() const { return _paused; }

private:
    QPointer<QObject> _systemGuard;
    FakeCameraSystem *_system;
    CameraDescription _description;
    CameraPreset _preset;
    bool _audio;
    bool _initialized = false;
    bool _recording = false;
    bool _paused = false;
    bool _closed = false;
};

class FakeCameraSystem : public QObject, public CameraSystem {
    Q_OBJECT
public:
    FakeCameraScript script;

    QCoro::Task<QList<CameraDescription>> cameras() override;
    std::shared_ptr<Camera> open(const CameraDescription &camera, CameraPreset preset, bool audio) override;

    /// Lets held initialisations and pictures go on.
    void release() { Q_EMIT released(); }

    // What happened.
    int listings = 0;
    QList<std::shared_ptr<FakeCamera>> opened;
    QList<double> zoomCalls;
    int recordingsStarted = 0;
    int recordingsStopped = 0;
    int pauses = 0;
    int resumes = 0;
    int switches = 0;
    int pictures = 0;
    /// Open cameras not yet closed.
    int openCount() const;

Q_SIGNALS:
    void released();
};

}  // namespace platform

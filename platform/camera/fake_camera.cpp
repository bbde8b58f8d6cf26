/*
 * Simulates cameras under a test's control. The system object holds the script and the counters,
 * and each camera reads and updates them through a plain pointer, so the system must outlive the
 * use of its cameras. Held steps wait for the system's released signal, and one emission lets all
 * the steps then waiting go on.
 */
#include "platform/camera/fake_camera.h"

#include <QCoroSignal>
#include <QFile>

namespace platform {

FakeCamera::FakeCamera(FakeCameraSystem &system, CameraDescription description, CameraPreset preset, bool audio)
    : _systemGuard(&system),
      _system(&system),
      _description(std::move(description)),
      _preset(preset),
      _audio(audio) {}

QCoro::Task<> FakeCamera::initialize() {
    if (_system->script.holdInitialize) co_await qCoro(_system, &FakeCameraSystem::released);
    // Looked up after the hold, so a test can still change the outcome while the initialisation
    // waits. Presence of the id decides the failure; its code may be empty.
    if (_system->script.initFailure.contains(_description.id)) {
        const QString code = _system->script.initFailure.value(_description.id);
        if (code.isEmpty()) throw std::runtime_error("the camera failed");
        throw CameraError(code, QStringLiteral("scripted failure"));
    }
    _initialized = true;
}

QSize FakeCamera::previewSize() const { return _initialized ? _system->script.previewSize : QSize(); }

QImage FakeCamera::frame() const {
    if (!_initialized) return {};
    QImage image(QSize(64, 36), QImage::Format_RGB32);
    // The colour tells a test which lens the frame came from: blue for front, orange for the
    // others.
    image.fill(_description.lens == CameraLens::front ? QColor(40, 120, 200) : QColor(200, 120, 40));
    return image;
}

QCoro::Task<double> FakeCamera::minZoom() { co_return _system->script.minZoom; }
QCoro::Task<double> FakeCamera::maxZoom() { co_return _system->script.maxZoom; }

QCoro::Task<> FakeCamera::setZoom(double level) {
    _system->zoomCalls.append(level);
    if (_system->script.zoomFails) throw CameraError(QStringLiteral("ZoomFailed"), QStringLiteral("scripted"));
    co_return;
}

QCoro::Task<> FakeCamera::switchTo(CameraDescription other) {
    // Refused switches are counted as well. A successful one changes only the description;
    // recording and initialised state carry on.
    ++_system->switches;
    if (!_system->script.switchInPlace) throw CameraSwitchUnsupported();
    _description = std::move(other);
    co_return;
}

QCoro::Task<> FakeCamera::startRecording() {
    if (_system->script.recordStartFails) throw CameraError(QStringLiteral("RecordFailed"), QStringLiteral("scripted"));
    // Counts successful starts only, unlike pictures and switches, which count attempts.
    ++_system->recordingsStarted;
    _recording = true;
    _paused = false;
    co_return;
}

QCoro::Task<> FakeCamera::pauseRecording() {
    ++_system->pauses;
    _paused = true;
    co_return;
}

QCoro::Task<> FakeCamera::resumeRecording() {
    ++_system->resumes;
    _paused = false;
    co_return;
}

QCoro::Task<QString> FakeCamera::stopRecording() {
    if (!_recording) throw CameraError(QStringLiteral("NotRecording"), QStringLiteral("not recording"));
    _recording = false;
    ++_system->recordingsStopped;
    QString path = _system->script.recordPath;
    // This helper has already created the file; opening it below for writing replaces its content.
    if (path.isEmpty()) path = newPrivateMediaPath(QStringLiteral("tolvar_circle_"), QStringLiteral(".mp4"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("fake mp4");
    co_return path;
}

QCoro::Task<QByteArray> FakeCamera::takePicture() {
    // Counted before the hold, so a test can see that the request arrived while the picture is
    // still pending.
    ++_system->pictures;
    if (_system->script.holdPicture) co_await qCoro(_system, &FakeCameraSystem::released);
    if (_system->script.pictureFails) throw CameraError(QStringLiteral("CaptureFailed"), QStringLiteral("scripted"));
    QByteArray picture = _system->script.picture;  // a copy: the script keeps its own
    co_return picture;
}

QCoro::Task<> FakeCamera::close() {
    _closed = true;
    // From here on frame() is null and previewSize() is empty again, as before initialisation.
    _initialized = false;
    _recording = false;
    co_return;
}

QCoro::Task<QList<CameraDescription>> FakeCameraSystem::cameras() {
    // Failed listings count too. The first call sees 1 and lists cameras; the second sees 2 and
    // takes laterCameras if there are any.
    ++listings;
    if (script.listFails) throw CameraError(QStringLiteral("ListFailed"), QStringLiteral("scripted"));
    // Copies: a returned member would be moved out of the script.
    QList<CameraDescription> listed =
        listings > 1 && !script.laterCameras.isEmpty() ? script.laterCameras : script.cameras;
    co_return listed;
}

std::shared_ptr<Camera> FakeCameraSystem::open(const CameraDescription &camera, CameraPreset preset, bool audio) {
    auto made = std::make_shared<FakeCamera>(*this, camera, preset, audio);
    // The list shares ownership, so a test can inspect a camera after the code under test has
    // dropped it.
    opened.append(made);
    return made;
}

// Counts cameras on which close was never called, including those never initialised, which makes a
// forgotten close visible.
int FakeCameraSystem::openCount() const {
    int n = 0;
    for (const auto &c : opened)
        if (!c->closed()) ++n;
    return n;
}

}  // namespace platform

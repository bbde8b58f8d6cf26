/*
 * Drives a camera through Qt Multimedia: live preview, JPEG stills and MPEG-4 recordings. A
 * QtCamera holds no Qt objects until initialize() builds the capture session around the chosen
 * device; recording and stills are refused before that. Operations that wait for the device share
 * one pattern: connect handlers that settle a SettleOnce, trigger the action, await it with a time
 * limit, disconnect, then judge the outcome from locals and the object's state. Preview frames
 * take a separate path, from the sink into _frame and out as frameChanged.
 */
#include "platform/camera/qt_camera.h"

#include "platform/camera/media_wait.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QDebug>
#include <QFile>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <cmath>

namespace platform {

namespace {

// Applies to one wait at a time: camera start, recorder start, recorder stop or still capture.
constexpr std::chrono::milliseconds kCameraDeviceWait{8000};

int presetWidth(CameraPreset preset) {
    switch (preset) {
    case CameraPreset::low: return 640;
    case CameraPreset::medium: return 1280;
    case CameraPreset::high: return 1920;
    }
    return 1280;
}

// A device that reports no position falls into the default branch and counts as external.
CameraLens lensOf(const QCameraDevice &device) {
    switch (device.position()) {
    case QCameraDevice::FrontFace: return CameraLens::front;
    case QCameraDevice::BackFace: return CameraLens::back;
    default: return CameraLens::external;
    }
}

QString cameraErrorCode(QCamera::Error error) {
    return error == QCamera::CameraError ? QStringLiteral("CameraError") : QStringLiteral("NoError");
}

}  // namespace

QtCamera::QtCamera(CameraDescription description, CameraPreset preset, bool audio)
    : _description(std::move(description)),
      _preset(preset),
      _audio(audio) {}

// The Qt objects were created with this camera as parent, so QObject's destructor deletes them.
QtCamera::~QtCamera() = default;

// Looks the device up again by id, because a camera listed earlier may have been unplugged since;
// in that case it throws before creating anything.
QCoro::Task<> QtCamera::initialize() {
    QCameraDevice device;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (QString::fromLatin1(d.id()) == _description.id) device = d;
    if (device.isNull()) throw CameraError(QStringLiteral("NoDevice"), QStringLiteral("the camera is gone"));
    _session = new QMediaCaptureSession(this);
    _camera = new QCamera(device, this);
    // The format nearest the preset's width.
    QCameraFormat best;
    // The strict comparison keeps the first of equally near formats. For the high preset (1920),
    // widths 1280 and 3840 give gaps of 640 and 1920, so 1280 wins.
    int bestGap = INT_MAX;
    for (const QCameraFormat &f : device.videoFormats()) {
        const int gap = std::abs(f.resolution().width() - presetWidth(_preset));
        if (gap < bestGap) {
            bestGap = gap;
            best = f;
        }
    }
    // A device that lists no formats keeps the camera's default one.
    if (!best.isNull()) _camera->setCameraFormat(best);
    _session->setCamera(_camera);
    _sink = new QVideoSink(this);
    _session->setVideoSink(_sink);
    // _frame is replaced before the signal, so a listener that calls frame() gets the new image.
    // The connection belongs to _sink, so the disconnect from _camera further down leaves it in
    // place.
    connect(_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        _frame = frame.toImage();
        Q_EMIT frameChanged();
    });
    _recorder = new QMediaRecorder(this);
    _session->setRecorder(_recorder);
    _still = new QImageCapture(this);
    _session->setImageCapture(_still);
    // With no microphone present, setup goes on without an audio input instead of failing.
    if (_audio && !QMediaDevices::audioInputs().isEmpty()) {
        _input = new QAudioInput(this);
        _session->setAudioInput(_input);
    }
    SettleOnce settled;
    QString failure;
    QCamera::Error code = QCamera::NoError;
    // Both handlers are connected before start(), so a signal emitted inside start() still counts:
    // awaiting an already finished future continues at once.
    connect(_camera, &QCamera::activeChanged, this, [s = settled.settler()](bool) { s(); });
    connect(_camera, &QCamera::errorOccurred, this,
            [s = settled.settler(), &failure, &code](QCamera::Error error, const QString &text) {
                code = error;
                failure = text;
                s();
            });
    _camera->start();
    const bool answered = co_await settled.wait(kCameraDeviceWait);
    // The error handler refers to failure and code, which live in this coroutine's frame, so it
    // must be gone before the coroutine returns or throws.
    disconnect(_camera, nullptr, this, nullptr);
    // A reported error goes first, so its text wins over the general timeout message. isActive()
    // is checked too, because activeChanged settles the wait whichever way it changed.
    if (code != QCamera::NoError) throw CameraError(cameraErrorCode(code), failure);
    if (!answered || !_camera->isActive())
        throw CameraError(QStringLiteral("CameraTimeout"), QStringLiteral("the camera did not start"));
    _initialized = true;
}

// Until initialize() has created the camera, both limits read 1.0, which leaves no zoom range.
QCoro::Task<double> QtCamera::minZoom() { co_return _camera ? double(_camera->minimumZoomFactor()) : 1.0; }
QCoro::Task<double> QtCamera::maxZoom() { co_return _camera ? double(_camera->maximumZoomFactor()) : 1.0; }

QCoro::Task<> QtCamera::setZoom(double level) {
    if (!_camera) throw CameraError(QStringLiteral("NotInitialized"), QStringLiteral("camera not initialised"));
    _camera->setZoomFactor(float(level));
    co_return;
}

// A paused recorder still counts as recording, which is what lets resumeRecording() and
// stopRecording() pass their checks.
bool QtCamera::recording() const { return _recorder && _recorder->recorderState() != QMediaRecorder::StoppedState; }

QCoro::Task<> QtCamera::startRecording() {
    if (!_initialized) throw CameraError(QStringLiteral("NotInitialized"), QStringLiteral("camera not initialised"));
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setVideoCodec(QMediaFormat::VideoCodec::H264);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    // Asked after both codecs are set, because Qt lists the codecs that go with the container and
    // the other codec chosen in the format.
    if (!format.supportedVideoCodecs(QMediaFormat::Encode).contains(QMediaFormat::VideoCodec::H264) ||
        !format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC)) {
        qWarning().noquote() << "[Camera] no H.264 + AAC encoder in MPEG-4; recording refused";
        throw CameraError(QStringLiteral("NoEncoder"), QStringLiteral("no H.264 + AAC encoder"));
    }
    const QString path = newPrivateMediaPath(QStringLiteral("tolvar_circle_"), QStringLiteral(".mp4"));
    if (path.isEmpty()) throw CameraError(QStringLiteral("RecordFailed"), QStringLiteral("no private folder"));
    _recorder->setMediaFormat(format);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _recorder->setQuality(QMediaRecorder::NormalQuality);
    SettleOnce settled;
    QString failure;
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, [s = settled.settler()](auto) { s(); });
    connect(_recorder, &QMediaRecorder::errorOccurred, this,
            [s = settled.settler(), &failure](QMediaRecorder::Error, const QString &text) {
                // An empty text gets a replacement, since an empty failure means "no error" in the
                // check below.
                failure = text.isEmpty() ? QStringLiteral("recording failed") : text;
                s();
            });
    _recorder->record();
    co_await settled.wait(kCameraDeviceWait);
    disconnect(_recorder, nullptr, this, nullptr);
    // The wait's own result is not needed: if time ran out with the recorder still stopped, the
    // state check catches it. The file may already have been created, so it is removed before
    // throwing.
    if (!failure.isEmpty() || _recorder->recorderState() != QMediaRecorder::RecordingState) {
        QFile::remove(path);
        throw CameraError(QStringLiteral("RecordFailed"),
                          failure.isEmpty() ? QStringLiteral("did not start") : failure);
    }
}

QCoro::Task<> QtCamera::pauseRecording() {
    if (!recording()) throw CameraError(QStringLiteral("NotRecording"), QStringLiteral("not recording"));
    _recorder->pause();
    co_return;
}

QCoro::Task<> QtCamera::resumeRecording() {
    if (!recording()) throw CameraError(QStringLiteral("NotRecording"), QStringLiteral("not recording"));
    // On a paused recorder record() continues the same recording; the check above keeps this from
    // starting a new one.
    _recorder->record();
    co_return;
}

QCoro::Task<QString> QtCamera::stopRecording() {
    if (!recording()) throw CameraError(QStringLiteral("NotRecording"), QStringLiteral("not recording"));
    SettleOnce settled;
    // Unlike in startRecording(), only StoppedState settles the wait, so another state change does
    // not end it early.
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, [s = settled.settler()](auto state) {
        if (state == QMediaRecorder::StoppedState) s();
    });
    _recorder->stop();
    co_await settled.wait(kCameraDeviceWait);
    disconnect(_recorder, nullptr, this, nullptr);
    // The recorder's actual location is returned because it can differ from the one requested.
    co_return _recorder->actualLocation().toLocalFile();
}

QCoro::Task<QByteArray> QtCamera::takePicture() {
    // _initialized is tested first because _still is null until initialize() has run.
    if (!_initialized || !_still->isReadyForCapture())
        throw CameraError(QStringLiteral("NotReady"), QStringLiteral("the camera is not ready for a picture"));
    SettleOnce settled;
    QImage picture;
    QString failure;
    connect(_still, &QImageCapture::imageCaptured, this, [s = settled.settler(), &picture](int, const QImage &image) {
        picture = image;
        s();
    });
    connect(_still, &QImageCapture::errorOccurred, this,
            [s = settled.settler(), &failure](int, QImageCapture::Error, const QString &text) {
                failure = text.isEmpty() ? QStringLiteral("capture failed") : text;
                s();
            });
    _still->capture();
    co_await settled.wait(kCameraDeviceWait);
    disconnect(_still, nullptr, this, nullptr);
    // A null picture covers both a reported error and a timeout; failure is empty only when no
    // error came.
    if (picture.isNull())
        throw CameraError(QStringLiteral("CaptureFailed"), failure.isEmpty() ? QStringLiteral("no picture") : failure);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 92);
    co_return bytes;
}

// Does not wait for the recorder to finish and keeps the Qt objects alive. A caller that needs the
// recording's path awaits stopRecording() first, as that throws once the recorder has stopped.
QCoro::Task<> QtCamera::close() {
    if (_recorder && recording()) _recorder->stop();
    if (_camera) _camera->stop();
    _initialized = false;
    co_return;
}

QCoro::Task<QList<CameraDescription>> QtCameraSystem::cameras() {
    QList<CameraDescription> out;
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        out.append({QString::fromLatin1(d.id()), d.description(), lensOf(d)});
    co_return out;
}

std::shared_ptr<Camera> QtCameraSystem::open(const CameraDescription &camera, CameraPreset preset, bool audio) {
    return std::make_shared<QtCamera>(camera, preset, audio);
}

}  // namespace platform

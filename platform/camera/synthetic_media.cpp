/*
 * Stands in for camera hardware by painting a moving test picture and by having ffmpeg generate
 * clips. A timer drives the preview: each tick paints a picture for the time since initialize(),
 * applies zoom and label, stores it and emits frameChanged. Recording captures nothing; a
 * RecordingClock measures the unpaused time, and stopRecording() then has a clip of that length
 * written. Stills are painted on demand by the same function as the preview.
 */
#include "platform/camera/synthetic_media.h"

#include <QBuffer>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <cmath>

namespace platform {

namespace {
// 1000 / 33 gives about 30 frames a second.
constexpr int kFrameMs = 33;
constexpr double kSyntheticPi = 3.14159265358979323846;
}  // namespace

bool testClipWriterPresent() { return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(); }

// Builds one ffmpeg command line, runs it without blocking the event loop and reports success only
// for a clean exit. The path is overwritten if it exists (-y); removing a partial file after a
// failure is left to the caller.
QCoro::Task<bool> writeTestClip(QString path, double seconds, bool video, int size) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        qWarning().noquote() << "[SyntheticMedia] ffmpeg not found; no clip written";
        co_return false;
    }
    // At least a tenth of a second is asked for, so a recording stopped at once still gives a
    // clip: 0 becomes "0.100".
    const QString length = QString::number(std::max(0.1, seconds), 'f', 3);
    QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y")};
    // Both %1 markers take the same number, so 480 gives size=480x480.
    if (video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc2=size=%1x%1:rate=30").arg(size);
    // The generated sources have no end of their own. -t stands after the inputs and so limits the
    // output, picture and tone alike.
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:sample_rate=44100") << QStringLiteral("-t") << length;
    // yuv420p is named explicitly because it is the H.264 pixel format that players widely
    // support.
    if (video)
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    // The container is named with -f, so it does not depend on the path's extension.
    args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k")
         << QStringLiteral("-ar") << QStringLiteral("44100") << QStringLiteral("-ac") << QStringLiteral("2")
         << QStringLiteral("-f") << QStringLiteral("mp4") << path;
    QProcess process;
    process.setProgram(ffmpeg);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const bool started = co_await qCoro(process).start(QIODevice::ReadWrite, std::chrono::seconds(10));
    if (!started) co_return false;
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(60));
    if (!finished) {
        // The short blocking wait lets the killed process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished(1000);
        co_return false;
    }
    // The exit code means something only after a normal exit, so both are checked.
    co_return process.exitStatus() == QProcess::NormalExit &&process.exitCode() == 0;
}

// The picture depends on ms and size alone, so the same arguments paint the same frame. At 320x180
// and 1000 ms the disc has gone a quarter of its four-second circle and is centred at (160, 135).
QImage syntheticFrame(qint64 ms, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = double(ms) / 1000.0;
    // Colour bars that drift sideways, and a disc that circles the middle.
    static const QRgb bars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
    const int n = int(std::size(bars));
    const double barW = double(size.width()) / n;
    // The bars move 40 pixels a second and wrap at the picture's width: at 320 wide, 10 s gives
    // 400 mod 320 = 80.
    const double shift = std::fmod(t * 40.0, double(size.width()));
    // Two sets of bars are painted because the shift can reach almost a full width; the second set
    // fills the gap on the right. The extra pixel of width covers the seams between bars.
    for (int i = 0; i < 2 * n; ++i)
        p.fillRect(QRectF(i * barW - shift, 0, barW + 1, size.height()), QColor(QRgb(bars[i % n])));
    const double r = std::min(size.width(), size.height()) * 0.12;
    const QPointF centre(size.width() / 2.0 + std::cos(t * 2 * kSyntheticPi / 4) * size.width() * 0.25,
                         size.height() / 2.0 + std::sin(t * 2 * kSyntheticPi / 4) * size.height() * 0.25);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20));
    p.drawEllipse(centre, r, r);
    p.setBrush(QColor(250, 250, 250));
    p.drawEllipse(centre, r * 0.45, r * 0.45);
    return image;
}

// A new recording counts from zero, whatever an earlier one left in _done.
void RecordingClock::start() {
    _done = 0;
    _span.restart();
    _running = true;
}

void RecordingClock::pause() {
    // A second pause must not add the same stretch again.
    if (!_running) return;
    _done += _span.elapsed();
    _running = false;
}

void RecordingClock::resume() {
    // Restarting a running span would lose the time it has measured so far.
    if (_running) return;
    _span.restart();
    _running = true;
}

// _done holds the finished stretches and the running one is added on top: 3000 ms, a pause of any
// length, then 2000 ms gives 5000.
qint64 RecordingClock::elapsedMs() const { return _done + (_running ? _span.elapsed() : 0); }

// ---- synthetic camera ------------------------------------------------------------------------------

SyntheticCamera::SyntheticCamera(CameraDescription description, CameraPreset preset, bool audio)
    : _description(std::move(description)),
      _preset(preset),
      _audio(audio) {
    _frames.setInterval(kFrameMs);
    connect(&_frames, &QTimer::timeout, this, [this] { _nextFrame(); });
}

QSize SyntheticCamera::previewSize() const {
    if (!_initialized) return {};
    switch (_preset) {
    case CameraPreset::low: return {640, 360};
    case CameraPreset::medium: return {1280, 720};
    case CameraPreset::high: return {1920, 1080};
    }
    return {1280, 720};
}

QCoro::Task<> SyntheticCamera::initialize() {
    // Set before the first frame is painted, because previewSize() is empty until then and the
    // frame takes its size from it.
    _initialized = true;
    _since.start();
    _nextFrame();
    _frames.start();
    co_return;
}

void SyntheticCamera::_nextFrame() {
    // Painted at a fifth of the preview size: the views scale it to their frame anyway.
    const QSize full = previewSize();
    // Painted at a quarter of the preview's width and height: 1280x720 gives 320x180.
    QImage image = syntheticFrame(_since.elapsed(), full / 4);
    // Zoom cuts out the middle and scales it back up: at zoom 2, a 320x180 picture loses all but
    // the central 160x90, taken from (80, 45). Values up to 1.001 leave the picture whole.
    if (_zoom > 1.001) {
        const QSize cut(int(image.width() / _zoom), int(image.height() / _zoom));
        image = image.copy(QRect(QPoint((image.width() - cut.width()) / 2, (image.height() - cut.height()) / 2), cut))
                    .scaled(full / 4);
    }
    // The label is drawn after the zoom, so it is neither cropped nor enlarged.
    if (_description.lens == CameraLens::front) {
        QPainter p(&image);
        p.setPen(Qt::white);
        p.drawText(image.rect().adjusted(6, 4, -6, -4), Qt::AlignTop | Qt::AlignLeft, QStringLiteral("front"));
    }
    _frame = std::move(image);
    Q_EMIT frameChanged();
}

QCoro::Task<double> SyntheticCamera::minZoom() { co_return 1.0; }
QCoro::Task<double> SyntheticCamera::maxZoom() { co_return 4.0; }

QCoro::Task<> SyntheticCamera::setZoom(double level) {
    _zoom = level;
    co_return;
}

QCoro::Task<> SyntheticCamera::startRecording() {
    if (!_initialized) throw CameraError(QStringLiteral("NotInitialized"), QStringLiteral("camera not initialised"));
    // Checked at the start, so a missing ffmpeg shows up here and not after the user has finished
    // recording.
    if (!testClipWriterPresent())
        throw CameraError(QStringLiteral("NoEncoder"), QStringLiteral("the synthetic camera needs ffmpeg"));
    _clock.start();
    _recording = true;
    co_return;
}

QCoro::Task<> SyntheticCamera::pauseRecording() {
    _clock.pause();
    co_return;
}

QCoro::Task<> SyntheticCamera::resumeRecording() {
    _clock.resume();
    co_return;
}

QCoro::Task<QString> SyntheticCamera::stopRecording() {
    if (!_recording) throw CameraError(QStringLiteral("NotRecording"), QStringLiteral("not recording"));
    _recording = false;
    // Paused time is already left out, and the value is right whether the clock is running or
    // paused.
    const double seconds = double(_clock.elapsedMs()) / 1000.0;
    _clock.pause();
    const QString path = newPrivateMediaPath(QStringLiteral("tolvar_circle_"), QStringLiteral(".mp4"));
    if (path.isEmpty()) throw CameraError(QStringLiteral("RecordFailed"), QStringLiteral("no private folder"));
    const bool written = co_await writeTestClip(path, seconds, true);
    if (!written) {
        QFile::remove(path);
        throw CameraError(QStringLiteral("RecordFailed"), QStringLiteral("the test clip could not be written"));
    }
    co_return path;
}

QCoro::Task<QByteArray> SyntheticCamera::takePicture() {
    if (!_initialized) throw CameraError(QStringLiteral("NotInitialized"), QStringLiteral("camera not initialised"));
    // Paints a new picture at half the preview size, 640x360 for medium, rather than encoding the
    // smaller _frame.
    const QImage picture = syntheticFrame(_since.elapsed(), previewSize() / 2);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 90);
    co_return bytes;
}

// A recording under way is dropped: no clip is written, and a later stopRecording() throws
// NotRecording.
QCoro::Task<> SyntheticCamera::close() {
    _frames.stop();
    _initialized = false;
    _recording = false;
    co_return;
}

QCoro::Task<QList<CameraDescription>> SyntheticCameraSystem::cameras() {
    co_return QList<CameraDescription>{
        {QStringLiteral("synthetic-front"), QStringLiteral("Synthetic front camera"), CameraLens::front},
        {QStringLiteral("synthetic-back"), QStringLiteral("Synthetic back camera"), CameraLens::back}};
}

std::shared_ptr<Camera> SyntheticCameraSystem::open(const CameraDescription &camera, CameraPreset preset, bool audio) {
    return std::make_shared<SyntheticCamera>(camera, preset, audio);
}

}  // namespace platform

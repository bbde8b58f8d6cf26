/*
 * Records through a QMediaRecorder while a separate QAudioSource feeds the level meter, so levels
 * can run with or without a recording. Start and stop turn the recorder's signals into an awaited
 * result: connect, issue the command, wait for a limited time, disconnect, then judge the outcome.
 * The Qt objects are made when first needed, kept for later use, and owned by this object as their
 * parent.
 */
#include "platform/audio_recorder/qt_audio_recorder.h"

#include "platform/camera/media_wait.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioSource>
#include <QDebug>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include <chrono>
#include <cmath>

namespace platform {

namespace {
// The limit for both the start and the stop of the recorder; without it a device that never
// answers would leave the caller waiting for good.
constexpr std::chrono::milliseconds kMicDeviceWait{5000};
}

QtAudioRecorder::QtAudioRecorder() {
    connect(&_levelTimer, &QTimer::timeout, this, [this] { _readLevel(); });
}

QtAudioRecorder::~QtAudioRecorder() { release(); }

QCoro::Task<bool> QtAudioRecorder::hasPermission() { co_return true; }

QCoro::Task<> QtAudioRecorder::start(QString path, AudioRecordConfig config) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) throw AudioRecorderError("no microphone");
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    // Asked with MPEG-4 already set in the format, so the answer is about AAC in that container.
    // It comes before any object is made, so a refusal leaves nothing behind.
    if (!format.supportedAudioCodecs(QMediaFormat::Encode).contains(QMediaFormat::AudioCodec::AAC)) {
        qWarning().noquote() << "[AudioRecorder] no AAC encoder in MPEG-4; recording refused";
        throw AudioRecorderError("no AAC encoder");
    }
    if (!_session) {
        _session = new QMediaCaptureSession(this);
        _input = new QAudioInput(device, this);
        _session->setAudioInput(_input);
        _recorder = new QMediaRecorder(this);
        _session->setRecorder(_recorder);
    }
    _recorder->setMediaFormat(format);
    _recorder->setAudioBitRate(config.bitRate);
    _recorder->setAudioSampleRate(config.sampleRate);
    _recorder->setAudioChannelCount(config.channels);
    _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    // Both signals are connected before record() so that one emitted during that call is not
    // missed.
    SettleOnce settled;
    QString failure;
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, [s = settled.settler()](auto) { s(); });
    connect(_recorder, &QMediaRecorder::errorOccurred, this,
            [s = settled.settler(), &failure](QMediaRecorder::Error, const QString &text) {
                // The text must not be empty, because an empty failure means no error in the check
                // below.
                failure = text.isEmpty() ? QStringLiteral("recording failed") : text;
                s();
            });
    _recorder->record();
    co_await settled.wait(kMicDeviceWait);
    // The error handler holds a reference to the local failure, so it must be gone before this
    // coroutine ends.
    disconnect(_recorder, nullptr, this, nullptr);
    // The wait's own result is not needed: after a timeout the recorder is not in the recording
    // state, and that alone makes the start fail.
    if (!failure.isEmpty() || _recorder->recorderState() != QMediaRecorder::RecordingState)
        throw AudioRecorderError(failure.isEmpty() ? "the recorder did not start" : failure.toStdString());
}

QCoro::Task<> QtAudioRecorder::pause() {
    if (!_recorder || _recorder->recorderState() != QMediaRecorder::RecordingState)
        throw AudioRecorderError("not recording");
    _recorder->pause();
    co_return;
}

QCoro::Task<> QtAudioRecorder::resume() {
    if (!_recorder || _recorder->recorderState() != QMediaRecorder::PausedState) throw AudioRecorderError("not paused");
    _recorder->record();
    co_return;
}

// Accepts a running or a paused recording. Stopping is asynchronous, so the path is returned only
// once the recorder reports the stopped state.
QCoro::Task<QString> QtAudioRecorder::stop() {
    if (!_recorder || _recorder->recorderState() == QMediaRecorder::StoppedState)
        throw AudioRecorderError("not recording");
    SettleOnce settled;
    connect(_recorder, &QMediaRecorder::recorderStateChanged, this, [s = settled.settler()](auto state) {
        if (state == QMediaRecorder::StoppedState) s();
    });
    _recorder->stop();
    const bool stopped = co_await settled.wait(kMicDeviceWait);
    disconnect(_recorder, nullptr, this, nullptr);
    if (!stopped) throw AudioRecorderError("the recorder did not stop");
    // Asks the recorder for the location it really wrote to, which Qt may have adjusted from the
    // requested one.
    co_return _recorder->actualLocation().toLocalFile();
}

bool QtAudioRecorder::subscribeLevels(int intervalMs) {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return false;
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) format = device.preferredFormat();
    // _readLevel interprets the bytes as 16-bit integers, so a device whose preferred format is
    // another one, such as float, gets no levels.
    if (format.sampleFormat() != QAudioFormat::Int16) return false;
    if (!_meter) _meter = new QAudioSource(device, format, this);
    // The returned device belongs to the audio source and must not be deleted here; null means the
    // source could not start.
    _meterDevice = _meter->start();
    if (!_meterDevice) return false;
    _levelTimer.start(intervalMs);
    return true;
}

// Takes all that was captured since the last tick and reports its loudest sample. A peak of 16384
// gives 16384 / 32768 = 0.5, about -6 dB; -32768 gives 0 dB. Silence or an empty read gives minus
// infinity, since the logarithm of zero is not usable.
void QtAudioRecorder::_readLevel() {
    if (!_meterDevice) return;
    const QByteArray data = _meterDevice->readAll();
    const auto *samples = reinterpret_cast<const qint16 *>(data.constData());
    // Whole samples only: 5 bytes count as 2 samples.
    const qsizetype n = data.size() / qsizetype(sizeof(qint16));
    double peak = 0;
    // Converted to double before abs, as 32768 does not fit into a qint16.
    for (qsizetype i = 0; i < n; ++i) peak = std::max(peak, std::abs(double(samples[i])) / 32768.0);
    Q_EMIT level(peak > 0 ? 20.0 * std::log10(peak) : -INFINITY);
}

void QtAudioRecorder::unsubscribeLevels() {
    _levelTimer.stop();
    if (_meter) _meter->stop();
    _meterDevice = nullptr;
}

void QtAudioRecorder::release() {
    // The destructor relies on this too: the timer must stop before the meter's device goes away.
    // The recorder is told to stop, but its stopped state is not awaited.
    unsubscribeLevels();
    if (_recorder && _recorder->recorderState() != QMediaRecorder::StoppedState) _recorder->stop();
}

}  // namespace platform

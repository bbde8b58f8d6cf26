/*
 * Imitates a microphone without touching a device. Nothing is captured while recording: only the
 * time is kept, and stop has a clip of that length written to the path given to start. The levels
 * come from a timer of their own and run independently of the recording, so they continue through
 * a pause.
 */
#include "platform/audio_recorder/synthetic_audio_recorder.h"

#include <QFile>

#include <cmath>

namespace platform {

namespace {
constexpr double kToneLevelPi = 3.14159265358979323846;
constexpr double kLevelPeriodS = 2.4;
}  // namespace

SyntheticAudioRecorder::SyntheticAudioRecorder() {
    connect(&_levels, &QTimer::timeout, this, [this] {
        // Between -42 dB and -3 dB on a slow sine, with a little ripple so neighbouring bars differ.
        const double t = double(_since.elapsed()) / 1000.0;
        // Swings between 0 and 1 once every 2.4 s. At t = 0 it is 0.5 with no ripple, giving -42 +
        // 39 * 0.5 = -22.5 dB; at 0.6 s it peaks and the clamp holds the level at -3 dB.
        const double base = 0.5 + 0.5 * std::sin(2 * kToneLevelPi * t / kLevelPeriodS);
        const double ripple = 0.15 * std::sin(2 * kToneLevelPi * t * 3.7);
        Q_EMIT level(-42.0 + 39.0 * std::clamp(base + ripple, 0.0, 1.0));
    });
}

QCoro::Task<> SyntheticAudioRecorder::start(QString path, AudioRecordConfig) {
    if (_recording) throw AudioRecorderError("already recording");
    // Checked at the start, because otherwise the missing tool would only show at stop, after the
    // user has recorded.
    if (!testClipWriterPresent()) throw AudioRecorderError("the synthetic microphone needs ffmpeg");
    _path = std::move(path);
    _recording = true;
    _clock.start();
    _since.start();
    co_return;
}

QCoro::Task<> SyntheticAudioRecorder::pause() {
    if (!_recording) throw AudioRecorderError("not recording");
    _clock.pause();
    co_return;
}

QCoro::Task<> SyntheticAudioRecorder::resume() {
    if (!_recording) throw AudioRecorderError("not recording");
    _clock.resume();
    co_return;
}

QCoro::Task<QString> SyntheticAudioRecorder::stop() {
    if (!_recording) throw AudioRecorderError("not recording");
    // Cleared before the wait below, so a second stop during the writing is refused; it stays
    // cleared if the writing fails.
    _recording = false;
    const double seconds = double(_clock.elapsedMs()) / 1000.0;
    _clock.pause();
    // A local copy, since a new start during the writing may replace _path.
    const QString path = _path;
    const bool written = co_await writeTestClip(path, seconds, false);
    if (!written) throw AudioRecorderError("the test clip could not be written");
    co_return path;
}

bool SyntheticAudioRecorder::subscribeLevels(int intervalMs) {
    // Levels may be requested before any recording; start restarts this clock and with it the
    // sine.
    if (!_since.isValid()) _since.start();
    _levels.start(intervalMs);
    return true;
}

void SyntheticAudioRecorder::unsubscribeLevels() { _levels.stop(); }

void SyntheticAudioRecorder::release() {
    _levels.stop();
    // Drops the recording without writing a clip; a later stop throws "not recording".
    _recording = false;
}

}  // namespace platform

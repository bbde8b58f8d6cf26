/*
 * Plays back a script in place of a microphone. Script, call log and results live in a Shared
 * block that the test also holds, so they can be read after the recorder is gone. Each step logs
 * its call first and applies its scripted failure afterwards, so failed calls show up in the log
 * too.
 */
#include "platform/audio_recorder/fake_audio_recorder.h"

#include <QCoroSignal>
#include <QFile>

namespace platform {

FakeAudioRecorder::FakeAudioRecorder(std::shared_ptr<Shared> shared)
    : _shared(std::move(shared)) {
    _shared->live = this;
}

FakeAudioRecorder::~FakeAudioRecorder() {
    // A newer recorder on the same block may have taken the pointer over; only the one still
    // registered clears it.
    if (_shared->live == this) _shared->live = nullptr;
}

QCoro::Task<bool> FakeAudioRecorder::hasPermission() {
    _shared->calls.append(QStringLiteral("permission"));
    if (_shared->script.permissionThrows) throw AudioRecorderError("scripted");
    co_return _shared->script.permission;
}

QCoro::Task<> FakeAudioRecorder::start(QString path, AudioRecordConfig config) {
    // With the default configuration the entry reads "start 128000 44100 2".
    _shared->calls.append(
        QStringLiteral("start %1 %2 %3").arg(config.bitRate).arg(config.sampleRate).arg(config.channels));
    ++_shared->starts;
    // Only an emission during the wait counts: releaseStart called before start reaches this line
    // is not remembered.
    if (_shared->script.holdStart) co_await qCoro(this, &FakeAudioRecorder::startReleased);
    if (_shared->script.startFails) throw AudioRecorderError("scripted");
    // Set only on success, so a failed start leaves the earlier path in place.
    _shared->path = path;
}

QCoro::Task<> FakeAudioRecorder::pause() {
    _shared->calls.append(QStringLiteral("pause"));
    if (_shared->script.pauseFails) throw AudioRecorderError("scripted");
    co_return;
}

QCoro::Task<> FakeAudioRecorder::resume() {
    _shared->calls.append(QStringLiteral("resume"));
    if (_shared->script.resumeFails) throw AudioRecorderError("scripted");
    co_return;
}

QCoro::Task<QString> FakeAudioRecorder::stop() {
    _shared->calls.append(QStringLiteral("stop"));
    if (_shared->script.stopFails) throw AudioRecorderError("scripted");
    QFile file(_shared->path);
    // Puts a small file on disk for code that reads the result; if it cannot be opened, the path
    // is still returned.
    if (file.open(QIODevice::WriteOnly)) file.write("fake m4a");
    QString path = _shared->path;
    co_return path;
}

bool FakeAudioRecorder::subscribeLevels(int intervalMs) {
    _shared->calls.append(QStringLiteral("levels %1").arg(intervalMs));
    if (_shared->script.levelsFail) return false;
    // From here on emitLevel passes levels through; while this is false it drops them.
    _shared->subscribed = true;
    return true;
}

void FakeAudioRecorder::unsubscribeLevels() {
    _shared->calls.append(QStringLiteral("unsubscribe"));
    _shared->subscribed = false;
}

void FakeAudioRecorder::release() {
    _shared->calls.append(QStringLiteral("release"));
    _shared->subscribed = false;
}

}  // namespace platform

#pragma once
// The synthetic microphone: a level that follows a slow sine, and at stop a real AAC file of a
// tone for the recorded length (ffmpeg's test source).

#include "platform/audio_recorder/audio_recorder.h"
#include "platform/camera/synthetic_media.h"

#include <QElapsedTimer>
#include <QTimer>

namespace platform {

class SyntheticAudioRecorder : public AudioRecorder {
    Q_OBJECT
public:
    SyntheticAudioRecorder();
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> start(QString path, AudioRecordConfig config) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<QString> stop() override;
    bool subscribeLevels(int intervalMs) override;
    void unsubscribeLevels() override;
    void release() override;

private:
    QString _path;
    bool _recording = false;
    RecordingClock _clock;
    QElapsedTimer _since;
    QTimer _levels;
};

}  // namespace platform

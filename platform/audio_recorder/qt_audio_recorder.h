#pragma once
// The system's microphone through Qt Multimedia: QMediaRecorder with a QAudioInput writes the
// file; a parallel QAudioSource on the same device measures the level.

#include "platform/audio_recorder/audio_recorder.h"

#include <QByteArray>
#include <QTimer>

class QAudioInput;
class QAudioSource;
class QIODevice;
class QMediaCaptureSession;
class QMediaRecorder;

namespace platform {

class QtAudioRecorder : public AudioRecorder {
    Q_OBJECT
public:
    QtAudioRecorder();
    ~QtAudioRecorder() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path, AudioRecordConfig config) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<QString> stop() override;
    bool subscribeLevels(int intervalMs) override;
    void unsubscribeLevels() override;
    void release() override;

private:
    void _readLevel();

    QMediaCaptureSession *_session = nullptr;
    QMediaRecorder *_recorder = nullptr;
    QAudioInput *_input = nullptr;
    QAudioSource *_meter = nullptr;
    QIODevice *_meterDevice = nullptr;
    QTimer _levelTimer;
    double _peak = 0;
};

}  // namespace platform

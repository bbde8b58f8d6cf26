#pragma once
// A scripted audio recorder for tests: permission, failures of each step, a start held until
// released, and a log of what was called. Levels are pushed by the test with `emitLevel`.

#include "platform/audio_recorder/audio_recorder.h"

#include <QStringList>

namespace platform {

struct FakeAudioScript {
    bool permission = true;
    bool permissionThrows = false;
    bool startFails = false;
    bool holdStart = false;
    bool pauseFails = false;
    bool resumeFails = false;
    bool stopFails = false;
    bool levelsFail = false;
};

class FakeAudioRecorder : public AudioRecorder {
    Q_OBJECT
public:
    /// Shared with the test: the script it follows and what it saw.
    struct Shared {
        FakeAudioScript script;
        QStringList calls;
        QString path;
        bool subscribed = false;
        int starts = 0;
        FakeAudioRecorder *live = nullptr;
    };
    explicit FakeAudioRecorder(std::shared_ptr<Shared> shared);
    ~FakeAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path, AudioRecordConfig config) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<QString> stop() override;
    bool subscribeLevels(int intervalMs) override;
    void unsubscribeLevels() override;
    void release() override;

    void emitLevel(double decibels) {
        if (_shared->subscribed) Q_EMIT level(decibels);
    }
    void releaseStart() { Q_EMIT startReleased(); }

Q_SIGNALS:
    void startReleased();

private:
    std::shared_ptr<Shared> _shared;
};

}  // namespace platform

#pragma once
// The audio recorder: records the microphone into an AAC file and reports the input level in
// decibels at an interval. Permission: the desktop has no permission prompt here, so it is
// granted, and a device that cannot open fails `start`. Gain, echo and noise options of the
// configuration are accepted and ignored on this platform.
//
// `AudioRecorder::create()` makes the system's recorder (Qt Multimedia), the synthetic one in
// development builds with HADREL_SYNTHETIC_MEDIA=1, or what a test's factory makes.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

struct AudioRecordConfig {
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
    bool autoGain = false;
    bool echoCancel = false;
    bool noiseSuppress = false;
};

class AudioRecorderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioRecorder : public QObject {
    Q_OBJECT
public:
    ~AudioRecorder() override = default;

    virtual QCoro::Task<bool> hasPermission() = 0;
    /// Starts recording AAC-LC into `path` (MPEG-4 audio); throws `AudioRecorderError`.
    virtual QCoro::Task<> start(QString path, AudioRecordConfig config) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    /// Ends the recording: the written file's path; throws on failure.
    virtual QCoro::Task<QString> stop() = 0;
    /// Starts reporting `level` every `intervalMs`; false when it cannot.
    virtual bool subscribeLevels(int intervalMs) = 0;
    virtual void unsubscribeLevels() = 0;
    /// Lets go of the device without waiting.
    virtual void release() = 0;

    using Factory = std::function<std::unique_ptr<AudioRecorder>()>;
    static std::unique_ptr<AudioRecorder> create();
    /// Replaces what `create` makes; an empty factory brings the default back.
    static void setFactory(Factory factory);

Q_SIGNALS:
    /// The current input level in decibels (0 is full scale).
    void level(double decibels);
};

}  // namespace platform

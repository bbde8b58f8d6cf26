#pragma once
// The echo test of the calls section: five seconds recorded from the microphone into our private
// temporary folder, then played back at once. A small machine over the audio recorder and a
// media player, so that tests drive it with fakes and fire its timer by hand. UI thread only.

#include "platform/media_player/media_player.h"
#include "services/files_in_use.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {
class AudioRecorder;
}  // namespace platform

struct EchoTestEnv {
    /// The recorder, made once with the machine; AudioRecorder::create() when unset.
    std::function<std::unique_ptr<platform::AudioRecorder>()> makeRecorder{};
    /// Whether a call holds the audio devices; never when unset.
    std::function<bool()> gateHeld{};
    /// Starts the media engine (once per process) and makes an audio-only player; none when the
    /// engine cannot give one. The engine of the process when unset.
    std::function<platform::Player *()> makePlayer{};
    /// Our private temporary folder; AppFolders::privateTempDir() when unset.
    std::function<QString()> tempFolder{};
};

enum class EchoState { idle, starting, recording, playing };

class EchoTest : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecordMs = 5000;
    static constexpr int kDurationWaitMs = 2000;
    static constexpr int kAfterDurationMs = 300;
    static constexpr int kNoDurationMs = 6000;
    static constexpr auto kFileName = "tolvar_echo_test.m4a";

    explicit EchoTest(EchoTestEnv env = {}, QObject *parent = nullptr);
    /// Leaving: cancels the timer, disposes the recorder (ending a recording, which is never played)
    /// and the player if one exists.
    ~EchoTest() override;

    EchoState state() const { return _state; }
    /// "Запись…", "Воспроизведение…" or "Начать", translated now.
    QString rowValue() const;
    /// The recording path of the last test ("" before the first).
    const QString &recordingPath() const { return _path; }
    platform::Player *player() const { return _player; }

    /// The row's tap: starts a test from idle; every other tap is ignored until the test ends.
    QCoro::Task<> _echoTest();
    /// Run by the echo timer: stops the recording and plays it back.
    QCoro::Task<> _playBack();

    /// The pending wait (the recording's 5 s, the wait for a duration, the playback), for tests.
    const QTimer &timer() const { return _timer; }
    /// Ends the pending wait now, as its timer would (tests).
    void fireTimer();

Q_SIGNALS:
    void changed();

private:
    void _setState(EchoState state);
    void _wait(int ms, std::function<void()> then);
    void _awaitDuration();
    void _afterDuration(qint64 durationMs);
    void _finish();
    void _disposePlayer();

    EchoTestEnv _env;
    std::unique_ptr<platform::AudioRecorder> _recorder;
    QPointer<platform::Player> _player;
    QMetaObject::Connection _durationWatch;
    QString _path;
    FileInUse _held;  // the recording, while the test writes or plays it
    QTimer _timer;
    std::function<void()> _then;
    EchoState _state = EchoState::idle;
};

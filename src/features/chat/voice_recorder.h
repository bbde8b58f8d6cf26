#pragma once
// VoiceRecorderController: records one voice note at a time into a private temporary AAC file
// through the platform's audio recorder, counts the recorded time without paused stretches,
// keeps one input level per 70 ms report for the live waveform and reduces them to 34 bars at
// the end. Phases follow the hold gesture: `recording` while held, `locked` once hands-free,
// `idle` otherwise; only a locked recording pauses. LiveWaveformPainter draws the live levels.

#include "platform/audio_recorder/audio_recorder.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

enum class VoicePhase { idle, recording, locked };
/// "VoicePhase." and the value's name.
QString voicePhaseText(VoicePhase phase);

/// m:ss: whole minutes without leading zeros and two-digit seconds (0:07, 1:05, 12:00).
QString voiceDurLabel(qint64 seconds);

struct VoiceResult {
    std::optional<QString> path;
    QString label;
    QList<double> bars;  // 34 bars 0..1
};

/// A stopwatch over an injected millisecond clock; stopping keeps the time, starting continues.
class VoiceStopwatch {
public:
    using Clock = std::function<qint64()>;
    explicit VoiceStopwatch(Clock clock)
        : _clock(std::move(clock)) {}
    void start();
    void stop();
    void reset();
    qint64 elapsedMs() const;
    bool running() const { return _running; }

private:
    Clock _clock;
    qint64 _done = 0;
    qint64 _since = 0;
    bool _running = false;
};

class VoiceRecorderController : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    static constexpr int kTickMs = 200;
    static constexpr int kLevelMs = 70;
    static constexpr int kBars = 34;

    /// `recorder` defaults to the platform's; `clock` (monotonic milliseconds) to a steady clock.
    explicit VoiceRecorderController(std::unique_ptr<platform::AudioRecorder> recorder = nullptr, Clock clock = {},
                                     QObject *parent = nullptr);
    ~VoiceRecorderController() override;

    /// True when recording began. False while another start is still under way.
    QCoro::Task<bool> start();
    /// The kept recording, or none when discarded or nothing was recording. A discarded file is
    /// deleted.
    QCoro::Task<std::optional<VoiceResult>> stop(bool discard);
    void lock();
    QCoro::Task<> pause();
    QCoro::Task<> resume();
    void dispose();

    qint64 elapsed() const { return _elapsed.elapsedMs(); }
    QString durLabel() const { return voiceDurLabel(elapsed() / 1000); }
    double subFrac() const;

    VoicePhase phase() const { return _phase; }
    bool paused() const { return _paused; }
    bool starting() const { return _starting; }
    int seconds() const { return _seconds; }
    const QList<double> &levels() const { return _levels; }
    platform::AudioRecorder *recorder() const { return _recorder.get(); }
    /// The file being recorded (empty when none).
    QString currentPath() const { return _path; }

    /// How long a kept recording goes on after stop (ms); tests shorten it.
    int stopTailMs = 180;

    static QList<double> _downsample(const QList<double> &levels);
    void _onAmp(double decibels);
    /// One 200 ms tick (the timer runs it; tests call it by hand).
    void _tickNow();

Q_SIGNALS:
    void changed();

private:
    void _notify();
    void _startTick();
    void _subscribe();
    void _unsubscribe();
    void _teardown();

    std::unique_ptr<platform::AudioRecorder> _recorder;
    Clock _clock;
    QMetaObject::Connection _levelSubscription;
    QTimer *_tick = nullptr;
    int _seconds = 0;
    VoicePhase _phase = VoicePhase::idle;
    bool _paused = false;
    QList<double> _levels;
    VoiceStopwatch _elapsed;
    VoiceStopwatch _levelWatch;
    bool _starting = false;
    bool _stopping = false;
    bool _disposed = false;
    QString _path;
};

/// Draws the live levels of a recording: the newest from the right edge, sliding one pitch per
/// level report as `subFrac` runs 0..1, or all from the left while they fit.
struct LiveWaveformPainter {
    const QList<double> *levels = nullptr;
    double subFrac = 0;
    QColor color;

    void paint(QPainter &p, QSizeF size) const;

    struct Bar {
        QRectF rect;
        double opacity = 1;
    };
    /// The bars `paint` draws, newest first when they do not all fit.
    QList<Bar> bars(QSizeF size) const;
};

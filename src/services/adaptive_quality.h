#pragma once
// Adaptive rendering quality of one window: watches the time of every frame and, when frames
// stay slow, turns live glass blur off (low power), then animations and shadows (reduced
// effects). Each decision is remembered for 14 days. One per engine, a value of the window's
// ModuleScope (windowAdaptiveQuality); only the main window starts it, so a sub-window's reads
// false. UI thread only.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>

namespace platform {
class Engine;
class FrameTimingSource;
class PreferencesStore;
struct FrameTiming;
}  // namespace platform

namespace adaptive_keys {

inline constexpr auto kLowUntil = "adaptive_low_until";  // ms since 1970: blur stays off until then; default 0
inline constexpr auto kFxUntil = "adaptive_fx_until";    // ms since 1970: effects stay reduced until then; default 0

}  // namespace adaptive_keys

/// The slow-frame detector of one effect: frames count in windows of `windowFrames`; a window
/// is bad when at least `badWindowShare` of its frames took longer than `slowMs`; three bad
/// windows among the last four trip it. Frames before 10 s of the clock are ignored. Allocates
/// nothing per frame.
class QualityGovernor {
public:
    static constexpr double kWarmUpMs = 10'000;
    static constexpr int kKeepWindows = 4;
    static constexpr int kTripWindows = 3;

    explicit QualityGovernor(double slowMs = 1000.0 / 60.0, int windowFrames = 120, double badWindowShare = 0.2);

    /// True exactly when this frame tripped the governor. Runs on every frame: the count stays
    /// inline, and only the end of a window goes out of line.
    bool add(double elapsedMs, double frameMs) {
        if (_tripped || elapsedMs < kWarmUpMs) return false;
        ++_frames;
        if (frameMs > _slowMs) ++_slowFrames;
        if (_frames < _windowFrames) return false;
        return _closeWindow();
    }
    /// Clears the history, the counts and the trip.
    void reset();

    double slowMs() const { return _slowMs; }
    int windowFrames() const { return _windowFrames; }
    double badWindowShare() const { return _badWindowShare; }
    bool tripped() const { return _tripped; }
    int frames() const { return _frames; }
    int slowFrames() const { return _slowFrames; }
    /// The kept verdicts, oldest first (true = bad).
    QList<bool> history() const;

private:
    bool _closeWindow();

    double _slowMs;
    int _windowFrames;
    double _badWindowShare;
    int _frames = 0;
    int _slowFrames = 0;
    std::array<bool, kKeepWindows> _history{};
    int _historySize = 0;
    bool _tripped = false;
};

/// 1.25 × budget within 10 … 24 ms; 2 × budget within 16 … 32 ms.
double blurSlowMs(double budgetMs);
double effectsSlowMs(double budgetMs);

struct AdaptiveQualityEnv {
    platform::PreferencesStore *preferences{};  // PreferencesStore::instance()
    std::function<qint64()> nowMs{};            // wall clock in ms since 1970; the system's
    std::function<double()> elapsedMs{};        // the monotonic clock; unset: a stopwatch started by start
    int blurWindowFrames = 120;                 // tests shorten the windows
    int effectsWindowFrames = 600;
};

class AdaptiveQuality : public QObject {
    Q_OBJECT
public:
    explicit AdaptiveQuality(AdaptiveQualityEnv env = {}, QObject *parent = nullptr);

    /// Enables the service and, once: measures the display of the engine's view, starts the
    /// clock, listens to the engine's frame timings and restores remembered decisions.
    QCoro::Task<> start(QPointer<platform::Engine> engine);
    /// The same one-time work over a given source and refresh rate (tests, benchmarks).
    void startWith(platform::FrameTimingSource *source, double refreshRate);

    /// The user's switch. Resets both governors; off also turns blur and effects back on,
    /// clears `reducedNow` and forgets the remembered decisions.
    void setEnabled(bool on);
    bool enabled() const { return _enabled; }
    bool started() const { return _started; }

    /// The frame budget is 1000 / rate; a rate below 30, above 500 or not a number counts as 60.
    /// Both governors start afresh.
    void setRefreshRate(double rate);
    double budgetMs() const { return _budgetMs; }

    /// Live glass blur is off.
    bool lowPower() const { return _blur; }
    /// Animations and shadows are reduced.
    bool effectsReduced() const { return _fx; }
    /// The governor reduced the effects in this run (not a remembered decision).
    bool reducedNow() const { return _reducedNow; }
    /// `list`, or none while effects are reduced.
    template <class List>
    std::optional<List> shadows(std::optional<List> list) const {
        if (_fx) return std::nullopt;
        return list;
    }

    /// One frame at `elapsedMs` of the clock.
    void feed(double elapsedMs, double buildMs, double rasterMs) {
        if (!_enabled) return;
        if (!_blur && _blurGovernor.add(elapsedMs, rasterMs)) _degradeBlur();
        // Effects are weighed only once blur is off, from the frame that turned it off on.
        if (!_fx && _blur && _fxGovernor.add(elapsedMs, std::max(buildMs, rasterMs))) _degradeEffects();
    }
    void _onTimings(const QList<platform::FrameTiming> &timings);
    /// Reapplies decisions whose remembered time lies ahead (only while enabled).
    void restore();
    void _degradeBlur();
    void _degradeEffects();

    const QualityGovernor &blurGovernor() const { return _blurGovernor; }
    const QualityGovernor &effectsGovernor() const { return _fxGovernor; }

Q_SIGNALS:
    /// Blur or effects changed.
    void changed();

private:
    void _remember(const char *key);
    double _now() const;
    platform::PreferencesStore &_prefs() const;
    void _setBlur(bool on);
    void _setFx(bool on);

    AdaptiveQualityEnv _env;
    bool _enabled = false;
    bool _started = false;
    bool _blur = false;
    bool _fx = false;
    bool _reducedNow = false;
    double _budgetMs = 1000.0 / 60.0;
    QElapsedTimer _clock;
    QualityGovernor _blurGovernor;
    QualityGovernor _fxGovernor;
    QPointer<platform::FrameTimingSource> _source;
};

/*
 * Turns per-frame timings into two decisions, blur off and effects reduced, that hold until they
 * expire or the user switches the service off. Timings pass from _onTimings through feed into a
 * governor, and one that trips calls its _degrade method, which sets the flag and stores an expiry
 * time. The one-time set-up sizes both governors from the refresh rate before it listens for
 * frames, then restore reapplies stored decisions that still lie ahead.
 */
#include "services/adaptive_quality.h"

#include "platform/engine/engine.h"
#include "platform/engine/frame_timings.h"
#include "platform/preferences/preferences_store.h"
#include "util/log.h"

#include <QDateTime>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kRememberMs = 1'209'600'000;  // 14 days

}  // namespace

// ---- QualityGovernor ----------------------------------------------------------------------------

QualityGovernor::QualityGovernor(double slowMs, int windowFrames, double badWindowShare)
    : _slowMs(slowMs),
      _windowFrames(std::max(1, windowFrames)),
      _badWindowShare(badWindowShare) {}

bool QualityGovernor::_closeWindow() {
    // _frames is at least 1 here, since add counts the frame first and the window length is
    // clamped to 1 or more. With 120 frames and a share of 0.2, 24 slow frames make the window bad
    // and 23 do not.
    const bool bad = static_cast<double>(_slowFrames) / _frames >= _badWindowShare;
    _frames = 0;
    _slowFrames = 0;
    // A full history drops its oldest verdict, so the write below stays inside the array.
    if (_historySize == kKeepWindows) {
        std::move(_history.begin() + 1, _history.end(), _history.begin());
        --_historySize;
    }
    _history[_historySize++] = bad;
    // Bad windows need not be adjacent: bad, good, bad, bad trips. With 120-frame windows the
    // earliest trip is at counted frame 360.
    if (std::count(_history.begin(), _history.begin() + _historySize, true) < kTripWindows) return false;
    _tripped = true;
    return true;
}

// Old verdicts stay in the array but are out of reach, as readers stop at _historySize. The
// thresholds are kept.
void QualityGovernor::reset() {
    _frames = 0;
    _slowFrames = 0;
    _historySize = 0;
    _tripped = false;
}

QList<bool> QualityGovernor::history() const { return QList<bool>(_history.begin(), _history.begin() + _historySize); }

// At 60 Hz the budget of 16.7 ms gives 20.8 ms; at 144 Hz 8.7 ms is raised to 10.
double blurSlowMs(double budgetMs) { return std::clamp(1.25 * budgetMs, 10.0, 24.0); }
// At 60 Hz 33.3 ms is capped to 32; at 144 Hz 13.9 ms is raised to 16.
double effectsSlowMs(double budgetMs) { return std::clamp(2.0 * budgetMs, 16.0, 32.0); }

// ---- AdaptiveQuality ----------------------------------------------------------------------------

AdaptiveQuality::AdaptiveQuality(AdaptiveQualityEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)) {
    setRefreshRate(60);
}

// Without an engine the service is enabled but not marked started, so a later call can still do
// the set-up. An unknown screen passes 0, which setRefreshRate turns into 60.
QCoro::Task<> AdaptiveQuality::start(QPointer<platform::Engine> engine) {
    _enabled = true;
    if (_started || !engine) co_return;
    const QWidget *view = engine->view();
    const QScreen *screen = view ? view->screen() : nullptr;
    startWith(&engine->frameTimings(), screen ? screen->refreshRate() : 0.0);
}

void AdaptiveQuality::startWith(platform::FrameTimingSource *source, double refreshRate) {
    _enabled = true;
    if (_started) return;
    _started = true;
    // Must precede the connection, because it replaces both governors and would discard counted
    // frames.
    setRefreshRate(refreshRate);
    _clock.start();
    _source = source;
    if (source) connect(source, &platform::FrameTimingSource::timings, this, &AdaptiveQuality::_onTimings);
    restore();
}

// Switching on does not bring back remembered decisions; switching off has removed them.
void AdaptiveQuality::setEnabled(bool on) {
    _enabled = on;
    _blurGovernor.reset();
    _fxGovernor.reset();
    if (on) return;
    _reducedNow = false;
    _setBlur(false);
    _setFx(false);
    platform::PreferencesStore &prefs = _prefs();
    prefs.remove(QLatin1String(adaptive_keys::kLowUntil));
    prefs.remove(QLatin1String(adaptive_keys::kFxUntil));
}

void AdaptiveQuality::setRefreshRate(double rate) {
    if (!std::isfinite(rate) || rate < 30 || rate > 500) rate = 60;
    _budgetMs = 1000.0 / rate;
    _blurGovernor = QualityGovernor(blurSlowMs(_budgetMs), _env.blurWindowFrames, 0.2);
    _fxGovernor = QualityGovernor(effectsSlowMs(_budgetMs), _env.effectsWindowFrames, 0.03);
}

void AdaptiveQuality::restore() {
    if (!_enabled) return;
    const platform::PreferencesStore &prefs = _prefs();
    const qint64 now = _env.nowMs ? _env.nowMs() : QDateTime::currentMSecsSinceEpoch();
    // A missing key reads as 0, which never lies ahead of the clock.
    if (now < prefs.getInt(QLatin1String(adaptive_keys::kLowUntil)).value_or(0)) _setBlur(true);
    if (now < prefs.getInt(QLatin1String(adaptive_keys::kFxUntil)).value_or(0)) _setFx(true);
}

void AdaptiveQuality::_onTimings(const QList<platform::FrameTiming> &timings) {
    if (!_enabled) return;
    for (const platform::FrameTiming &t : timings) {
        const double build = static_cast<double>(t.buildFinishUs - t.buildStartUs) / 1000.0;
        const double raster = static_cast<double>(t.rasterFinishUs - t.rasterStartUs) / 1000.0;
        // The clock is read on delivery, not taken from the frame, so a batch counts as happening
        // now.
        feed(_now(), build, raster);
    }
}

void AdaptiveQuality::_degradeBlur() {
    _setBlur(true);
    qCInfo(lcPerf).noquote() << "[adaptive] glass blur off: raster time stayed above budget";
    _remember(adaptive_keys::kLowUntil);
}

void AdaptiveQuality::_degradeEffects() {
    _reducedNow = true;
    _setFx(true);
    qCInfo(lcPerf).noquote() << "[adaptive] animations and shadows reduced: frames stayed slow";
    _remember(adaptive_keys::kFxUntil);
}

void AdaptiveQuality::_remember(const char *key) {
    // Wall time, because the stopwatch starts anew with each run and could not date an expiry.
    const qint64 now = _env.nowMs ? _env.nowMs() : QDateTime::currentMSecsSinceEpoch();
    if (!_prefs().setInt(QLatin1String(key), now + kRememberMs))
        qCWarning(lcPerf) << "[adaptive] decision kept for this run only";
}

double AdaptiveQuality::_now() const {
    if (_env.elapsedMs) return _env.elapsedMs();
    return _clock.isValid() ? static_cast<double>(_clock.nsecsElapsed()) / 1e6 : 0.0;
}

platform::PreferencesStore &AdaptiveQuality::_prefs() const {
    return _env.preferences ? *_env.preferences : platform::PreferencesStore::instance();
}

void AdaptiveQuality::_setBlur(bool on) {
    if (_blur == on) return;
    // The flag changes before the signal, so a directly connected slot reads the new value.
    _blur = on;
    Q_EMIT changed();
}

void AdaptiveQuality::_setFx(bool on) {
    if (_fx == on) return;
    _fx = on;
    Q_EMIT changed();
}

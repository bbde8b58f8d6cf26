/*
 * Runs one recording at a time through a platform recorder and turns its level reports into bars,
 * live while recording and as a fixed number at the end. start() asks for permission, picks a
 * private file and then starts both stopwatches, the level subscription and the tick; stop() takes
 * label and bars first, tears those down and then waits for the recorder. The coroutines keep a
 * QPointer to the controller, because it may be destroyed during a co_await, and test it before
 * touching a member again.
 */
#include "features/chat/voice_recorder.h"

#include "platform/camera/camera.h"
#include "util/log.h"

#include <QCoroTimer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <chrono>
#include <cmath>

namespace {

// Input at or below this level counts as silence: _onAmp() maps -45 dB to 0 and 0 dB to 1.
constexpr double kFloorDb = -45;
// Distance between the left edges of neighbouring live bars; with bars 2.9 wide it leaves a gap of
// 2.1.
constexpr double kPitch = 5;
constexpr double kBarW = 2.9;
constexpr double kBarRadius = 2;
constexpr double kMinBarH = 2.6;
constexpr double kFadeW = 40;
// Height of all the final bars when no level ever arrived.
constexpr double kEmptyBar = 0.18;
constexpr double kLowestBar = 0.12;

// A steady clock does not jump when the system time is set, so recorded durations stay right.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void removeFile(const QString &path) {
    if (!path.isEmpty()) QFile::remove(path);
}

}  // namespace

QString voicePhaseText(VoicePhase phase) {
    switch (phase) {
    case VoicePhase::idle: return QStringLiteral("VoicePhase.idle");
    case VoicePhase::recording: return QStringLiteral("VoicePhase.recording");
    case VoicePhase::locked: return QStringLiteral("VoicePhase.locked");
    }
    return {};
}

// Minutes are not folded into hours: 65 gives 1:05, 3600 gives 60:00, and a negative count gives
// 0:00.
QString voiceDurLabel(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- stopwatch -------------------------------------------------------------------------------------

void VoiceStopwatch::start() {
    // A second start would move _since and lose the stretch already running.
    if (_running) return;
    _since = _clock();
    _running = true;
}

void VoiceStopwatch::stop() {
    if (!_running) return;
    _done += _clock() - _since;
    _running = false;
}

// Leaves _running as it is: a running watch goes on from zero, a stopped one stays at zero.
void VoiceStopwatch::reset() {
    _done = 0;
    _since = _clock();
}

qint64 VoiceStopwatch::elapsedMs() const { return _done + (_running ? _clock() - _since : 0); }

// ---- controller ------------------------------------------------------------------------------------

VoiceRecorderController::VoiceRecorderController(std::unique_ptr<platform::AudioRecorder> recorder, Clock clock,
                                                 QObject *parent)
    : QObject(parent),
      _recorder(recorder ? std::move(recorder) : platform::AudioRecorder::create()),
      _clock(clock ? std::move(clock) : Clock(&steadyMs)),
      _elapsed(_clock),
      _levelWatch(_clock) {}

VoiceRecorderController::~VoiceRecorderController() { dispose(); }

void VoiceRecorderController::_notify() {
    if (!_disposed) Q_EMIT changed();
}

// Part of the level interval gone since the last report: 35 ms of 70 give 0.5. It stays at 1 when
// the next report is late.
double VoiceRecorderController::subFrac() const {
    return std::clamp(double(_levelWatch.elapsedMs()) / double(kLevelMs), 0.0, 1.0);
}

QCoro::Task<bool> VoiceRecorderController::start() {
    // A start still waiting for the recorder counts as busy: a second hold must not begin
    // another recording on the same recorder.
    if (_phase != VoicePhase::idle || _starting || _stopping || _disposed) co_return false;
    _starting = true;
    QPointer<VoiceRecorderController> self(this);
    bool granted = false;
    try {
        granted = co_await _recorder->hasPermission();
    } catch (const std::exception &) {
        granted = false;
    }
    if (!self) co_return false;
    if (!granted || _disposed) {
        _starting = false;
        co_return false;
    }
    const QString path = platform::newPrivateMediaPath(QStringLiteral("tolvar_voice_"), QStringLiteral(".m4a"));
    if (path.isEmpty()) {
        qCWarning(lcMedia).noquote() << "[VoiceRecorder] no private temporary folder; recording refused";
        _starting = false;
        co_return false;
    }
    bool started = true;
    try {
        co_await _recorder->start(path, platform::AudioRecordConfig{});
    } catch (const std::exception &error) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("[VoiceRecorder] start failed: %1").arg(QString::fromUtf8(error.what()));
        started = false;
    }
    // The path lives in the coroutine's frame, so the file can still be deleted after the
    // controller is gone.
    if (!self) {
        removeFile(path);
        co_return false;
    }
    _starting = false;
    // A dispose() during the wait saw the idle phase and left the file alone, so it is removed
    // here.
    if (!started || _disposed) {
        removeFile(path);
        co_return false;
    }
    _path = path;
    _levels.clear();
    _elapsed = VoiceStopwatch(_clock);
    _levelWatch = VoiceStopwatch(_clock);
    _elapsed.start();
    _levelWatch.start();
    _phase = VoicePhase::recording;
    _subscribe();
    _seconds = 0;
    _startTick();
    _notify();
    co_return true;
}

// Drops an existing subscription first, so that no level is delivered twice.
void VoiceRecorderController::_subscribe() {
    _unsubscribe();
    if (!_recorder->subscribeLevels(kLevelMs)) return;  // goes on without a waveform
    _levelSubscription =
        connect(_recorder.get(), &platform::AudioRecorder::level, this, [this](double decibels) { _onAmp(decibels); });
}

// The connection doubles as the mark of being subscribed; without one the recorder is not told to
// unsubscribe.
void VoiceRecorderController::_unsubscribe() {
    if (!_levelSubscription) return;
    disconnect(_levelSubscription);
    _levelSubscription = {};
    _recorder->unsubscribeLevels();
}

void VoiceRecorderController::_startTick() {
    if (_tick) {
        _tick->stop();
        delete _tick;
    }
    _tick = new QTimer(this);
    _tick->setInterval(kTickMs);
    connect(_tick, &QTimer::timeout, this, [this] { _tickNow(); });
    _tick->start();
}

// Five ticks fall into a second, but listeners hear of it once, when the whole second changes.
void VoiceRecorderController::_tickNow() {
    const int whole = int(_elapsed.elapsedMs() / 1000);
    if (whole == _seconds) return;
    _seconds = whole;
    _notify();
}

// Stores a report as 0..1, so -22.5 dB becomes 0.5, and restarts the watch behind subFrac().
void VoiceRecorderController::_onAmp(double decibels) {
    // NaN would pass through the clamp and end up in a bar's height.
    if (!std::isfinite(decibels)) decibels = kFloorDb;
    _levels.append(std::clamp((decibels - kFloorDb) / -kFloorDb, 0.0, 1.0));
    _levelWatch.reset();
    _levelWatch.start();
    _notify();
}

void VoiceRecorderController::lock() {
    if (_phase != VoicePhase::recording) return;
    _phase = VoicePhase::locked;
    _notify();
}

// The recorder pauses first and the own state follows, so a failed pause leaves the recording
// running as before.
QCoro::Task<> VoiceRecorderController::pause() {
    if (_phase != VoicePhase::locked || _paused) co_return;
    QPointer<VoiceRecorderController> self(this);
    try {
        co_await _recorder->pause();
    } catch (const std::exception &) {
        co_return;
    }
    // The phase may have changed during the wait, for example through a stop() that has finished.
    if (!self || _phase != VoicePhase::locked) co_return;
    _elapsed.stop();
    _levelWatch.stop();
    if (_tick) _tick->stop();
    _unsubscribe();
    _paused = true;
    _notify();
}

// The recorded time continues from its old value, while the level watch starts again at zero.
QCoro::Task<> VoiceRecorderController::resume() {
    if (_phase != VoicePhase::locked || !_paused) co_return;
    QPointer<VoiceRecorderController> self(this);
    try {
        co_await _recorder->resume();
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || _phase != VoicePhase::locked) co_return;
    _elapsed.start();
    _levelWatch.reset();
    _levelWatch.start();
    _subscribe();
    _startTick();
    _paused = false;
    _notify();
}

// Ends the measuring but leaves _phase, _path and _levels to the caller.
void VoiceRecorderController::_teardown() {
    if (_tick) _tick->stop();
    _unsubscribe();
    _elapsed.stop();
    _levelWatch.stop();
}

QCoro::Task<std::optional<VoiceResult>> VoiceRecorderController::stop(bool discard) {
    if (_phase == VoicePhase::idle || _stopping) co_return std::nullopt;
    _stopping = true;
    // Read before the tail below, so the tail is not counted; even the shortest note is labelled
    // 0:01.
    const QString label = voiceDurLabel(std::max<qint64>(1, _elapsed.elapsedMs() / 1000));
    const QList<double> bars = _downsample(_levels);
    _teardown();
    QPointer<VoiceRecorderController> self(this);
    // A kept note goes on recording for stopTailMs. The phase is not idle yet, and _stopping turns
    // away a second stop().
    if (!discard) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(stopTailMs));
        if (!self) co_return std::nullopt;
    }
    std::optional<QString> path;
    try {
        QString written = co_await _recorder->stop();
        if (!written.isEmpty()) path = written;
    } catch (const std::exception &error) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("[VoiceRecorder] stop failed: %1").arg(QString::fromUtf8(error.what()));
    }
    if (!self) co_return std::nullopt;
    // Copied and cleared before _notify(), since a listener may start the next recording. After
    // the signal the code reads locals alone.
    const QString started = _path;
    _path.clear();
    _phase = VoicePhase::idle;
    _paused = false;
    _stopping = false;
    _notify();
    if (discard || !path) {
        // Nothing keeps a discarded note or the remains of a failed stop.
        removeFile(started);
        // The recorder may name another file than the one asked for, and then both must go.
        if (path && *path != started) removeFile(*path);
        if (discard) co_return std::nullopt;
    }
    // A failed stop still returns label and bars, with an empty path.
    co_return VoiceResult{path, label, bars};
}

void VoiceRecorderController::dispose() {
    if (_disposed) return;
    _teardown();
    _disposed = true;
    if (_recorder) _recorder->release();
    // A recording cut off by disposal is not kept.
    if (_phase != VoicePhase::idle) removeFile(_path);
}

// Each bar is the loudest level of its share. With 100 levels bar 0 covers levels 0 to 2 and bar 1
// covers 2 to 5; with 10 levels bars 0 to 2 all repeat level 0.
QList<double> VoiceRecorderController::_downsample(const QList<double> &levels) {
    const qsizetype n = levels.size();
    QList<double> bars;
    bars.reserve(kBars);
    if (n == 0) {
        for (int i = 0; i < kBars; ++i) bars.append(kEmptyBar);
        return bars;
    }
    for (int i = 0; i < kBars; ++i) {
        const qsizetype start = qsizetype(std::floor(double(i) * double(n) / kBars));
        qsizetype end = qsizetype(std::ceil(double(i + 1) * double(n) / kBars));
        // Gives each bar at least one level and keeps the range inside the list.
        end = std::min(std::max(end, start + 1), n);
        double peak = 0;
        for (qsizetype k = start; k < end; ++k) peak = std::max(peak, levels[k]);
        bars.append(std::max(peak, kLowestBar));
    }
    return bars;
}

// ---- live waveform ---------------------------------------------------------------------------------

namespace {

// Hands each bar's rectangle and opacity to fn, so paint() and bars() share one geometry.
template <typename Fn>
void forEachLiveBar(const QList<double> &levels, double subFrac, QSizeF size, Fn &&fn) {
    const qsizetype n = levels.size();
    if (n == 0) return;
    const double w = size.width();
    const double h = size.height();
    const double full = h - 4;
    const qsizetype slots = qsizetype(std::floor(w / kPitch));
    if (n > slots) {
        for (qsizetype i = 0; i <= slots + 1 && i < n; ++i) {
            // In a width of 100 the newest bar slides from 98 to 93. With the next report it
            // becomes index 1 at subFrac 0, again 93, so nothing jumps.
            const double x = w - 2 - (double(i) + subFrac) * kPitch;
            if (x < -kPitch) break;
            // Bars shrink and fade over the left 40 units: at x 20 a bar has half its height and
            // opacity 0.65.
            const double f = std::clamp(x / kFadeW, 0.0, 1.0);
            const double bh = std::max(kMinBarH, levels[n - 1 - i] * full * f);
            fn(QRectF(x, (h - bh) / 2, kBarW, bh), 0.3 + 0.7 * f);
        }
        return;
    }
    for (qsizetype i = 0; i < n; ++i) {
        double level = levels[i] * full;
        // The newest bar grows from 30 percent to its full height until the next report.
        if (i == n - 1) level *= 0.3 + 0.7 * subFrac;
        const double bh = std::max(kMinBarH, level);
        fn(QRectF(2 + kPitch * double(i), (h - bh) / 2, kBarW, bh), 1.0);
    }
}

}  // namespace

void LiveWaveformPainter::paint(QPainter &p, QSizeF size) const {
    if (!levels) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    forEachLiveBar(*levels, subFrac, size, [&](const QRectF &rect, double opacity) {
        QColor c = color;
        // Scales the colour's own alpha, so a translucent colour stays translucent.
        c.setAlphaF(float(c.alphaF() * opacity));
        p.setBrush(c);
        p.drawRoundedRect(rect, kBarRadius, kBarRadius);
    });
    p.restore();
}

QList<LiveWaveformPainter::Bar> LiveWaveformPainter::bars(QSizeF size) const {
    QList<Bar> out;
    if (!levels) return out;
    forEachLiveBar(*levels, subFrac, size, [&](const QRectF &rect, double opacity) { out.append({rect, opacity}); });
    return out;
}

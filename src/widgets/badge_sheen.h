#pragma once
// BadgeSheen: an award badge image that shines now and then: a 1.7 s run (halo, a slight beat, a
// diagonal shine and a corner spark) first 0..2.2 s after it appears, then every 9.2..11.7 s, on
// a phase of its own so that badges shown together do not shine in step. It stays idle between
// runs, while hidden, and entirely while motion is reduced.

#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

/// The one-shot timers of the sheen schedule; injected by tests.
class SheenClock {
public:
    virtual ~SheenClock() = default;
    /// Calls `fire` once after `ms` unless cancelled; returns a handle.
    virtual int schedule(int ms, std::function<void()> fire) = 0;
    virtual void cancel(int handle) = 0;
};

/// One frame of a shine at progress `t` (0..1) over the badge image in `square`.
void paintBadgeBeat(QPainter &painter, const QRectF &square, double t, const QColor &color, const QImage &badge);
/// The four-pointed star of the corner spark in a `box`, filled white with a `color` dot.
void paintSparkle(QPainter &painter, const QRectF &box, const QColor &color);

struct BadgeSheenArgs {
    QString asset = {};
    double size = 16;
    QColor glow = {};
    std::optional<int> phase = std::nullopt;  // 0..9999; default from the object's identity
    SheenClock *clock = nullptr;              // not owned; none: Qt timers
};

class BadgeSheen : public QWidget {
public:
    static constexpr int kRunMs = 1700;
    static constexpr int kFirstWindowMs = 2200;
    static constexpr int kPauseWindowMs = 2500;
    static constexpr int kPauseBaseMs = 7500;

    explicit BadgeSheen(BadgeSheenArgs args, QWidget *parent = nullptr);
    ~BadgeSheen() override;

    /// The window's reduced-motion state (the user's setting or reduced effects). Turning it on
    /// stops a shine after the current frame; turning it off schedules the next within 2.2 s.
    void setMotionReduced(bool reduced);

    int phase() const { return _phase; }
    bool timerPending() const { return _timer.has_value(); }
    bool isRunning() const { return _ctrl.state() == QAbstractAnimation::Running; }
    double progress() const { return _ctrl.currentValue().toDouble(); }
    quint64 generation() const { return _generation; }
    QVariantAnimation &controller() { return _ctrl; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend struct BadgeSheenTestAccess;

    bool _paused() const;
    void _sync();
    void _play();
    void _stop();
    void _onRunFinished(quint64 generation);
    void _startTimer(int ms);

    BadgeSheenArgs _args;
    QImage _image;
    int _phase;
    std::unique_ptr<SheenClock> _ownClock;
    SheenClock *_clock;
    std::optional<int> _timer;
    quint64 _generation = 0;
    quint64 _runGeneration = 0;
    bool _reduced = false;
    QVariantAnimation _ctrl;
};

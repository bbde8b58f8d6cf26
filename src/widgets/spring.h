#pragma once
// Spring: a damped spring (mass 1 and the shared stiffness and damping of motion_metrics.h) that
// runs from any position and velocity towards a target on a QVariantAnimation. The phone sheets
// and the tab bar's lens ride on it; a new run starts from where the last one is, keeping its
// velocity when asked to.

#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace spring {

/// Position and velocity (units per second) of a spring released at `from` with velocity `v0`
/// towards `to`, `seconds` later.
struct State {
    double position = 0;
    double velocity = 0;
};
State at(double from, double to, double v0, double seconds);
/// How long, in milliseconds, until the spring stays within a thousandth of the distance and
/// moves slower than a thousandth of it per second.
int settleMs(double from, double to, double v0);

}  // namespace spring

class Spring : public QObject {
public:
    explicit Spring(double value = 0, QObject *parent = nullptr);

    /// Runs from the current value towards `target`, starting at `velocity` (units per second).
    void animateTo(double target, double velocity);
    /// Jumps to `value` and stops.
    void setValue(double value);
    void stop();

    double value() const { return _value; }
    /// The velocity now (0 at rest).
    double velocity() const { return _velocity; }
    double target() const { return _to; }
    bool isRunning() const { return _anim.state() == QAbstractAnimation::Running; }

    /// Runs on every new value.
    std::function<void(double value)> onValue;
    /// Runs when a run reaches its target (not when it is stopped or replaced).
    std::function<void()> onSettled;

    /// Moves the running spring to `ms` after its start (tests step it without waiting).
    void stepTo(int ms);

private:
    void _apply(double ms);

    QVariantAnimation _anim;
    double _value;
    double _velocity = 0;
    double _from = 0;
    double _to = 0;
    double _v0 = 0;
};

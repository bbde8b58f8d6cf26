/*
 * Computes a damped spring in closed form and plays it on an animation used purely as a clock.
 * animateTo asks settleMs for the run's length, then each tick evaluates spring::at from the
 * stored start, target and initial velocity. Because no tick builds on the one before, dropped
 * frames cause no drift.
 */
#include "widgets/spring.h"

#include "widgets/motion_metrics.h"

#include <algorithm>
#include <cmath>

namespace spring {

State at(double from, double to, double v0, double t) {
    const double m = motion::kSpringMass, k = motion::kSpringStiffness, c = motion::kSpringDamping;
    const double w0 = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    // The motion is solved as an offset from the target, which decays to zero.
    const double a = from - to;
    if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        // Chosen so that the velocity at t = 0 comes out as v0.
        const double b = (v0 + zeta * w0 * a) / wd;
        const double decay = std::exp(-zeta * w0 * t);
        const double cs = std::cos(wd * t), sn = std::sin(wd * t);
        const double x = decay * (a * cs + b * sn);
        const double v = decay * (-zeta * w0 * (a * cs + b * sn) + wd * (-a * sn + b * cs));
        return {to + x, v};
    }
    // Critically damped (the shared constants are under-damped; kept for other constants).
    const double b = v0 + w0 * a;
    const double decay = std::exp(-w0 * t);
    return {to + (a + b * t) * decay, (b - w0 * (a + b * t)) * decay};
}

int settleMs(double from, double to, double v0) {
    // Tolerances grow with the distance: a run from 0 to 300 at rest settles within 0.3 and below
    // 3 units per second. The v0 term covers a push with no distance, and the floor keeps the
    // tolerance above zero.
    const double scale = std::max({std::abs(from - to), std::abs(v0) / 10, 1e-6});
    for (int ms = 0; ms <= 5000; ms += 4) {
        // Settled once it stays settled for the next 100 ms.
        bool settled = true;
        // One sample is not enough, as an oscillating spring may pass the target or pause at a
        // turning point.
        for (int probe = ms; probe <= ms + 100 && settled; probe += 20) {
            const State s = at(from, to, v0, probe / 1000.0);
            settled = std::abs(s.position - to) < 1e-3 * scale && std::abs(s.velocity) < 1e-2 * scale;
        }
        if (settled) return std::max(ms, 1);
    }
    return 5000;
}

}  // namespace spring

Spring::Spring(double value, QObject *parent)
    : QObject(parent),
      _value(value),
      _to(value) {
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    // The animated 0 to 1 value is ignored; only the elapsed time matters.
    connect(&_anim, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &) { _apply(double(_anim.currentTime())); });
    connect(&_anim, &QVariantAnimation::finished, this, [this] {
        // Settling is approximate, so the run ends by snapping exactly onto the target before the
        // callbacks run.
        _value = _to;
        _velocity = 0;
        if (onValue) onValue(_value);
        if (onSettled) onSettled();
    });
}

void Spring::animateTo(double target, double velocity) {
    _anim.stop();
    _from = _value;
    _to = target;
    _v0 = velocity;
    _velocity = velocity;
    // With nothing to move, onSettled runs inside this call and onValue does not.
    if (_from == _to && velocity == 0) {
        if (onSettled) onSettled();
        return;
    }
    _anim.setDuration(spring::settleMs(_from, _to, _v0));
    _anim.start();
}

void Spring::setValue(double value) {
    _anim.stop();
    _value = value;
    _to = value;
    _velocity = 0;
    if (onValue) onValue(_value);
}

// The value stays where it was and target() still returns the abandoned target. Read velocity()
// first to carry it into another run.
void Spring::stop() {
    _anim.stop();
    _velocity = 0;
}

void Spring::stepTo(int ms) {
    if (!isRunning()) return;
    if (ms >= _anim.duration()) {
        // Reaching the full duration ends the animation, so the finished handler runs as in a
        // normal run.
        _anim.setCurrentTime(_anim.duration());
        return;
    }
    _anim.setCurrentTime(ms);
}

void Spring::_apply(double ms) {
    const spring::State s = spring::at(_from, _to, _v0, ms / 1000.0);
    _value = s.position;
    _velocity = s.velocity;
    if (onValue) onValue(_value);
}

#pragma once
// Reading and turning a value animation that a view repaints from.

#include <QVariantAnimation>

/// The value an animation shows now: its current value while it runs, else the value it ends on
/// (also before it ever ran).
inline double shownValue(const QVariantAnimation &animation) {
    return animation.state() == QAbstractAnimation::Running ? animation.currentValue().toDouble()
                                                            : animation.endValue().toDouble();
}

/// Sends an animation from the value it shows now towards `target`, or puts it there at once when
/// `jump` (reduced motion, a hidden view: at rest nothing ticks). Does nothing when `target` is
/// already its end. True when the value jumped, so the caller repaints; a started animation
/// repaints through its own value changes.
inline bool retargetAnimation(QVariantAnimation &animation, double target, bool jump) {
    if (target == animation.endValue().toDouble()) return false;
    const double from = shownValue(animation);
    animation.stop();
    animation.setStartValue(from);
    animation.setEndValue(target);
    if (jump) return true;
    animation.start();
    return false;
}

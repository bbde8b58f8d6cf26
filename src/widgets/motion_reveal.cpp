/*
 * Runs a child widget's delayed entrance: a single-shot timer waits, then a 0 to 1 animation
 * slides the child into place and fades it in. Value changes go to _apply, which derives position
 * and opacity from the current progress, and _finish drops the fade effect and lets the child fill
 * the wrapper. When created without animation, the timer never starts and progress reads 1
 * throughout.
 */
#include "widgets/motion_reveal.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>

#include <algorithm>

// With 40 ms steps, index 3 waits 120 ms, index 20 waits 480 and a negative index 0.
int MotionReveal::startDelayMs(int index, int stepMs) { return std::clamp(index, 0, motion::kRevealMaxIndex) * stepMs; }

MotionReveal::MotionReveal(QWidget *child, MotionRevealArgs args, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _args(args),
      _animates(args.animated) {
    if (_child) {
        // Reparenting hides a widget, so the child has to be shown again.
        _child->setParent(this);
        _child->show();
        setSizePolicy(_child->sizePolicy());
    }
    _ctrl.setDuration(motion::kRevealMs);
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, [this] { _apply(); });
    connect(&_ctrl, &QVariantAnimation::finished, this, [this] { _finish(); });
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _start(); });
    if (_animates) {
        _ctrl.setCurrentTime(0);
        _effect = new QGraphicsOpacityEffect(this);
        _effect->setOpacity(0);
        if (_child) _child->setGraphicsEffect(_effect);
        _timer.start(startDelayMs(_args.index, _args.stepMs));
    } else {
        _ctrl.setCurrentTime(motion::kRevealMs);
    }
}

void MotionReveal::setAnimated(bool animated) {
    _args.animated = animated;
    if (animated || progress() >= 1.0) return;
    _timer.stop();
    // Neither stop() nor setting the time of a stopped animation emits finished, so _finish is
    // called by hand below.
    _ctrl.stop();
    _ctrl.setCurrentTime(motion::kRevealMs);
    _finish();
}

double MotionReveal::progress() const {
    if (!_animates) return 1.0;
    return _ctrl.currentValue().toDouble();
}

QPointF MotionReveal::offset() const {
    if (!_animates) return {};
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress());
    return {_args.dx * (1 - t), _args.dy * (1 - t)};
}

// The controller runs linearly and the curve is applied here: progress 0.5 eases to 0.875, and
// 1.35 times that is clamped to 1.
double MotionReveal::opacity() const {
    if (!_animates) return 1.0;
    const double t = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress());
    return std::clamp(motion::kRevealOpacityGain * t, 0.0, 1.0);
}

QSize MotionReveal::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }
QSize MotionReveal::minimumSizeHint() const { return _child ? _child->minimumSizeHint() : QSize(); }
bool MotionReveal::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int MotionReveal::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : -1; }

void MotionReveal::_start() {
    _started = true;
    Q_EMIT started();
    _ctrl.start();
}

void MotionReveal::_apply() {
    if (!_child) return;
    const QPointF o = offset();
    _child->setGeometry(QRect(QPoint(int(std::lround(o.x())), int(std::lround(o.y()))), size()));
    if (_effect) _effect->setOpacity(opacity());
}

void MotionReveal::_finish() {
    // At rest the child is drawn directly again: the effect costs an offscreen pass per paint.
    if (_child && _effect) _child->setGraphicsEffect(nullptr);  // deletes the effect
    // A later resize still runs _apply, which would otherwise touch the deleted effect.
    _effect = nullptr;
    if (_child) _child->setGeometry(rect());
}

void MotionReveal::resizeEvent(QResizeEvent *) { _apply(); }

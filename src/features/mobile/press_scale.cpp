#include "features/mobile/press_scale.h"

#include "features/mobile/mobile_metrics.h"

#include <QMouseEvent>

PressScale::PressScale(QWidget *child, std::function<void()> onTap, double pressedScale, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _onTap(std::move(onTap)),
      _pressedScale(pressedScale) {
    _child->setParent(this);
    // The wrapper takes the presses; the child only draws.
    _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _anim.setDuration(mobilem::kPressScaleMs);
    _anim.setStartValue(1.0);
    _anim.setEndValue(1.0);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { _place(); });
}

void PressScale::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

double PressScale::scale() const {
    if (_anim.state() == QAbstractAnimation::Running) return _anim.currentValue().toDouble();
    return targetScale();
}

QSize PressScale::sizeHint() const { return _child->sizeHint(); }

void PressScale::resizeEvent(QResizeEvent *) { _place(); }

void PressScale::_set(bool pressed) {
    if (pressed == _pressed) return;
    const double from = scale();
    _pressed = pressed;
    _anim.stop();
    _anim.setStartValue(from);
    _anim.setEndValue(targetScale());
    _anim.start();
    _place();
}

// A widget cannot be painted scaled without an effect; shrinking its geometry around the centre
// gives the same look for the flat fills these targets are.
void PressScale::_place() {
    const double s = scale();
    const QSizeF size = QSizeF(this->size()) * s;
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    _child->setGeometry(QRectF(origin, size).toRect());
}

void PressScale::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _set(true);
}

void PressScale::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return;
    _set(false);
    if (rect().contains(event->position().toPoint()) && _onTap) {
        const auto action = _onTap;  // the action may replace or delete this wrapper
        action();
    }
}

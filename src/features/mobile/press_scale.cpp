#include "features/mobile/press_scale.h"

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
}

void PressScale::setOnTap(std::function<void()> onTap) {
    _onTap = std::move(onTap);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!_onTap && _pressed) {
        _pressed = false;
        _place();
    }
}

QSize PressScale::sizeHint() const { return _child->sizeHint(); }

void PressScale::resizeEvent(QResizeEvent *) { _place(); }

// A widget cannot be painted scaled without an effect; shrinking its geometry around the centre
// gives the same look for the flat fills these targets are.
void PressScale::_place() {
    const double s = scale();
    const QSizeF size = QSizeF(this->size()) * s;
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    _child->setGeometry(QRectF(origin, size).toRect());
}

void PressScale::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_onTap) return;
    _pressed = true;
    _place();
}

void PressScale::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressed) return;
    _pressed = false;
    _place();
    if (rect().contains(event->position().toPoint()) && _onTap) {
        const auto action = _onTap;  // the action may replace or delete this wrapper
        action();
    }
}

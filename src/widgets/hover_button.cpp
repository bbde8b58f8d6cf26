/*
 * Wraps one child in a clickable box. The child is made transparent to the mouse, so hover, press
 * and release reach the box itself, which tracks them in two flags: painting reads the hovered
 * one, and the release handler reads the pressed one to decide on a tap. The constructor hands its
 * arguments to setArgs, so sizes, child geometry and repaint are brought up to date by the same
 * path at the start and later.
 */
#include "widgets/hover_button.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

HoverButton::HoverButton(QWidget *child, HoverButtonArgs args, QWidget *parent)
    : QWidget(parent),
      _child(child) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    if (_child) {
        _child->setParent(this);
        // Clicks anywhere in the box belong to the button.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _child->show();
    }
    setArgs(std::move(args));
}

void HoverButton::setArgs(HoverButtonArgs args) {
    _args = std::move(args);
    // Fractions round up, so 30.2 becomes 31 and content is not cut; an absent value leaves that
    // dimension's limits as they were.
    if (_args.width) setFixedWidth(int(std::ceil(*_args.width)));
    if (_args.height) setFixedHeight(int(std::ceil(*_args.height)));
    _layout();
    updateGeometry();
    update();
}

QSize HoverButton::sizeHint() const {
    const QMarginsF p = _args.padding.value_or(QMarginsF());
    // A child without a hint reports -1 by -1; raising that to 0 keeps it from eating a pixel of
    // the padding.
    const QSize content = _child ? _child->sizeHint().expandedTo(QSize(0, 0)) : QSize();
    return {int(std::ceil(_args.width.value_or(content.width() + p.left() + p.right()))),
            int(std::ceil(_args.height.value_or(content.height() + p.top() + p.bottom())))};
}

void HoverButton::_layout() {
    if (!_child) return;
    if (_args.padding) {
        _child->setGeometry(QRectF(rect()).marginsRemoved(*_args.padding).toRect());
    } else {
        // The size the child will take: its hint within its own limits and the button.
        const QSize s =
            _child->sizeHint().expandedTo(_child->minimumSize()).boundedTo(_child->maximumSize()).boundedTo(size());
        // The spare room is halved: a child 40 wide in a button 100 wide starts at x = 30.
        _child->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    }
}

void HoverButton::resizeEvent(QResizeEvent *) { _layout(); }

void HoverButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void HoverButton::leaveEvent(QEvent *) {
    _hovered = false;
    // Forgetting the press here means that a release after the leave is not a tap.
    _pressed = false;
    update();
}

void HoverButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
    } else if (event->button() == Qt::RightButton && _args.onSecondaryTap) {
        _args.onSecondaryTap(event->globalPosition().toPoint());
    }
    event->accept();
}

void HoverButton::mouseReleaseEvent(QMouseEvent *event) {
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    // The callback runs last, with the flag already cleared, so the handler finds the button
    // released.
    if (tapped && _args.onTap) _args.onTap();
}

void HoverButton::paintEvent(QPaintEvent *) {
    if (!_hovered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_args.hover);
    p.drawRoundedRect(QRectF(rect()), _args.radius, _args.radius);
}

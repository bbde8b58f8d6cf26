/*
 * Recognizes horizontal drags that start clear of the system's edge zones, and blocks pointer
 * input in those zones. The drag widget converts mouse events to window coordinates and feeds them
 * to the recognizer, which goes from idle to tracking to accepted and back. A tracked pointer
 * finishes with onEnd if it was accepted and then released, and otherwise with onCancel. The guard
 * widget works apart from the recognizer: it derives strips from the same zone function and masks
 * itself down to them.
 */
#include "widgets/system_aware_horizontal_drag.h"

#include <QEvent>
#include <QMouseEvent>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinSideZone = 32;
constexpr double kMaxSideZone = 40;

PointerKind kindOf(const QMouseEvent *event) {
    const QPointingDevice *device = event->pointingDevice();
    return device && device->type() == QInputDevice::DeviceType::TouchScreen ? PointerKind::touch : PointerKind::mouse;
}

}  // namespace

// The floor of 32 holds even when the system reports nothing: side insets of 0, 36 and 60 become
// 32, 36 and 40.
GestureInsets systemBackGestureInsets(const WindowGestureMetrics &m) {
    const auto side = [](double inset) { return std::clamp(std::max(inset, kMinSideZone), 0.0, kMaxSideZone); };
    return {side(m.systemGesture.left), m.systemGesture.top, side(m.systemGesture.right),
            std::max(m.systemGesture.bottom, m.bottomPadding)};
}

bool inSystemBackGestureZoneFor(QPointF position, QSizeF size, const GestureInsets &insets) {
    if (size.width() <= 0 || size.height() <= 0) return false;
    // The inner borders of the zones are free: with 32 px sides in a 400 px width, x from 32 to
    // 368 passes. The top inset is not tested.
    if (position.x() < insets.left || position.x() > size.width() - insets.right) return true;
    return insets.bottom > 0 && position.y() > size.height() - insets.bottom;
}

// ---- SystemAwareDragRecognizer --------------------------------------------------------------

void SystemAwareDragRecognizer::configure(const Config &config, HorizontalDragCallbacks callbacks) {
    _config = config;
    _callbacks = std::move(callbacks);
}

DragDirection SystemAwareDragRecognizer::effectiveDirection() const {
    if (_config.direction != DragDirection::none) return _config.direction;
    return _config.edgeWidth ? DragDirection::right : DragDirection::none;
}

bool SystemAwareDragRecognizer::_ignore(QPointF position) const {
    if (inSystemBackGestureZoneFor(position, _config.screenSize, _config.insets)) return true;
    // Narrows the start area to a band beside the left zone: an inset of 32 and an edge width of
    // 20 admit x from 32 up to, but not including, 52.
    return _config.edgeWidth && position.x() >= _config.insets.left + *_config.edgeWidth;
}

double SystemAwareDragRecognizer::_slop() const {
    if (_kind == PointerKind::mouse) return kMouseSlop;
    return _config.touchSlop.value_or(kTouchSlop);
}

bool SystemAwareDragRecognizer::pointerDown(QPointF position, PointerKind kind) {
    if (_tracking || _ignore(position)) return false;
    _tracking = true;
    _accepted = false;
    _kind = kind;
    _last = position;
    _distance = 0;
    _velocity = 0;
    _clock.start();
    _lastMoveSec = 0;
    return true;
}

void SystemAwareDragRecognizer::_reject() {
    // The flags are cleared before the callback runs, so code called from it finds the recognizer
    // idle.
    _tracking = false;
    _accepted = false;
    if (_callbacks.onCancel) _callbacks.onCancel();
}

void SystemAwareDragRecognizer::pointerMove(QPointF position) {
    if (!_tracking) return;
    const double dx = position.x() - _last.x();
    _last = position;
    const double now = _clock.elapsed() / 1000.0;
    // The speed of the latest step only: 5 px in 10 ms is 500 px/s. Two moves within the same
    // millisecond would divide by zero, so the older value stays.
    if (now > _lastMoveSec) _velocity = dx / (now - _lastMoveSec);
    _lastMoveSec = now;

    const DragDirection direction = effectiveDirection();
    if (direction != DragDirection::none && dx != 0) {
        const double d = _distance + dx;
        // Judged on the net distance, not on this step: when right is enforced, 15 px right and
        // then 5 px back is still 10 px the right way.
        const bool wrongWay = direction == DragDirection::left ? d > 0 : d < 0;
        if (wrongWay) {
            _distance = d;
            if (_accepted) return;              // an accepted drag does not go back past its start
            // Reaching the slop exactly is enough to reject, while acceptance below needs more
            // than the slop.
            if (std::abs(d) < _slop()) return;  // too small to decide: dropped
            _reject();
            return;
        }
    }
    _distance += dx;
    if (!_accepted) {
        if (std::abs(_distance) > _slop()) {
            _accepted = true;
            // The step that crosses the slop goes to onStart alone: with a slop of 18, steps of 10
            // and 10 start the drag at 20, and onUpdate begins with the next step.
            if (_callbacks.onStart) _callbacks.onStart(position);
        }
        return;
    }
    if (dx != 0 && _callbacks.onUpdate) _callbacks.onUpdate(dx, position);
}

void SystemAwareDragRecognizer::pointerUp() {
    if (!_tracking) return;
    // Saved before the flags are reset, because it picks the callback: a press released without
    // passing the slop ends in onCancel.
    const bool accepted = _accepted;
    _tracking = false;
    _accepted = false;
    if (accepted) {
        if (_callbacks.onEnd) _callbacks.onEnd(_velocity);
    } else if (_callbacks.onCancel) {
        _callbacks.onCancel();
    }
}

void SystemAwareDragRecognizer::pointerCancel() {
    if (_tracking) _reject();
}

// ---- SystemAwareHorizontalDrag --------------------------------------------------------------

SystemAwareHorizontalDrag::SystemAwareHorizontalDrag(QWidget *child, SystemAwareHorizontalDragArgs args,
                                                     QWidget *parent)
    : QWidget(parent),
      _child(child),
      _args(std::move(args)) {
    if (_child) {
        // setParent() hides a widget, so the child has to be shown again.
        _child->setParent(this);
        _child->show();
    }
    _configure();
}

void SystemAwareHorizontalDrag::setArgs(SystemAwareHorizontalDragArgs args) {
    _args = std::move(args);
    _configure();
}

// The insets are measured from the window's edges, so the window's size goes in rather than this
// widget's. Runs on construction, on new arguments, on a resize and before each left press is
// judged.
void SystemAwareHorizontalDrag::_configure() {
    const QWidget *w = window();
    _recognizer.configure({.insets = systemBackGestureInsets(_args.metrics),
                           .screenSize = w ? QSizeF(w->size()) : QSizeF(size()),
                           .edgeWidth = _args.edgeWidth,
                           .direction = _args.direction,
                           .touchSlop = std::nullopt},
                          _args.callbacks);
}

QSize SystemAwareHorizontalDrag::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }

void SystemAwareHorizontalDrag::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
    _configure();
}

QPointF SystemAwareHorizontalDrag::_inWindow(QPointF local) const {
    return QPointF(mapTo(window(), QPoint(0, 0))) + local;
}

bool SystemAwareHorizontalDrag::event(QEvent *event) {
    // The system took the touch back: a drag under way is cancelled, not released.
    if (event->type() == QEvent::TouchCancel && _recognizer.isTracking()) {
        _recognizer.pointerCancel();
        return true;
    }
    return QWidget::event(event);
}

void SystemAwareHorizontalDrag::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _configure();  // the window may have been resized since the last layout
    // A press the recognizer refuses stays unaccepted, so Qt offers it to the parent widget.
    event->setAccepted(_recognizer.pointerDown(_inWindow(event->position()), kindOf(event)));
}

void SystemAwareHorizontalDrag::mouseMoveEvent(QMouseEvent *event) {
    if (!_recognizer.isTracking()) {
        event->ignore();
        return;
    }
    _recognizer.pointerMove(_inWindow(event->position()));
}

void SystemAwareHorizontalDrag::mouseReleaseEvent(QMouseEvent *event) {
    if (!_recognizer.isTracking()) {
        event->ignore();
        return;
    }
    _recognizer.pointerUp();
}

// ---- SystemGestureGuard ---------------------------------------------------------------------

QList<QRectF> systemGestureGuardStrips(QSizeF size, const SystemGestureGuardArgs &args) {
    const GestureInsets insets = systemBackGestureInsets(args.metrics);
    // `bottomMin` shortens the side strips only; the bottom strip keeps the height of the inset.
    // With height 800, top 0, a bottom inset of 20 and a minimum of 50, the sides are 750 high and
    // the bottom strip is 20.
    const double b = std::max(insets.bottom, args.bottomMin);
    QList<QRectF> strips;
    const double sideHeight = std::max(0.0, size.height() - b - args.top);
    if (args.sides) {
        if (insets.left > 0) strips.append(QRectF(0, args.top, insets.left, sideHeight));
        if (insets.right > 0) strips.append(QRectF(size.width() - insets.right, args.top, insets.right, sideHeight));
    }
    if (args.bottom && insets.bottom > 0) {
        strips.append(
            QRectF(0, size.height() - insets.bottom, std::max(0.0, size.width() - args.bottomRightGap), insets.bottom));
    }
    return strips;
}

SystemGestureGuard::SystemGestureGuard(SystemGestureGuardArgs args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A child is not told of its parent's resizes, so the filter is what lets the guard follow
    // them.
    if (parent) parent->installEventFilter(this);
    _layout();
}

bool SystemGestureGuard::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parent() && event->type() == QEvent::Resize) _layout();
    return QWidget::eventFilter(watched, event);
}

void SystemGestureGuard::_layout() {
    if (QWidget *stack = parentWidget()) setGeometry(stack->rect());
    _strips = systemGestureGuardStrips(QSizeF(size()), _args);
    // Only the strips are part of the widget for hit testing; elsewhere input reaches what lies
    // beneath.
    QRegion region;
    for (const QRectF &strip : _strips) region += strip.toAlignedRect();
    if (region.isEmpty()) {
        hide();
    } else {
        setMask(region);
        show();
        raise();
    }
}

// Mouse and wheel events left unaccepted would travel on to the parent widget; accepting them ends
// them at the strip.
void SystemGestureGuard::mousePressEvent(QMouseEvent *event) { event->accept(); }
void SystemGestureGuard::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void SystemGestureGuard::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void SystemGestureGuard::wheelEvent(QWheelEvent *event) { event->accept(); }

/*
 * Turns mouse, touch, wheel and trackpad input into the same begin, update and end steps on one
 * shared gesture. An update computes a moved copy from the current list and hands it to onChanged;
 * the list here stays as it was, so the owner must pass the new one to setElements before the next
 * update for movement to add up. Taps from mouse and touch meet in one timer that separates
 * selecting from editing.
 */
#include "features/stories/text/story_text_overlay.h"

#include "features/stories/stories_metrics.h"
#include "features/stories/text/story_text_placement.h"

#include <QApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtMath>

#include <cmath>
#include <utility>

namespace story_text_overlay {
namespace {

struct TwoPoints {
    QPointF centroid;
    double span = 0;
    double angle = 0;
};

// The angle runs from -π to π and depends on the order of the points: swapping them turns it by
// half a turn, so callers pass them in the same order for the base and for later updates.
TwoPoints twoPoints(QPointF a, QPointF b) {
    const QPointF d = b - a;
    return {(a + b) / 2, std::hypot(d.x(), d.y()), std::atan2(d.y(), d.x())};
}

}  // namespace
}  // namespace story_text_overlay

StoryTextOverlay::StoryTextOverlay(QWidget *parent)
    : QWidget(parent) {
    // Without this attribute Qt sends the widget no touch events, and _touch would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Leaves the background unpainted, so what lies behind the overlay stays visible between the
    // elements.
    setAttribute(Qt::WA_NoSystemBackground);
    _tapTimer.setSingleShot(true);
    // Runs when no second tap came in time. The pending index is cleared before the callback, and
    // it is checked again because the list may have shrunk while the timer ran.
    connect(&_tapTimer, &QTimer::timeout, this, [this] {
        const int index = _tapIndex;
        _tapIndex = -1;
        if (index >= 0 && index < _elements.size() && onSelect) onSelect(index);
    });
}

void StoryTextOverlay::setElements(QList<StoryTextElement> elements) {
    _elements = std::move(elements);
    update();
}

void StoryTextOverlay::setCanvasSize(QSizeF size) {
    _canvas = size;
    update();
}

void StoryTextOverlay::setSelected(std::optional<int> index) {
    if (_selected == index) return;
    _selected = index;
    update();
}

std::optional<int> StoryTextOverlay::_hit(QPointF point) const {
    // Walks backwards because painting goes forwards: where boxes overlap, the element drawn last
    // is found first.
    for (qsizetype i = _elements.size() - 1; i >= 0; --i)
        if (storyTextBox(_elements.at(i), _canvas).contains(point)) return int(i);
    return std::nullopt;
}

void StoryTextOverlay::_begin(int index) {
    if (index < 0 || index >= _elements.size()) return;
    _gesture.start(index, _elements.at(index));
}

void StoryTextOverlay::_update(QPointF focal, double scale, double rotation) {
    const std::optional<int> index = _gesture.active();
    if (!index) return;
    std::optional<StoryTextElement> moved = _gesture.update(*index, _elements, _canvas, focal, scale, rotation);
    if (moved && onChanged) onChanged(*index, std::move(*moved));
}

void StoryTextOverlay::_end() { _gesture.end(); }

void StoryTextOverlay::_tapped(int index) {
    // Tapping 2 twice within the interval edits it. Tapping 2 and then 3 replaces the pending
    // index and restarts the timer, so 3 is selected and the tap on 2 has no effect.
    if (_tapTimer.isActive() && _tapIndex == index) {
        _tapTimer.stop();
        _tapIndex = -1;
        if (onEdit) onEdit(index);
        return;
    }
    _tapIndex = index;
    _tapTimer.start(QApplication::doubleClickInterval());
}

void StoryTextOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    for (qsizetype i = 0; i < _elements.size(); ++i)
        paintStoryTextElement(painter, _elements.at(i), _canvas, _selected == int(i));
}

void StoryTextOverlay::mousePressEvent(QMouseEvent *event) {
    const std::optional<int> index = event->button() == Qt::LeftButton ? _hit(event->position()) : std::nullopt;
    // An ignored press goes on to the parent widget, so clicks beside the elements still reach the
    // canvas below.
    if (!index) {
        event->ignore();
        return;
    }
    _pressPos = event->position();
    _dragging = false;
    _begin(*index);
}

void StoryTextOverlay::mouseMoveEvent(QMouseEvent *event) {
    if (!_gesture.active() || !(event->buttons() & Qt::LeftButton)) return;
    if (!_dragging && (event->position() - _pressPos).manhattanLength() < QApplication::startDragDistance()) return;
    if (!_dragging) {
        // The drag starts where the press was, so the element follows the pointer from there.
        _dragging = true;
        // The first update of a gesture just records its focal point. Giving it the press position
        // lets the next update cover the whole way from there, including the distance spent
        // reaching the drag threshold.
        _update(_pressPos, 1, 0);
    }
    _update(event->position(), 1, 0);
}

void StoryTextOverlay::mouseDoubleClickEvent(QMouseEvent *event) {
    const std::optional<int> index = event->button() == Qt::LeftButton ? _hit(event->position()) : std::nullopt;
    if (!index) {
        event->ignore();
        return;
    }
    // The release of the first click has already started the timer; stopping it prevents a select
    // from following the edit.
    _tapTimer.stop();
    _tapIndex = -1;
    // The release that follows belongs to this double click: it is no tap of its own.
    _editedByDoubleClick = true;
    _end();
    if (onEdit) onEdit(*index);
}

void StoryTextOverlay::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const std::optional<int> index = _gesture.active();
    // Cleared before the check for an active gesture, because the double click has already ended
    // its gesture and the flag would otherwise swallow a later tap.
    const bool doubleClicked = std::exchange(_editedByDoubleClick, false);
    if (!index) return;
    _end();
    if (!_dragging && !doubleClicked) _tapped(*index);
    _dragging = false;
}

void StoryTextOverlay::wheelEvent(QWheelEvent *event) {
    namespace m = stories_metrics;
    const bool scaling = event->modifiers() & Qt::ControlModifier;
    const bool turning = event->modifiers() & Qt::ShiftModifier;
    // While another gesture is active the wheel is not used: its begin and end would overwrite the
    // base of that gesture and then stop it.
    const std::optional<int> index =
        (scaling || turning) && !_gesture.active() ? _hit(event->position()) : std::nullopt;
    if (!index) {
        event->ignore();
        return;
    }
    // A mouse has no second pointer: each notch is a one-update gesture of its own, counted from
    // the element as the owner holds it now.
    const QPoint delta = event->angleDelta();
    // An angle delta of 120 is one notch, and finer devices send parts of it: 60 gives 0.5. The
    // horizontal delta serves when the vertical one is zero, as when a modifier turns scrolling
    // sideways.
    const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    _begin(*index);
    // Ctrl wins when both modifiers are held. The power makes steps multiply, so a notch up and a
    // notch down cancel out within the scale limits. Being the first update of its gesture, it
    // does not move the element.
    if (scaling) _update(event->position(), std::pow(m::kWheelScalePerNotch, notches), 0);
    else _update(event->position(), 1, notches * m::kWheelRadiansPerNotch);
    _end();
    event->accept();
}

bool StoryTextOverlay::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: return _touch(static_cast<QTouchEvent *>(event));
    case QEvent::NativeGesture: return _nativeGesture(static_cast<QNativeGestureEvent *>(event));
    default: return QWidget::event(event);
    }
}

bool StoryTextOverlay::_touch(QTouchEvent *event) {
    QList<QPointF> down;
    for (const QEventPoint &point : event->points())
        if (point.state() != QEventPoint::Released) down.append(point.position());
    const bool over = event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel || down.isEmpty();
    if (over) {
        const std::optional<int> index = _gesture.active();
        // A tap needs one followed point that stayed near its start and a normal end, not a
        // cancel. It is worked out before _end clears the active index.
        const bool tap = index && _touchPoints == 1 && !_touchMoved && event->type() == QEvent::TouchEnd;
        _end();
        _touchPoints = 0;
        if (tap) _tapped(*index);
        event->accept();
        return true;
    }
    const QPointF focal =
        down.size() >= 2 ? story_text_overlay::twoPoints(down.at(0), down.at(1)).centroid : down.front();
    // The count is capped at two, so a third finger does not start a new base.
    if (int(std::min<qsizetype>(down.size(), 2)) != _touchPoints) {
        // A new point count re-bases the gesture on the element as it is now.
        const std::optional<int> index = _gesture.active() ? _gesture.active() : _hit(focal);
        if (!index) {
            event->ignore();
            // Returning false for a touch begin that hit no element leaves it unhandled, so Qt can
            // offer it to the parent.
            return event->type() != QEvent::TouchBegin;
        }
        if (_touchPoints == 0) {
            _touchMoved = false;
            _touchStart = focal;
        }
        _touchPoints = int(std::min<qsizetype>(down.size(), 2));
        // Starting again also forgets the last focal point, so the jump from a finger at x 100 to
        // a midpoint at x 150 does not shift the element.
        _begin(*index);
        if (_touchPoints == 2) {
            const story_text_overlay::TwoPoints two = story_text_overlay::twoPoints(down.at(0), down.at(1));
            _baseSpan = two.span;
            _baseAngle = two.angle;
            // Two fingers rule out a tap for the rest of the touch, even after one of them is
            // lifted.
            _touchMoved = true;
        }
    }
    // This distance decides just whether the touch can still be a tap; the element already follows
    // smaller movements.
    if ((focal - _touchStart).manhattanLength() >= QApplication::startDragDistance()) _touchMoved = true;
    double scale = 1;
    double rotation = 0;
    if (_touchPoints == 2) {
        const story_text_overlay::TwoPoints two = story_text_overlay::twoPoints(down.at(0), down.at(1));
        // A span growing from 100 to 150 px gives 1.5. A zero base span leaves the scale at 1. An
        // angle crossing ±π makes the rotation jump by a full turn, which draws the same.
        if (_baseSpan > 0) scale = two.span / _baseSpan;
        rotation = two.angle - _baseAngle;
    }
    _update(focal, scale, rotation);
    event->accept();
    return true;
}

bool StoryTextOverlay::_nativeGesture(QNativeGestureEvent *event) {
    switch (event->gestureType()) {
    case Qt::BeginNativeGesture:
        if (const std::optional<int> index = _hit(event->position())) {
            _pinchScale = 1;
            _pinchRotation = 0;
            _begin(*index);
        }
        break;
    case Qt::ZoomNativeGesture:
    case Qt::RotateNativeGesture:
        // Zoom or turn events may arrive with no active gesture, so one is started here. Over
        // empty space the event is accepted without any change.
        if (!_gesture.active()) {
            const std::optional<int> index = _hit(event->position());
            if (!index) break;
            _pinchScale = 1;
            _pinchRotation = 0;
            _begin(*index);
        }
        // The events carry increments, while the gesture expects totals since its start: two zooms
        // of 0.1 give 1.1 × 1.1 = 1.21, and turns in degrees are summed as radians.
        if (event->gestureType() == Qt::ZoomNativeGesture) _pinchScale *= 1 + event->value();
        else _pinchRotation += qDegreesToRadians(event->value());
        _update(event->position(), _pinchScale, _pinchRotation);
        break;
    case Qt::EndNativeGesture: _end(); break;
    default: return QWidget::event(event);
    }
    event->accept();
    return true;
}

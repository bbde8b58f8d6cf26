// VirtualList's drag scrolling: a touch or primary-button drag past the slop scrolls the rows one
// to one, its release glides on and slows down, and in Top mode a pull past the top follows the
// capped bounce and goes back on release.

#include "theme/watch_tokens.h"
#include "widgets/capped_bounce.h"
#include "widgets/curves.h"
#include "widgets/virtual_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPointingDevice>

#include <algorithm>
#include <cmath>

namespace virtual_list_drag {

constexpr double kMouseSlop = 6;
constexpr double kTouchSlop = 18;
constexpr double kMinGlide = 60;        // px/s: slower releases stop at once
constexpr double kGlideSeconds = 0.35;  // the glide covers the velocity times this
constexpr int kGlideMinMs = 250;
constexpr int kGlideMaxMs = 1100;
constexpr int kPullBackMs = 220;
constexpr double kVelocityBlend = 0.6;  // weight of the newest move in the velocity

bool fromTouch(const QMouseEvent *event) {
    const QPointingDevice *device = event->pointingDevice();
    return event->source() == Qt::MouseEventSynthesizedBySystem || event->source() == Qt::MouseEventSynthesizedByQt ||
           (device && device->type() == QInputDevice::DeviceType::TouchScreen);
}

}  // namespace virtual_list_drag

void cancelListPress(VirtualList *list) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &release);
}

void VirtualList::setDragScroll(bool on) {
    if (_drag.enabled == on) return;
    _drag.enabled = on;
    if (!on) {
        _glide.stop();
        _pullBack.stop();
        _drag = Drag{};
        return;
    }
    _glide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_glide.state() == QAbstractAnimation::Running) _setScroll(value.toDouble(), true);
    });
    _pullBack.setDuration(virtual_list_drag::kPullBackMs);
    _pullBack.setEasingCurve(curves::kEaseOut.toEasing());
    connect(&_pullBack, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_pullBack.state() == QAbstractAnimation::Running) _setPull(value.toDouble());
    });
}

bool VirtualList::dragActive() const { return _drag.active || _glide.state() == QAbstractAnimation::Running; }

void VirtualList::_setPull(double pull) {
    if (pull == _drag.pull) return;
    _drag.pull = std::max(0.0, pull);
    viewport()->update();
    Q_EMIT viewChanged();
}

bool VirtualList::_dragPress(QMouseEvent *event) {
    if (!_drag.enabled) return false;
    _glide.stop();
    _smooth.stop();
    _drag.tracking = true;
    _drag.active = false;
    _drag.moved = false;
    _drag.touch = virtual_list_drag::fromTouch(event);
    _drag.start = event->position();
    _drag.lastY = event->position().y();
    _drag.lastMs = QDateTime::currentMSecsSinceEpoch();
    _drag.velocity = 0;
    _drag.pullFrom = 0;
    _drag.pullDistance = 0;
    return false;  // the press still reaches the rows
}

bool VirtualList::_dragMove(QMouseEvent *event) {
    if (!_drag.enabled || !_drag.tracking || !(event->buttons() & Qt::LeftButton)) return false;
    const QPointF at = event->position();
    if (!_drag.active) {
        const double dy = at.y() - _drag.start.y(), dx = at.x() - _drag.start.x();
        const double slop = _drag.touch ? virtual_list_drag::kTouchSlop : virtual_list_drag::kMouseSlop;
        if (std::abs(dx) > slop || std::abs(dy) > slop) _drag.moved = true;
        if (std::abs(dy) <= slop || std::abs(dy) < std::abs(dx)) return false;
        // The drag takes over: the press activates nothing now.
        _drag.active = true;
        _pullBack.stop();
        if (const int row = _indexOf(_pressedKey); row >= 0) viewport()->update(rowRect(row).toAlignedRect());
        _pressedKey.clear();
        _pressedElement = 0;
        _jumpDone = nullptr;
        _jump.stop();
        _drag.lastY = _drag.start.y() + (dy > 0 ? slop : -slop);
        // A pull from a list resting at its top counts from the press.
        if (_scroll <= 0 && dy > 0) _drag.pullFrom = _drag.start.y();
    }
    const double delta = at.y() - _drag.lastY;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const double dt = std::max<qint64>(1, now - _drag.lastMs) / 1000.0;
    _drag.velocity =
        virtual_list_drag::kVelocityBlend * (delta / dt) + (1 - virtual_list_drag::kVelocityBlend) * _drag.velocity;
    _drag.lastY = at.y();
    _drag.lastMs = now;
    const bool pulls = _drag.pullDown && _mode == Mode::Top;
    if (pulls && (_drag.pull > 0 || (delta > 0 && _scroll <= 0))) {
        if (_drag.pull <= 0 && _drag.pullFrom == 0) _drag.pullFrom = _drag.lastY - delta;
        _drag.pullDistance = std::max(0.0, at.y() - _drag.pullFrom);
        // Past the top: the pull follows the capped bounce; back up, it scrolls again once spent.
        const double pull = _drag.pull + bounce::cappedBounceUserOffset(_drag.pull, delta);
        if (pull >= 0) {
            _setPull(pull);
            return true;
        }
        _setPull(0);
        _drag.pullFrom = 0;
        _setScroll(_scroll - pull, true);
        return true;
    }
    _setScroll(_scroll - delta, true);
    return true;
}

bool VirtualList::_dragRelease(QMouseEvent *event) {
    Q_UNUSED(event);
    if (!_drag.enabled || !_drag.tracking) return false;
    _drag.tracking = false;
    if (!_drag.active) {
        if (!std::exchange(_drag.moved, false)) return false;
        // A press that wandered off is no tap.
        if (const int row = _indexOf(_pressedKey); row >= 0) viewport()->update(rowRect(row).toAlignedRect());
        _pressedKey.clear();
        _pressedElement = 0;
        return true;
    }
    _drag.moved = false;
    _drag.active = false;
    // A release after a pause keeps no speed.
    if (QDateTime::currentMSecsSinceEpoch() - _drag.lastMs > 100) _drag.velocity = 0;
    _drag.pullFrom = 0;
    if (_drag.pull > 0) {
        Q_EMIT pullReleased(_drag.pullDistance);
        if (_tokens.motionReduced()) {
            _setPull(0);
        } else {
            _pullBack.setStartValue(_drag.pull);
            _pullBack.setEndValue(0.0);
            _pullBack.start();
        }
        return true;
    }
    const double v = _drag.velocity;
    if (std::abs(v) >= virtual_list_drag::kMinGlide && !_tokens.motionReduced()) {
        const double target = std::clamp(_scroll - v * virtual_list_drag::kGlideSeconds, 0.0, maxScroll());
        if (target != _scroll) {
            _glide.setDuration(
                std::clamp(int(std::abs(v) / 2), virtual_list_drag::kGlideMinMs, virtual_list_drag::kGlideMaxMs));
            _glide.setStartValue(_scroll);
            _glide.setEndValue(target);
            _glide.start();
        }
    }
    return true;
}

/*
 * Moves rows sideways with a drag and snaps them open or shut on release. dragStart names the row,
 * dragUpdate shifts it, and dragEnd or dragCancel gives it up and hands a target to _animateTo.
 * Drag steps and animation ticks both write through _set, which repaints the row and drops it once
 * it rests at 0. The controller holds which row is open, and its changed signal leads to
 * _onController, which shuts the others.
 */
#include "features/mobile/swipe_actions.h"

#include "features/mobile/mobile_home_metrics.h"
#include "widgets/curves.h"
#include "widgets/swipe_controller.h"

#include <algorithm>

SwipeActions::SwipeActions(SwipeController &controller, std::function<void(const QString &)> repaint,
                           std::function<bool()> reduced)
    : _controller(controller),
      _repaint(std::move(repaint)),
      _reduced(std::move(reduced)) {
    // This class is no QObject, so the destructor has to cut the connection by hand, or a later
    // change would call into a dead object.
    _watch = QObject::connect(&_controller, &SwipeController::changed, &_controller, [this] { _onController(); });
}

SwipeActions::~SwipeActions() { QObject::disconnect(_watch); }

double SwipeActions::offset(const QString &key) const {
    const auto it = _rows.constFind(key);
    return it == _rows.cend() ? 0.0 : (*it)->dx;
}

QStringList SwipeActions::moved() const {
    QStringList keys;
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it)
        if ((*it)->dx != 0) keys << it.key();
    return keys;
}

// QHash needs copyable values and Row is not, hence the shared_ptr. A returned reference survives
// a rehash, but not the removal in _set.
SwipeActions::Row &SwipeActions::_row(const QString &key) {
    auto &slot = _rows[key];
    if (!slot) slot = std::make_shared<Row>();
    return *slot;
}

void SwipeActions::_set(const QString &key, double dx) {
    Row &row = _row(key);
    if (row.dx != dx) {
        row.dx = dx;
        if (_repaint) _repaint(key);
    }
    // A row at rest at 0 is forgotten: only rows that moved are kept. Its animation may be the
    // one signalling now, so it goes at the end of the turn.
    if (dx == 0 && (!row.snap || row.snap->state() != QAbstractAnimation::Running) && key != _dragKey) {
        if (row.snap) row.snap.release()->deleteLater();
        _rows.remove(key);
    }
}

void SwipeActions::dragStart(const QString &key) {
    _dragKey = key;
    Row &row = _row(key);
    if (row.snap) row.snap->stop();
}

// `dx` is a step, not a total: at -170 a step of -30 stops at -182. A snap started by close()
// during the drag gives way to the finger.
void SwipeActions::dragUpdate(double dx) {
    if (_dragKey.isEmpty()) return;
    Row &row = _row(_dragKey);
    if (row.snap) row.snap->stop();
    _set(_dragKey, std::clamp(row.dx + dx, mobile_home::kSwipeMin, 0.0));
}

void SwipeActions::dragEnd(double velocity) {
    const QString key = std::exchange(_dragKey, QString());
    if (key.isEmpty()) return;
    const double dx = offset(key);
    bool open;
    // A fling decides by direction alone, so a quick flick right shuts a row even at -150; slower
    // releases go by position.
    if (velocity < -mobile_home::kSwipeFling) open = true;
    else if (velocity > mobile_home::kSwipeFling) open = false;
    else open = dx < mobile_home::kSwipeThreshold;
    if (open) _controller.open(key);
    else if (_controller.openId() == key) _controller.closeAll();
    _animateTo(key, open ? mobile_home::kSwipeOpen : 0.0);
}

void SwipeActions::dragCancel() {
    const QString key = std::exchange(_dragKey, QString());
    if (!key.isEmpty() && offset(key) != 0) _animateTo(key, 0);
}

void SwipeActions::close(const QString &key) {
    if (_controller.openId() == key) _controller.closeAll();
    if (offset(key) != 0) _animateTo(key, 0);
}

// With width 400 and offset -152, x = 300 is mute and x = 330 is delete. At offset -40 only x from
// 360 on hits, and that is delete.
SwipeActions::Action SwipeActions::actionAt(double x, double width, double dx) {
    const double uncovered = std::clamp(-dx, 0.0, -mobile_home::kSwipeOpen);
    if (uncovered <= 0 || x < width - uncovered) return Action::none;
    // The pair is right-aligned: mute on the left, delete against the edge.
    return x < width - mobile_home::kSwipeAction ? Action::mute : Action::remove;
}

void SwipeActions::_animateTo(const QString &key, double target) {
    Row &row = _row(key);
    if (_reduced && _reduced()) {
        if (row.snap) row.snap->stop();
        _set(key, target);
        return;
    }
    if (!row.snap) {
        row.snap = std::make_unique<QVariantAnimation>();
        row.snap->setDuration(mobile_home::kSwipeSnapMs);
        row.snap->setEasingCurve(curves::kEaseOut.toEasing());
        QVariantAnimation *snap = row.snap.get();
        QObject::connect(snap, &QVariantAnimation::valueChanged, snap, [this, key, snap](const QVariant &value) {
            if (snap->state() == QAbstractAnimation::Running) _set(key, value.toDouble());
        });
        // The last tick writes 0 while the snap still counts as running, so _set keeps the row;
        // this second call, after the stop, lets it go.
        QObject::connect(snap, &QVariantAnimation::finished, snap, [this, key, snap] {
            if (_rows.contains(key)) _set(key, snap->endValue().toDouble());
        });
    }
    row.snap->stop();
    // Starting from the present offset keeps a snap that turns round midway from jumping.
    row.snap->setStartValue(row.dx);
    row.snap->setEndValue(target);
    row.snap->start();
}

void SwipeActions::_onController() {
    const std::optional<QString> &open = _controller.openId();
    // moved() returns its own list, so rows may be removed during the walk.
    for (const QString &key : moved())
        if ((!open || *open != key) && key != _dragKey) _animateTo(key, 0);
}

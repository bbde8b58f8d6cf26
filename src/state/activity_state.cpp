/*
 * Each change to the own or a remote activity is stored first and then announced through _notify,
 * so slots connected to changed() already read the new state. After dispose() the setters still
 * store values, but nothing is emitted.
 */
#include "state/activity_state.h"

ActivityState::ActivityState(QObject *parent)
    : QObject(parent) {}

void ActivityState::setOwn(const Activity &activity) {
    if (activity.kind.isEmpty()) _own.reset();
    else _own = activity;
    _notify();
}

void ActivityState::setRemote(const QString &userId, const Activity &activity) {
    if (userId.isEmpty()) return;
    if (activity.kind.isEmpty()) _remote.remove(userId);
    else _remote.insert(userId, activity);
    _notify();
}

std::optional<Activity> ActivityState::forUser(const QString &userId) const {
    const auto it = _remote.constFind(userId);
    if (it == _remote.constEnd() || it->kind.isEmpty()) return std::nullopt;
    return *it;
}

void ActivityState::clear() {
    if (!_own && _remote.isEmpty()) return;
    _own.reset();
    _remote.clear();
    _notify();
}

void ActivityState::dispose() { _disposed = true; }

void ActivityState::_notify() {
    if (!_disposed) Q_EMIT changed();
}

/*
 * Keeps a set of online users and notifies listeners by user key, dropping calls after disposal.
 */
#include "state/presence_state.h"

PresenceState::PresenceState(QObject *parent)
    : KeyedNotifier(parent) {}

void PresenceState::set(const QString &userId, bool online) {
    if (userId.isEmpty() || isDisposed()) return;
    if (online) _online.insert(userId);
    else _online.remove(userId);
    ++_version;
    notifyKey({QString(), userId}, Online);
}

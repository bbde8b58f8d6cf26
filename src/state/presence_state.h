#pragma once
// Online states of users: the narrow notifier the rows listen to.
// Keys are (empty, user id).
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

class PresenceState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Online = 1u << 0,     // came online or went offline
        LastSeen = 1u << 1,
    };

    explicit PresenceState(QObject *parent = nullptr);
};

#pragma once
// Online states of users: the narrow notifier the rows listen to.
// Keys are (empty, user id).
// Owned by the window's AppState, UI thread only.

#include "state/keyed_notifier.h"

#include <QSet>
#include <QString>

class PresenceState : public KeyedNotifier {
    Q_OBJECT
public:
    /// The change flags of `changed(key, flags)`.
    enum Change : quint32 {
        Online = 1u << 0,  // came online or went offline
        LastSeen = 1u << 1,
    };

    explicit PresenceState(QObject *parent = nullptr);

    /// Records `userId` going online or offline; the version grows on every call, also when the
    /// state did not change. Nothing for an empty id.
    void set(const QString &userId, bool online);
    bool isOnline(const QString &userId) const { return _online.contains(userId); }
    /// Grows with every `set`; views compare it to see that presence changed.
    qint64 version() const { return _version; }

private:
    QSet<QString> _online;
    qint64 _version = 0;
};

#pragma once
// Own and other users' shared activities: what the activity engine detected for this user and
// what the service reported for others. Owned by the window's AppState; the profile, the
// member list and the connections page read it. UI thread only.

#include "models/activity.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class ActivityState : public QObject {
    Q_OBJECT
public:
    explicit ActivityState(QObject *parent = nullptr);

    const std::optional<Activity> &own() const { return _own; }
    /// Users' current activities by user id; only activities with a kind stay here.
    const QHash<QString, Activity> &remote() const { return _remote; }

    /// An activity without a kind clears the own one; any other becomes it. Notifies.
    void setOwn(const Activity &activity);
    /// Stores a user's activity, or removes the user's entry for one without a kind. An empty
    /// user id is ignored. Notifies (also when nothing was stored for the user).
    void setRemote(const QString &userId, const Activity &activity);
    /// The user's activity; none when there is none.
    std::optional<Activity> forUser(const QString &userId) const;
    /// Forgets everything; notifies only when something was held. Run at sign-out.
    void clear();

    /// Ends the object's work; it stays silent afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

Q_SIGNALS:
    void changed();

private:
    void _notify();

    std::optional<Activity> _own;
    QHash<QString, Activity> _remote;
    bool _disposed = false;
};

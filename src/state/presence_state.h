#pragma once
// Online states of users: the narrow notifier the rows listen to.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class PresenceState : public QObject {
    Q_OBJECT
public:
    explicit PresenceState(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

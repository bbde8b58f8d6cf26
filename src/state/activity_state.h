#pragma once
// Own and other users' shared activities.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class ActivityState : public QObject {
    Q_OBJECT
public:
    explicit ActivityState(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

#pragma once
// In-place changes of messages: the narrow notifier one message row listens to.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class MessageLiveState : public QObject {
    Q_OBJECT
public:
    explicit MessageLiveState(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

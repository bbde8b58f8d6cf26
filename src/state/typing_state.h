#pragma once
// Who is typing where: the narrow notifier the chat views listen to.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class TypingState : public QObject {
    Q_OBJECT
public:
    explicit TypingState(QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

#pragma once
// Sign-in state and account calls of one window.
// Owned by the window's AppState, UI thread only.

#include <QObject>

class AppState;

class AuthController : public QObject {
    Q_OBJECT
public:
    explicit AuthController(AppState &state, QObject *parent = nullptr);

    /// Ends the object's work; it stays inert afterwards. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    AppState &_state;
    bool _disposed = false;
};

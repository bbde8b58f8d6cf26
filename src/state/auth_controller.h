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

    // ---- Sign-in state, restore, sign-in, registration, challenges, QR, account and settings ----

    // end of sign-in and account

    // ---- Staff desk, own reports, notices and support (auth_controller_staff.cpp) ----

    // end of staff desk

private:
    AppState &_state;
    bool _disposed = false;

    // State of sign-in and account.

    // end of sign-in state

    // State of the staff desk, reports and notices.

    // end of staff state
};

#pragma once
// The sign-in feature's public header: the authentication gate, which the root shows while the
// window is not signed in, and the screens it chooses by the sign-in status.

#include "features/auth/sign_in_model.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppState;
class AuthTitleBar;
class AuthBackground;
class SystemGestureGuard;
enum class AuthStatus;

/// Whether a window of this logical width counts as wide (from 720; not a number is narrow).
bool isWideWindow(double width);

/// Chooses the screen by the sign-in status and frames it: on a wide window the caption bar above
/// it and the desktop background, on a narrow one the gesture guard and the phone background. A
/// new status replaces the screen; a resize only reframes it.
class AuthGate : public QWidget {
public:
    explicit AuthGate(AppState &state, QWidget *parent = nullptr);
    QWidget *screen() const { return _screen; }
    AuthTitleBar *titleBar() const { return _titleBar; }
    AuthBackground *background() const { return _background; }
    SystemGestureGuard *gestureGuard() const { return _guard; }
    bool wide() const { return _wide; }
    /// Frames the gate for a window `width` wide (the window's own width otherwise).
    void reframe(double width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _show(AuthStatus status);
    void _place();

    AppState &_state;
    AuthBackground *_background;
    QWidget *_content;
    AuthTitleBar *_titleBar = nullptr;
    SystemGestureGuard *_guard = nullptr;
    QPointer<QWidget> _screen;
    std::optional<int> _status;
    bool _wide = true;
    double _width = 1280;  // the last framed width
};

/// The six-digit code screens of a pending e-mail or authenticator challenge. Both send the code
/// once six digits are in, again only after an error and a new edit; back and cancel sign out.
class CodeChallenge : public QWidget {
public:
    CodeChallenge(AppState &state, bool totp, QWidget *parent = nullptr);
    ~CodeChallenge() override;
    signin::TextCtrl &code() { return _code; }
    signin::FocusNode &focus() { return _focus; }
    bool autoSubmitted() const { return _autoSubmitted; }
    void submit();
    void resend();
    void back();
    /// The shown title, the line under it and the error text (empty when none).
    QString title() const;
    QString line() const;
    QString errorText() const;
    bool compact() const { return _compact; }
    void reframe(double windowWidth);
    QWidget *body() const { return _body; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _build();
    void _refresh();
    void _onCodeChanged();

    AppState &_state;
    bool _totp;
    bool _compact = false;
    bool _autoSubmitted = false;
    signin::TextCtrl _code;
    signin::FocusNode _focus;
    QWidget *_scroll = nullptr;
    QWidget *_body = nullptr;
    struct Parts;
    std::unique_ptr<Parts> _parts;
};

class EmailChallenge : public CodeChallenge {
public:
    explicit EmailChallenge(AppState &state, QWidget *parent = nullptr)
        : CodeChallenge(state, false, parent) {}
};

class TotpChallenge : public CodeChallenge {
public:
    explicit TotpChallenge(AppState &state, QWidget *parent = nullptr)
        : CodeChallenge(state, true, parent) {}
};

/// The statement of a permanent ban: the padlock, the product name and one sentence; no action.
class PermanentlyBannedScreen : public QWidget {
public:
    explicit PermanentlyBannedScreen(QWidget *parent = nullptr);
    QString sentence() const;
    QString caption() const;
};

#pragma once
// AuthSignIn: the sign-in card that the gate shows while the window is signed out. A machine of
// steps over the window's AuthController (sign-in, registration, password reset, QR sign-in); it
// makes no network calls itself and never navigates: the gate follows the status the controller
// leaves behind. Its frames and step views live in sign_in_frames.cpp and sign_in_steps*.cpp.

#include "features/auth/sign_in_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class AuthController;

namespace signin {

class StepForm;

/// A picked file: its bytes when the picker gave them, else its path.
struct PickedFile {
    QByteArray bytes;
    QString path;
};

/// What the avatar pick uses of the platform; tests replace it.
struct AvatarHooks {
    /// The file picker: none when cancelled.
    std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *context)> pickImage;
    /// The crop: none when cancelled.
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, QByteArray bytes)> crop;
    static AvatarHooks &current();
};

/// Whether the card uses the desktop frame at this window width (from 960).
bool isDesktopWidth(double width);
/// The phone frame's form width cap at this available width: 440 above 520, none otherwise.
std::optional<int> phoneFormCap(double availableWidth);

/// The main button's label and the completeness of a step, as pure functions of the card state.
QString buttonLabelFor(Step step, std::optional<bool> isLogin);
struct Completeness {
    Step step;
    std::optional<bool> isLogin;
    QString name, tag, email, password, confirm, code;
    bool termsAccepted = false;
};
bool canProceed(const Completeness &c);

}  // namespace signin

class AuthSignIn : public QWidget {
public:
    explicit AuthSignIn(AppState &state, QWidget *parent = nullptr);
    ~AuthSignIn() override;

    signin::Step step() const { return _step; }
    std::optional<bool> isLogin() const { return _isLogin; }
    bool termsAccepted() const { return _termsAccepted; }
    bool profileTried() const { return _profileTried; }
    bool passwordTried() const { return _passwordTried; }
    bool confirmTried() const { return _confirmTried; }
    const std::optional<QByteArray> &avatarBytes() const { return _avatarBytes; }
    /// The model as the current build hands it out.
    signin::StepModel model();
    /// Whether the desktop frame is shown.
    bool desktopFrame() const { return _desktop; }
    QWidget *frame() const { return _frame; }

    // The text and focus holders, for tests and the frames.
    signin::TextCtrl &nameCtrl() { return _nameCtrl; }
    signin::TextCtrl &tagCtrl() { return _tagCtrl; }
    signin::TextCtrl &emailCtrl() { return _emailCtrl; }
    signin::TextCtrl &passwordCtrl() { return _passwordCtrl; }
    signin::TextCtrl &confirmCtrl() { return _confirmCtrl; }
    signin::TextCtrl &codeCtrl() { return _codeCtrl; }
    signin::FocusNode &nameFocus() { return _nameFocus; }
    signin::FocusNode &tagFocus() { return _tagFocus; }
    signin::FocusNode &emailFocus() { return _emailFocus; }
    signin::FocusNode &passwordFocus() { return _passwordFocus; }
    signin::FocusNode &confirmFocus() { return _confirmFocus; }
    signin::FocusNode &codeFocus() { return _codeFocus; }

    // The actions of the model.
    void next();
    void back();
    void showQr();
    void continueWithEmail();
    void startRegisterFromEmail();
    void startPasswordReset();
    void resendPasswordReset();
    void pickAvatar();
    void clearAvatar();
    void setTermsAccepted(bool accepted);
    /// Ends the loading step at once (tests and still pictures).
    void finishLoading();
    /// Shows `step` as it is, without its request (still pictures of the gallery).
    void showStepForPicture(signin::Step step) { _go(step); }

    /// Re-reads the state into the frame.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    AuthController &_auth() const;
    void _go(signin::Step step);
    void _focusLater(signin::FocusNode &node);
    void _continueToLogin();
    void _replaceEmailByNormalised();
    void _onResetCodeEdited();
    void _setError(const QString &text);

    QCoro::Task<> _submitLogin();
    QCoro::Task<> _submitRegister();
    QCoro::Task<> _startPasswordResetTask();
    QCoro::Task<> _resendTask();
    QCoro::Task<> _submitPasswordReset();
    QCoro::Task<> _pickAvatarTask();

    AppState &_state;
    signin::Step _step = signin::Step::loading;
    std::optional<bool> _isLogin;
    signin::TextCtrl _nameCtrl, _tagCtrl, _emailCtrl, _passwordCtrl, _confirmCtrl, _codeCtrl;
    signin::FocusNode _nameFocus, _tagFocus, _emailFocus, _passwordFocus, _confirmFocus, _codeFocus;
    std::optional<QByteArray> _avatarBytes;
    bool _termsAccepted = false;
    bool _profileTried = false;
    bool _passwordTried = false;
    bool _confirmTried = false;
    bool _codeSubmitQueued = false;

    QTimer _loading;
    QWidget *_frame = nullptr;
    bool _desktop = false;
    bool _refreshQueued = false;
};

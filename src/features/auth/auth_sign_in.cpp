/*
 * Runs the sign-in, registration and password-reset flow as a step machine over one set of text
 * fields. AuthSignIn holds the current step and the fields; user actions arrive through the
 * callbacks that model() hands to the frame, change that state, and end in refresh(), which gives
 * the frame a fresh snapshot. The frame is either a desktop or a mobile screen, chosen by width,
 * and can be swapped at any time because nothing in the flow depends on it. Network work runs in
 * coroutines that call AuthController, then move to another step according to the flags it leaves
 * behind.
 */
#include "features/auth/auth_sign_in.h"

#include "features/auth/auth_validation.h"
#include "features/profile/profile.h"
#include "features/auth/sign_in_parts.h"
#include "features/auth/signin_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "util/log.h"

#include <QFile>
#include <QFileDialog>
#include <QResizeEvent>

namespace signin {

namespace {

// Both ends are included: 8 and 72 pass, 7 and 73 don't. The size is in UTF-16 units, so a
// character outside the basic plane, such as most emoji, counts as two.
bool passwordLengthOk(const QString &text) { return text.size() >= 8 && text.size() <= 72; }

// The dialog blocks until it closes, so this coroutine never actually suspends. It returns only a
// path and leaves the bytes empty, which tells _pickAvatarTask to read the file itself; a
// cancelled dialog gives nullopt.
QCoro::Task<std::optional<PickedFile>> pickWithDialog(QWidget *context) {
    const QString path = QFileDialog::getOpenFileName(context, l10n::tr("Добавить фото"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif)"));
    if (path.isEmpty()) co_return std::nullopt;
    co_return PickedFile{QByteArray(), path};
}

// The bytes are taken by value so that the coroutine owns them while the crop view is open,
// whatever happens to the caller's copy.
QCoro::Task<std::optional<QByteArray>> cropCentred(QWidget *context, QByteArray bytes) {
    co_return co_await showPhotoCrop(context, std::move(bytes), true, 1.0);
}

}  // namespace

// Returns a reference to one shared, changeable set of hooks, created on first use. Assigning to
// it replaces the picker or cropper for later picks; a pick already running keeps the copy it
// took.
AvatarHooks &AvatarHooks::current() {
    static AvatarHooks hooks{&pickWithDialog, &cropCentred};
    return hooks;
}

// The threshold itself counts as desktop, whereas phoneFormCap below excludes its own limit.
bool isDesktopWidth(double width) { return width >= signinm::kDesktopMinWidth; }

// No value means the form may use the full width; a cap applies only strictly above kPhoneCapFrom.
std::optional<int> phoneFormCap(double availableWidth) {
    if (availableWidth > signinm::kPhoneCapFrom) return signinm::kPhoneFormWidth;
    return std::nullopt;
}

// The switch has no default so that compilers which warn about unhandled enumerators point here
// when a step is added. The final return covers values outside the enum.
QString stepKey(Step step) {
    switch (step) {
    case Step::loading: return QString();
    case Step::qr: return QStringLiteral("qr");
    case Step::email: return QStringLiteral("email");
    case Step::profile: return QStringLiteral("profile");
    case Step::password: return QStringLiteral("password");
    case Step::confirmPassword: return QStringLiteral("confirm");
    case Step::resetCode: return QStringLiteral("reset-code");
    case Step::resetPassword: return QStringLiteral("reset-pw");
    case Step::resetConfirm: return QStringLiteral("reset-confirm");
    }
    return QString();
}

// The email step has three captions because isLogin has three states: unset before the user has
// chosen, then true for sign-in or false for registration. The loading and QR steps have no main
// button, hence the null string.
QString buttonLabelFor(Step step, std::optional<bool> isLogin) {
    switch (step) {
    case Step::email:
        if (!isLogin) return l10n::tr("Продолжить");
        return *isLogin ? l10n::tr("Вход") : l10n::tr("Создать аккаунт");
    case Step::profile:
    case Step::password:
    case Step::resetCode:
    case Step::resetPassword: return l10n::tr("Далее");
    case Step::confirmPassword: return l10n::tr("Создать аккаунт");
    case Step::resetConfirm: return l10n::tr("Сохранить пароль");
    case Step::loading:
    case Step::qr: return QString();
    }
    return QString();
}

// Decides whether the main button may act, from field contents alone. next() tests the same
// conditions again on its own, so a rule changed here has to change there too.
bool canProceed(const Completeness &c) {
    switch (c.step) {
    case Step::email: return isEmailValid(c.email);
    case Step::profile: return !c.name.trimmed().isEmpty() && isValidTag(c.tag);
    // An existing password only has to be non-empty, since the length rule applies to new ones.
    // For a new account \"abcdefg\" (7) is refused and \"abcdefgh\" (8) passes. An unset isLogin
    // compares unequal to true and so follows the registration rule.
    case Step::password: return c.isLogin == true ? !c.password.isEmpty() : passwordLengthOk(c.password);
    case Step::confirmPassword: return c.termsAccepted && passwordLengthOk(c.confirm) && c.confirm == c.password;
    case Step::resetCode: return c.code.size() == 6;
    case Step::resetPassword: return passwordLengthOk(c.password);
    case Step::resetConfirm: return passwordLengthOk(c.confirm) && c.confirm == c.password;
    case Step::loading:
    case Step::qr: return false;
    }
    return false;
}

}  // namespace signin

AuthSignIn::AuthSignIn(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AuthSignIn"));
    // Edits in these five fields only need a redraw. The code field gets its own handler below
    // because completing it also advances the flow.
    for (signin::TextCtrl *ctrl : {&_nameCtrl, &_tagCtrl, &_emailCtrl, &_passwordCtrl, &_confirmCtrl})
        connect(ctrl, &signin::TextCtrl::changed, this, [this] { refresh(); });
    connect(&_codeCtrl, &signin::TextCtrl::changed, this, [this] { _onResetCodeEdited(); });
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    _loading.setSingleShot(true);
    _loading.setInterval(signinm::kLoadingMs);
    connect(&_loading, &QTimer::timeout, this, [this] { finishLoading(); });
    // The loading step lasts until this timer fires or finishLoading() is called sooner; the
    // refresh() that follows builds the first frame straight away.
    _loading.start();
    refresh();
}

// Members are destroyed before the QWidget base deletes its children, so leaving the frame to the
// base would let it outlive the controllers and focus nodes it points at.
AuthSignIn::~AuthSignIn() {
    // The views go while the text and focus holders they are bound to still live.
    delete _frame;
    _frame = nullptr;
}

AuthController &AuthSignIn::_auth() const { return _state.auth(); }

// Builds a complete snapshot for the frame. Texts and focus nodes are passed as pointers to this
// object's members, and the callbacks capture this, so a model must not be used after the widget
// is gone.
signin::StepModel AuthSignIn::model() {
    AuthController &auth = _auth();
    signin::StepModel m;
    m.step = _step;
    m.isLogin = _isLogin;
    m.emailValid = isEmailValid(_emailCtrl.text());
    m.canProceed = signin::canProceed({_step, _isLogin, _nameCtrl.text(), _tagCtrl.text(), _emailCtrl.text(),
                                       _passwordCtrl.text(), _confirmCtrl.text(), _codeCtrl.text(), _termsAccepted});
    m.busy = auth.busy;
    m.captchaInUse = auth.usesCaptcha();
    m.error = auth.error;
    m.buttonLabel = signin::buttonLabelFor(_step, _isLogin);
    m.nameCtrl = &_nameCtrl;
    m.tagCtrl = &_tagCtrl;
    m.emailCtrl = &_emailCtrl;
    m.passwordCtrl = &_passwordCtrl;
    m.confirmCtrl = &_confirmCtrl;
    m.codeCtrl = &_codeCtrl;
    m.nameFocus = &_nameFocus;
    m.tagFocus = &_tagFocus;
    m.emailFocus = &_emailFocus;
    m.passwordFocus = &_passwordFocus;
    m.confirmFocus = &_confirmFocus;
    m.codeFocus = &_codeFocus;
    m.avatarBytes = _avatarBytes;
    m.termsAccepted = _termsAccepted;
    m.onTermsChanged = [this](bool accepted) { setTermsAccepted(accepted); };
    m.onOpenLegal = [this](LegalDoc doc) { LegalScreen::open(this, doc); };
    m.onNext = [this] { next(); };
    m.onBack = [this] { back(); };
    m.onPickAvatar = [this] { pickAvatar(); };
    m.onClearAvatar = [this] { clearAvatar(); };
    // Typing removes the controller's last error, so a message doesn't linger beside a value that
    // has already been changed.
    m.onEdited = [this] { _auth().clearError(); };
    m.onContinueWithEmail = [this] { continueWithEmail(); };
    m.onShowQr = [this] { showQr(); };
    m.onStartRegister = [this] { startRegisterFromEmail(); };
    m.onForgotPassword = [this] { startPasswordReset(); };
    m.onResendCode = [this] { resendPasswordReset(); };
    m.profileTried = _profileTried;
    m.passwordTried = _passwordTried;
    m.confirmTried = _confirmTried;
    m.devCode = auth.devCode;
    m.qrToken = auth.qrToken;
    m.qrStatus = auth.qrStatus;
    m.onStartQr = [this] { _auth().startQrLogin(); };
    m.onCancelQr = [this] { _auth().cancelQrLogin(); };
    return m;
}

// The single path from state to screen: it picks the layout, builds the frame if needed and pushes
// a new model. It may run often, as an existing frame is reused while the layout stays the same.
void AuthSignIn::refresh() {
    // After the application state is disposed, signals may still arrive here; model() would then
    // read the controller, so nothing is touched.
    if (_state.disposed) return;
    const QWidget *win = window();
    // The window's width decides, not this widget's, so a sign-in area narrower than its window
    // still gets the desktop layout.
    const bool desktop = signin::isDesktopWidth(win && win != this ? win->width() : width());
    if (!_frame || desktop != _desktop) {
        // A new frame starts afresh (the desktop one loads its news again).
        if (_frame) {
            _frame->hide();
            // Deletion is deferred because refresh() can be reached from a callback of this very
            // frame; hiding it keeps it from showing over the new one meanwhile. Typed text
            // survives the swap, as the fields belong to AuthSignIn.
            _frame->deleteLater();
        }
        _desktop = desktop;
        signin::Frame *frame =
            desktop ? signin::makeDesktopScreen(_state, this) : signin::makeMobileScreen(_state, this);
        _frame = frame;
        frame->setGeometry(rect());
        frame->show();
    }
    // The model is set even on a frame just created, which has no step to show until then.
    static_cast<signin::Frame *>(_frame)->setModel(model());
}

void AuthSignIn::resizeEvent(QResizeEvent *) {
    refresh();
    // refresh() sizes only a frame it has just created, so an existing one is resized here.
    if (_frame) _frame->setGeometry(rect());
}

void AuthSignIn::showEvent(QShowEvent *) { refresh(); }

// Can be called early or more than once: the timer is stopped, and once the loading step has been
// left a further call does nothing and can't pull the user back to the email step.
void AuthSignIn::finishLoading() {
    _loading.stop();
    if (_step != signin::Step::loading) return;
    _go(signin::Step::email);
    // The address can be typed as soon as its step shows.
    _focusLater(_emailFocus);
}

void AuthSignIn::_go(signin::Step step) {
    _step = step;
    refresh();
}

// Waits one turn of the event loop so that the fields of the step just shown exist before focus is
// requested. The weak pointer and the visibility test cover a node destroyed or a screen hidden in
// between.
void AuthSignIn::_focusLater(signin::FocusNode &node) {
    QPointer<signin::FocusNode> target(&node);
    QTimer::singleShot(0, this, [this, target] {
        if (target && isVisible()) target->requestFocus();
    });
}

// The text goes into the controller's shared error field, which model() reads, so local errors and
// server errors appear in the same place and clearError() removes both.
void AuthSignIn::_setError(const QString &text) {
    _auth().error = text;
    _state.notify();
}

// Writes only when the text differs, avoiding a needless change signal and a reset of the field.
void AuthSignIn::_replaceEmailByNormalised() {
    const QString normal = normalizeEmail(_emailCtrl.text());
    if (normal != _emailCtrl.text()) _emailCtrl.setText(normal);
}

void AuthSignIn::_continueToLogin() {
    _isLogin = true;
    _go(signin::Step::password);
    _focusLater(_passwordFocus);
}

// Main action of the current step. Each branch either moves on or sets that step's tried flag,
// which goes to the frame through the model; the busy test keeps a second press from starting
// another request.
void AuthSignIn::next() {
    AuthController &auth = _auth();
    if (auth.busy) return;
    auth.clearError();
    const QString password = _passwordCtrl.text();
    const QString confirm = _confirmCtrl.text();
    switch (_step) {
    case signin::Step::email:
        if (!isEmailValid(_emailCtrl.text())) return;
        _replaceEmailByNormalised();
        // Continuing from the email step means signing in; registration is entered through
        // startRegisterFromEmail() instead.
        _continueToLogin();
        return;
    case signin::Step::profile:
        if (!_nameCtrl.text().trimmed().isEmpty() && isValidTag(_tagCtrl.text())) {
            _profileTried = false;
            _go(signin::Step::password);
            _focusLater(_passwordFocus);
        } else {
            _profileTried = true;
            refresh();
        }
        return;
    case signin::Step::password:
        if (_isLogin == true) {
            if (!password.isEmpty()) _submitLogin();
            else {
                _passwordTried = true;
                refresh();
            }
        } else if (signin::passwordLengthOk(password)) {
            _passwordTried = false;
            _go(signin::Step::confirmPassword);
            _focusLater(_confirmFocus);
        } else {
            _passwordTried = true;
            refresh();
        }
        return;
    case signin::Step::confirmPassword:
        // The mismatch is tested before the length, so two different passwords always give the
        // error text, while a bad length or unaccepted terms only set the tried flag.
        if (confirm != password) {
            _confirmTried = true;
            _setError(l10n::tr("Пароли не совпадают"));
        } else if (signin::passwordLengthOk(confirm) && _termsAccepted) {
            _submitRegister();
        } else {
            _confirmTried = true;
            refresh();
        }
        return;
    case signin::Step::resetCode:
        if (_codeCtrl.text().size() != 6) return;
        auth.clearError();
        // The reset steps reuse the same two password fields as sign-in, so the password typed
        // earlier is removed before a new one is asked for. The code stays in its field, as
        // _submitPasswordReset() sends it at the end.
        _passwordCtrl.clear();
        _confirmCtrl.clear();
        _passwordTried = false;
        _confirmTried = false;
        _go(signin::Step::resetPassword);
        _focusLater(_passwordFocus);
        return;
    case signin::Step::resetPassword:
        if (signin::passwordLengthOk(password)) {
            _passwordTried = false;
            _go(signin::Step::resetConfirm);
            _focusLater(_confirmFocus);
        } else {
            _passwordTried = true;
            refresh();
        }
        return;
    case signin::Step::resetConfirm:
        if (confirm != password) {
            _confirmTried = true;
            _setError(l10n::tr("Пароли не совпадают"));
        } else if (signin::passwordLengthOk(confirm)) {
            _submitPasswordReset();
        } else {
            _confirmTried = true;
            refresh();
        }
        return;
    case signin::Step::loading:
    case signin::Step::qr: return;
    }
}

// Undoes one step and clears the tried flag of the step being left, so that coming back to it
// doesn't show it as already failed.
void AuthSignIn::back() {
    _auth().clearError();
    switch (_step) {
    case signin::Step::resetConfirm:
        _confirmTried = false;
        _go(signin::Step::resetPassword);
        return;
    case signin::Step::resetPassword:
        _passwordTried = false;
        _go(signin::Step::resetCode);
        return;
    case signin::Step::resetCode:
        _auth().cancelPasswordReset();
        _go(signin::Step::password);
        return;
    case signin::Step::confirmPassword:
        _confirmTried = false;
        _go(signin::Step::password);
        return;
    case signin::Step::password:
        _passwordTried = false;
        // The password step has two ways in: sign-in comes directly from the email step,
        // registration comes through the profile step. Resetting isLogin on the first route
        // returns the email button to its neutral caption.
        if (_isLogin == true) {
            _isLogin.reset();
            _go(signin::Step::email);
        } else {
            _go(signin::Step::profile);
        }
        return;
    case signin::Step::profile:
        _isLogin.reset();
        _profileTried = false;
        _go(signin::Step::email);
        return;
    case signin::Step::loading:
    case signin::Step::qr:
    case signin::Step::email: return;
    }
}

// Only switches the step; the QR session itself is started and cancelled through the model's
// onStartQr and onCancelQr.
void AuthSignIn::showQr() {
    _auth().clearError();
    _isLogin.reset();
    _go(signin::Step::qr);
}

void AuthSignIn::continueWithEmail() {
    _auth().clearError();
    _go(signin::Step::email);
    _focusLater(_emailFocus);
}

// Setting isLogin to false here is what makes the later password step require the length rule and
// lead to the confirmation step.
void AuthSignIn::startRegisterFromEmail() {
    if (!isEmailValid(_emailCtrl.text()) || _auth().busy) return;
    _auth().clearError();
    _replaceEmailByNormalised();
    _isLogin = false;
    _go(signin::Step::profile);
    _focusLater(_nameFocus);
}

void AuthSignIn::setTermsAccepted(bool accepted) {
    _termsAccepted = accepted;
    refresh();
}

void AuthSignIn::clearAvatar() {
    _avatarBytes.reset();
    refresh();
}

// Submits the code by itself once it has six characters: with \"12345\" nothing happens, and the
// sixth digit queues next(). A cleared field has size 0 and only causes a redraw.
void AuthSignIn::_onResetCodeEdited() {
    refresh();
    if (_step != signin::Step::resetCode || _auth().busy || _codeSubmitQueued || _codeCtrl.text().size() != 6) return;
    _codeSubmitQueued = true;
    // Moving on is delayed until the edit that raised the signal has finished. The flag merges
    // several edits in one turn into one submission, and the conditions are tested again because
    // the step or text may have changed since.
    QTimer::singleShot(0, this, [this] {
        _codeSubmitQueued = false;
        if (_step == signin::Step::resetCode && _codeCtrl.text().size() == 6 && !_auth().busy) next();
    });
}

// On success no step is changed here. Nothing after the await touches this object, so unlike the
// tasks below it needs no weak pointer to itself.
QCoro::Task<> AuthSignIn::_submitLogin() {
    AuthController &auth = _auth();
    if (auth.busy) co_return;
    try {
        co_await auth.login(normalizeEmail(_emailCtrl.text()), _passwordCtrl.text());
    } catch (const std::exception &e) {
        qCWarning(lcView) << "sign-in failed:" << e.what();
    }
}

QCoro::Task<> AuthSignIn::_submitRegister() {
    // The widget or the controller may be destroyed while the request is pending, so both are held
    // weakly and tested before any member is used again.
    QPointer<AuthSignIn> self(this);
    QPointer<AuthController> auth(&_auth());
    if (auth->busy || !_termsAccepted) co_return;
    const QString ext = _avatarBytes ? imageExtFor(*_avatarBytes) : QStringLiteral("jpg");
    try {
        co_await auth->registerAccount(_nameCtrl.text().trimmed(), normalizeEmail(_emailCtrl.text()),
                                       _passwordCtrl.text(), _avatarBytes, ext, normalizeTag(_tagCtrl.text()));
    } catch (const std::exception &e) {
        qCWarning(lcView) << "registration failed:" << e.what();
    }
    if (!self || !auth) co_return;
    // The address already has an account, so the flow switches to sign-in, keeping the typed
    // address and password in their fields; the toast explains the jump.
    if (auth->emailTaken) {
        auth->clearError();
        _isLogin = true;
        _go(signin::Step::password);
        _state.showToast(l10n::tr("У вас уже есть аккаунт — введите пароль"));
        _focusLater(_passwordFocus);
    } else if (auth->tagRejected) {
        // Marks the profile step as tried and puts the cursor in the tag field, two steps back, as
        // the tag is what has to change.
        _profileTried = true;
        _go(signin::Step::profile);
        _focusLater(_tagFocus);
    }
}

void AuthSignIn::startPasswordReset() { _startPasswordResetTask(); }

QCoro::Task<> AuthSignIn::_startPasswordResetTask() {
    QPointer<AuthSignIn> self(this);
    QPointer<AuthController> auth(&_auth());
    if (auth->busy) co_return;
    const QString email = normalizeEmail(_emailCtrl.text());
    if (!isEmailValid(email)) co_return;
    auth->clearError();
    bool sent = false;
    try {
        sent = co_await auth->requestPasswordReset(email);
    } catch (const std::exception &e) {
        qCWarning(lcView) << "password reset request failed:" << e.what();
    }
    // sent stays false when the request throws, so the code step opens only after the controller
    // has reported success.
    if (!self || !sent) co_return;
    _codeCtrl.clear();
    _go(signin::Step::resetCode);
    _focusLater(_codeFocus);
}

void AuthSignIn::resendPasswordReset() { _resendTask(); }

QCoro::Task<> AuthSignIn::_resendTask() {
    QPointer<AuthSignIn> self(this);
    QPointer<AuthController> auth(&_auth());
    if (auth->busy) co_return;
    try {
        co_await auth->resendPasswordResetCode();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "password reset resend failed:" << e.what();
    }
    if (!self) co_return;
    _codeCtrl.clear();
    _focusLater(_codeFocus);
}

QCoro::Task<> AuthSignIn::_submitPasswordReset() {
    QPointer<AuthSignIn> self(this);
    QPointer<AuthController> auth(&_auth());
    if (auth->busy) co_return;
    try {
        co_await auth->confirmPasswordReset(_codeCtrl.text(), _passwordCtrl.text());
    } catch (const std::exception &e) {
        qCWarning(lcView) << "password reset failed:" << e.what();
    }
    if (!self || !auth) co_return;
    // An expired reset returns to the code step with an empty field, while the new password stays
    // typed until a fresh code is accepted, when next() clears it.
    if (auth->resetExpired) {
        _codeCtrl.clear();
        _go(signin::Step::resetCode);
        _focusLater(_codeFocus);
    }
}

void AuthSignIn::pickAvatar() { _pickAvatarTask(); }

QCoro::Task<> AuthSignIn::_pickAvatarTask() {
    QPointer<AuthSignIn> self(this);
    // A copy, because the shared hooks could be replaced while the picker or the crop view is
    // open.
    const signin::AvatarHooks hooks = signin::AvatarHooks::current();
    try {
        const std::optional<signin::PickedFile> file = co_await hooks.pickImage(this);
        if (!self || !file) co_return;
        QByteArray bytes = file->bytes;
        // A picker may deliver the bytes directly or only a path; the file is read just in the
        // second case. A file that can't be opened and an empty one both end in the toast below.
        if (bytes.isEmpty() && !file->path.isEmpty()) {
            QFile reader(file->path);
            if (reader.open(QIODevice::ReadOnly)) bytes = reader.readAll();
        }
        if (bytes.isEmpty()) {
            _state.showToast(l10n::tr("Не удалось открыть файл"));
            co_return;
        }
        const std::optional<QByteArray> cropped = co_await hooks.crop(this, bytes);
        // A cancelled crop leaves the previous avatar in place.
        if (!self || !cropped) co_return;
        _avatarBytes = *cropped;
        refresh();
    } catch (const std::exception &e) {
        qCWarning(lcView) << "avatar pick failed:" << e.what();
    }
}

#pragma once
// What the sign-in card hands to its frames and step views: the steps, the text and focus holders
// the card owns across steps, and the one StepModel record built anew on every build of the card.

#include "features/legal/legal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace signin {

enum class Step { loading, qr, email, profile, password, confirmPassword, resetCode, resetPassword, resetConfirm };

/// The text of one field, kept by its owner while the views that edit it come and go.
class TextCtrl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString &text() const { return _text; }
    /// Emits `changed` only when the text differs.
    void setText(const QString &text);
    void clear() { setText(QString()); }

Q_SIGNALS:
    void changed();

private:
    QString _text;
};

/// Where the keyboard focus of one field is asked for and reported; the field bound to it takes
/// the focus when asked.
class FocusNode : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool hasFocus() const { return _focused; }
    void requestFocus() { Q_EMIT focusRequested(); }
    /// Called by the bound field.
    void setHasFocus(bool focused);

Q_SIGNALS:
    void focusRequested();
    void focusChanged();

private:
    bool _focused = false;
};

struct StepModel {
    Step step = Step::loading;
    std::optional<bool> isLogin;
    bool emailValid = false;
    bool canProceed = false;
    bool busy = false;
    bool captchaInUse = false;  // the captcha notice stands on the e-mail and reset-code steps
    std::optional<QString> error;
    QString buttonLabel;
    TextCtrl *nameCtrl{}, *tagCtrl{}, *emailCtrl{}, *passwordCtrl{}, *confirmCtrl{}, *codeCtrl{};
    FocusNode *nameFocus{}, *tagFocus{}, *emailFocus{}, *passwordFocus{}, *confirmFocus{}, *codeFocus{};
    std::optional<QByteArray> avatarBytes;
    bool termsAccepted = false;
    std::function<void(bool)> onTermsChanged;
    std::function<void(LegalDoc)> onOpenLegal;
    std::function<void()> onNext, onBack, onPickAvatar, onClearAvatar, onEdited, onContinueWithEmail, onShowQr,
        onStartRegister, onForgotPassword, onResendCode;
    bool profileTried = false, passwordTried = false, confirmTried = false;
    // Read by the reset-code and QR steps from the window's controller.
    std::optional<QString> devCode;
    std::optional<QString> qrToken;
    QString qrStatus;
    std::function<void()> onStartQr, onCancelQr;
};

/// The key of a step's view in the switcher: a new key animates in, the same key refreshes.
QString stepKey(Step step);

}  // namespace signin

// The step switcher and the e-mail, password and reset-code steps of the sign-in card.

#include "features/auth/auth_decorations.h"
#include "features/auth/auth_fields.h"
#include "features/auth/sign_in_parts.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/sign_in_steps_internal.h"
#include "features/auth/signin_metrics.h"
#include "features/legal/legal.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "widgets/lottie_view.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace signin {

namespace {

const char *const kMailIcon = "M4 6h16v12H4zM4 7l8 6 8-6";
const char *const kCheckIcon = "M5 12.5l4.5 4.5L19 7.5";
// Shown as the hint of the password field; repetition steps use words instead.
const QString kSamplePassword = QStringLiteral("Qw7#rT9!mZ2");

// Draws its widget faded and shifted to the right; the switcher animates both.
class SlideFade : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void set(double opacity, double dx) {
        _opacity = opacity;
        _dx = dx;
        // Requests a repaint, so each animation step reaches the screen through draw().
        update();
    }
    double opacity() const { return _opacity; }
    double dx() const { return _dx; }

protected:
    void draw(QPainter *painter) override {
        painter->save();
        // Multiplied, so an opacity already on the painter is kept. Only the painting is faded and
        // moved; the widget's geometry stays where resizeEvent put it.
        painter->setOpacity(painter->opacity() * _opacity);
        painter->translate(_dx, 0);
        drawSource(painter);
        painter->restore();
    }

private:
    double _opacity = 1, _dx = 0;
};

bool motionReduced(const QWidget *view) {
    const AppState *state = AppState::of(view);
    return state && state->motionReduced();
}

}  // namespace

// ---- Shared step scaffolding ------------------------------------------------------------------

QWidget *makeAnimation(const QString &asset, int size, QWidget *parent) {
    // The parent is asked about reduced motion because the view does not exist yet. The setting is
    // read once, as the view is built.
    auto *view = new LottieView(asset, size, motionReduced(parent), parent);
    view->setObjectName(QStringLiteral("step-animation"));
    return view;
}

QVBoxLayout *stepColumn(QWidget *step, const QString &animationAsset, int animationSize, const QString &heading,
                        bool phone) {
    // Installs the layout on step, so step must not have one yet. The caller appends its own rows
    // below the heading through the returned column.
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeAnimation(animationAsset, animationSize, step), 0, Qt::AlignHCenter);
    column->addSpacing(signinm::kCodeAnimationGap);
    QLabel *title = textLabel(heading, phone ? 22 : 24, 800, signinm::kWhite, step);
    title->setObjectName(QStringLiteral("step-heading"));
    column->addWidget(title);
    column->addSpacing(signinm::kCodeHeadingGap);
    return column;
}

ActionRow::ActionRow(QWidget *parent)
    : QWidget(parent) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _back = makeBackButton(
        [this] {
            // Looks up _onBack at press time, so refresh() only has to replace the member.
            if (_onBack) _onBack();
        },
        this);
    row->addWidget(_back);
    _button = new AnimatedButton(52, this);
    _button->setObjectName(QStringLiteral("auth-main"));
    row->addWidget(_button, 1);
}

void ActionRow::refresh(const StepModel &m) {
    _onBack = m.onBack;
    // The button is passed as enabled in each case, so a tap reaches onNext even when canProceed
    // is false; the button is then only dimmed, to 1 × 0.4. While busy it is not dimmed, settles
    // at 0.6, and AnimatedButton ignores taps.
    _button->setState(m.buttonLabel, m.onNext, m.busy, true, !(m.canProceed || m.busy));
}

ErrorLine::ErrorLine(QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    // The 14 px gap belongs to the widget, so it disappears together with the hidden line.
    column->setContentsMargins(0, 14, 0, 0);
    _label = textLabel(QString(), 13, 400, signinm::kError, this);
    _label->setObjectName(QStringLiteral("auth-error"));
    column->addWidget(_label);
    hide();
}

void ErrorLine::setError(const std::optional<QString> &error) {
    // An error that is present but empty still shows the line. Clearing the error leaves the old
    // text in the label, which is why text() has to check whether the line is hidden.
    setVisible(error.has_value());
    if (error && _label->text() != *error) _label->setText(*error);
}

// isHidden() looks at this widget's own state, unlike isVisible(), so the text is also reported
// while the surrounding window is not shown.
QString ErrorLine::text() const { return isHidden() ? QString() : _label->text(); }

// ---- E-mail step ------------------------------------------------------------------------------

namespace {

class EmailStep : public StepView {
public:
    EmailStep(const StepModel &m, bool phone, QWidget *parent)
        : StepView(parent) {
        setObjectName(QStringLiteral("email"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(makeWelcomeTitle(phone ? 24 : 26, this));
        column->addSpacing(phone ? 10 : 12);
        column->addWidget(textLabel(l10n::tr("Введите почту, чтобы войти. Новый аккаунт — ссылка ниже."), 13, 400,
                                    withAlpha(signinm::kWhite, 0.55), this, Qt::AlignCenter));
        column->addSpacing(phone ? 18 : 24);
        _check = new SvgIcon({.path = kCheckIcon, .size = 18, .color = signinm::kValid, .strokeWidth = 2.2});
        _field = new GlassField({.ctrl = m.emailCtrl,
                                 .focus = m.emailFocus,
                                 .icon = kMailIcon,
                                 .hint = QStringLiteral("name@example.com"),
                                 .border = withAlpha(signinm::kWhite, signinm::kFieldBorder),
                                 .trailing = _check,
                                 .onChanged =
                                     [this](const QString &) {
                                         // The callbacks look into _model when they fire and so
                                         // use the functions of the latest refresh. _model is
                                         // empty until refresh() runs at the end of the
                                         // constructor, hence the checks.
                                         if (_model.onEdited) _model.onEdited();
                                     },
                                 .onSubmit =
                                     [this] {
                                         if (_model.onNext) _model.onNext();
                                     }},
                                this);
        _field->setObjectName(QStringLiteral("auth-email"));
        column->addWidget(_field);
        _error = new ErrorLine(this);
        column->addWidget(_error);
        column->addSpacing(phone ? 20 : 22);
        _button = new AnimatedButton(phone ? 54 : 52, this);
        _button->setObjectName(QStringLiteral("auth-main"));
        column->addWidget(_button);
        column->addSpacing(8);
        // Starts disabled and without an action; refresh() supplies both.
        _register = new SecondaryLink(l10n::tr("Создать аккаунт"), {}, false, this);
        _register->setObjectName(QStringLiteral("auth-register"));
        column->addWidget(_register);
        _qr = new SecondaryLink(l10n::tr("Войти по QR-коду"), {}, true, this);
        _qr->setObjectName(QStringLiteral("auth-qr"));
        column->addWidget(_qr);
        // Read only here: refresh() does not look at captchaInUse, so a later change shows once
        // the step is built again.
        if (m.captchaInUse) column->addWidget(new RecaptchaNotice(this));
        refresh(m);
    }

    void refresh(const StepModel &m) override {
        _model = m;
        // The border and the check mark both follow emailValid, so they change together.
        _field->setBorder(m.emailValid ? withAlpha(signinm::kValid, 0.5)
                                       : withAlpha(signinm::kWhite, signinm::kFieldBorder));
        _field->setTrailingVisible(m.emailValid);
        _error->setError(m.error);
        // canProceed goes in as enabled, unlike in ActionRow: until it is true the button is drawn
        // flat and ignores taps.
        _button->setState(m.buttonLabel, m.onNext, m.busy, m.canProceed);
        // Registration needs a valid address and a form that is not busy.
        _register->setArgs(m.onStartRegister, m.emailValid && !m.busy);
        _qr->setArgs(m.onShowQr, true);
    }

private:
    StepModel _model;
    GlassField *_field;
    SvgIcon *_check;
    ErrorLine *_error;
    AnimatedButton *_button;
    SecondaryLink *_register, *_qr;
};

// ---- Password step ----------------------------------------------------------------------------

class PasswordStep : public StepView {
public:
    PasswordStep(const StepModel &m, bool phone, bool repetition, QWidget *parent)
        : StepView(parent),
          _repetition(repetition) {
        setObjectName(stepKey(m.step));
        const bool reset = m.step == Step::resetPassword || m.step == Step::resetConfirm;
        // The reset steps do not count as sign-in, whatever isLogin holds. The result selects the
        // heading, the forgotten-password link and the caption rule in refresh().
        _signIn = !reset && m.isLogin == true;
        QString heading, line, hint = kSamplePassword;
        if (_signIn) {
            heading = l10n::tr("Вход");
            line = l10n::tr("Введите пароль от вашего аккаунта.");
        } else if (repetition) {
            // Tested before reset, so resetConfirm gets the wording for repeating, not the one for
            // a new password.
            heading = l10n::tr("Подтверждение");
            line = l10n::tr("Повторите пароль для подтверждения.");
            hint = l10n::tr("Повторите пароль");
        } else if (reset) {
            heading = l10n::tr("Новый пароль");
            line = l10n::tr("Придумайте новый пароль для вашего аккаунта.");
        } else {
            heading = l10n::tr("Пароль");
            line = l10n::tr("Придумайте надёжный пароль для вашего аккаунта.");
        }
        QVBoxLayout *column = stepColumn(this, QStringLiteral("assets/lottie/password.json"), 160, heading, phone);
        column->addWidget(textLabel(line, 13, 400, withAlpha(signinm::kWhite, 0.55), this));
        column->addSpacing(24);
        // repetition also selects the controller and focus, so the two entries keep separate texts
        // that refresh() can compare.
        _field = new PasswordField(
            repetition ? m.confirmCtrl : m.passwordCtrl, repetition ? m.confirmFocus : m.passwordFocus, hint,
            [this](const QString &) {
                if (_model.onEdited) _model.onEdited();
            },
            [this] {
                if (_model.onNext) _model.onNext();
            },
            this);
        _field->setObjectName(QStringLiteral("auth-password"));
        column->addWidget(_field);
        column->addSpacing(6);
        _caption = textLabel(QString(), 11, 400, withAlpha(signinm::kWhite, 0.45), this);
        _caption->setObjectName(QStringLiteral("auth-caption"));
        column->addWidget(_caption);
        if (_signIn) {
            column->addSpacing(10);
            _forgot = new SecondaryLink(l10n::tr("Забыли пароль?"), {}, true, this);
            _forgot->setObjectName(QStringLiteral("auth-forgot-password"));
            _forgot->setAlignment(Qt::AlignLeft);
            column->addWidget(_forgot);
        }
        // Only confirmPassword has the terms row and its reminder.
        if (m.step == Step::confirmPassword) {
            _terms = new TermsAcceptRow(m.termsAccepted, m.onTermsChanged, m.onOpenLegal, this);
            column->addWidget(_terms);
            _termsError = textLabel(l10n::tr("Чтобы создать аккаунт, примите условия использования"), 11, 400,
                                    signinm::kError, this);
            _termsError->setObjectName(QStringLiteral("auth-terms-error"));
            column->addWidget(_termsError);
        }
        _error = new ErrorLine(this);
        column->addWidget(_error);
        column->addSpacing(22);
        _actions = new ActionRow(this);
        column->addWidget(_actions);
        refresh(m);
    }

    void refresh(const StepModel &m) override {
        _model = m;
        // passwordCtrl must not be null, and in a repetition step neither must confirmCtrl.
        const QString text = (_repetition ? m.confirmCtrl : m.passwordCtrl)->text();
        QString caption;
        bool red = false;
        if (_signIn) {
            caption = l10n::tr("Пароль — обязательно");
            // The length limits do not matter at sign-in: only an empty field is marked, and only
            // once passwordTried is set.
            red = m.passwordTried && text.isEmpty();
        } else if (_repetition) {
            caption = l10n::tr("Введите тот же пароль ещё раз");
            // Nothing is marked before confirmTried is set. After that a match alone is not
            // enough: two equal entries of 5 characters are red, because the length must also lie
            // between 8 and 72.
            red = m.confirmTried && (text != m.passwordCtrl->text() || text.size() < 8 || text.size() > 72);
        } else {
            caption = passwordLengthCaption(text);
            // A wrong length is marked without waiting for an attempt, an empty field only after
            // passwordTried: 3 characters are red at once, 8 and 72 are not, 73 is again. size()
            // counts UTF-16 units, so most emoji count as two or more.
            red = (text.size() >= 1 && text.size() <= 7) || text.size() > 72 || (m.passwordTried && text.isEmpty());
        }
        if (_caption->text() != caption) _caption->setText(caption);
        setLabelColor(_caption, red ? signinm::kError : withAlpha(signinm::kWhite, 0.45));
        _captionRed = red;
        // While busy the link keeps its active look but holds an empty function, which
        // SecondaryLink::tap ignores.
        if (_forgot) _forgot->setArgs(m.busy ? std::function<void()>() : m.onForgotPassword, true);
        if (_terms) {
            _terms->setArgs(m.termsAccepted, m.onTermsChanged, m.onOpenLegal);
            // The reminder waits for confirmTried and goes away on the first refresh with the
            // terms accepted.
            _termsError->setVisible(m.confirmTried && !m.termsAccepted);
        }
        _error->setError(m.error);
        _actions->refresh(m);
    }

    bool captionRed() const { return _captionRed; }

private:
    bool _repetition;
    bool _signIn = false;
    bool _captionRed = false;
    StepModel _model;
    PasswordField *_field;
    QLabel *_caption;
    // This pointer and the next two stay null where the step lacks the row. _termsError is created
    // together with _terms, so refresh() tests only _terms for both.
    SecondaryLink *_forgot = nullptr;
    TermsAcceptRow *_terms = nullptr;
    QLabel *_termsError = nullptr;
    ErrorLine *_error;
    ActionRow *_actions;
};

// ---- Reset-code step --------------------------------------------------------------------------

class ResetCodeStep : public StepView {
public:
    ResetCodeStep(const StepModel &m, bool phone, QWidget *parent)
        : StepView(parent) {
        setObjectName(QStringLiteral("reset-code"));
        QVBoxLayout *column = stepColumn(this, QStringLiteral("assets/lottie/newmail.json"), signinm::kCodeAnimation,
                                         l10n::tr("Восстановление пароля"), phone);
        _line = textLabel(QString(), 13, 400, withAlpha(signinm::kWhite, signinm::kDimmedLine), this);
        _line->setObjectName(QStringLiteral("step-line"));
        column->addWidget(_line);
        column->addSpacing(signinm::kCodeBoxesGap);
        // The 6 is also written out in the caption and in the line about the sent code, so another
        // length means changing those texts too.
        _boxes = new AuthCodeBoxes(6, m.codeCtrl, m.codeFocus, this);
        column->addWidget(_boxes);
        _dev = textLabel(QString(), 13, 600, signinm::kValid, this);
        _dev->setObjectName(QStringLiteral("auth-dev-code"));
        // The gap is a margin of the label itself, so none is left over when there is no code to
        // show.
        _dev->setContentsMargins(0, signinm::kCodeDevGap, 0, 0);
        column->addWidget(_dev);
        column->addSpacing(signinm::kCodeCaptionGap);
        QLabel *caption = textLabel(l10n::tr("6-значный код из письма — обязательно"), 11, 400,
                                    withAlpha(signinm::kWhite, 0.45), this);
        caption->setObjectName(QStringLiteral("auth-code-caption"));
        column->addWidget(caption);
        _error = new ErrorLine(this);
        column->addWidget(_error);
        column->addSpacing(signinm::kCodeActionsGap);
        _actions = new ActionRow(this);
        column->addWidget(_actions);
        column->addSpacing(signinm::kCodeResendGap);
        _resend = new SecondaryLink(l10n::tr("Отправить код ещё раз"), {}, true, this);
        _resend->setObjectName(QStringLiteral("auth-resend"));
        column->addWidget(_resend);
        if (m.captchaInUse) column->addWidget(new RecaptchaNotice(this));
        refresh(m);
    }

    void refresh(const StepModel &m) override {
        // emailCtrl must not be null. Blanks alone count as no address, and the line then speaks
        // of an account only conditionally.
        const QString email = m.emailCtrl->text().trimmed();
        const QString line =
            email.isEmpty()
                ? l10n::tr("Если аккаунт с этой почтой есть, мы отправили код. Проверьте входящие и папку «Спам».")
                : l10n::tr("Мы отправили 6-значный код на") + QLatin1Char(' ') + email;
        if (_line->text() != line) _line->setText(line);
        // An absent and an empty devCode both hide the label.
        const bool dev = m.devCode && !m.devCode->isEmpty();
        _dev->setVisible(dev);
        // The prefix stays as it is in every language.
        if (dev) _dev->setText(QStringLiteral("Тестовый код: ") + *m.devCode);
        _error->setError(m.error);
        _actions->refresh(m);
        // Drawn enabled always; does nothing while busy.
        _resend->setArgs(m.busy ? std::function<void()>() : m.onResendCode, true);
    }

private:
    QLabel *_line, *_dev;
    AuthCodeBoxes *_boxes;
    ErrorLine *_error;
    ActionRow *_actions;
    SecondaryLink *_resend;
};

}  // namespace

QString passwordLengthCaption(const QString &password) {
    // The limits repeat those in PasswordStep::refresh and have to change with them. The upper one
    // is named only once it is exceeded: 73 characters give the text about 72, while 0 to 72 give
    // the one about 8.
    if (password.size() > 72) return l10n::tr("Пароль: не длиннее") + QStringLiteral(" 72 ") + l10n::tr("символов");
    return l10n::tr("Пароль: минимум") + QStringLiteral(" 8 ") + l10n::tr("символов");
}

// Returns null for loading, which has no step view because StepForm shows a LoadingIndicator
// instead, so callers must allow for null. The flag passed to PasswordStep is its repetition.
StepView *makeStepView(const StepModel &m, bool phone, QWidget *parent) {
    switch (m.step) {
    case Step::loading: return nullptr;
    case Step::qr: return makeQrStep(m, phone, parent);
    case Step::email: return new EmailStep(m, phone, parent);
    case Step::profile: return makeProfileStep(m, phone, parent);
    case Step::password: return new PasswordStep(m, phone, false, parent);
    case Step::confirmPassword: return new PasswordStep(m, phone, true, parent);
    case Step::resetCode: return new ResetCodeStep(m, phone, parent);
    case Step::resetPassword: return new PasswordStep(m, phone, false, parent);
    case Step::resetConfirm: return new PasswordStep(m, phone, true, parent);
    }
    return nullptr;
}

// ---- StepForm ---------------------------------------------------------------------------------

StepForm::StepForm(bool phone, QWidget *parent)
    : QWidget(parent),
      _phone(phone) {
    setObjectName(QStringLiteral("StepForm"));
    // _anim carries the progress of one switch from 0 to 1; _apply turns it into opacity and
    // offset, and _finish drops the outgoing step at the end.
    _anim.setDuration(signinm::kStepSwitchMs);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _apply(v.toDouble()); });
    connect(&_anim, &QVariantAnimation::finished, this, [this] { _finish(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Takes each new model. If the step is the same, its view is refreshed in place and keeps its
// widgets; otherwise the view becomes _old, a new one is built as _current, and both are animated
// until _finish() removes _old. At rest _old is null.
void StepForm::setModel(const StepModel &model) {
    const QString key = stepKey(model.step);
    if (model.step == Step::loading) {
        if (!_loading) {
            _loading = new LoadingIndicator(this);
            _loading->show();
            // Called directly because adding the indicator does not resize the form, and
            // resizeEvent is what centres it. The handler ignores its argument, so null will do.
            resizeEvent(nullptr);
        }
    } else if (_loading) {
        _loading->hide();
        _loading->deleteLater();
        _loading = nullptr;
    }
    // While loading there is no _current, so a repeated loading model runs on through the code
    // below and ends in _finish() with nothing to animate.
    if (_current && key == _key) {
        _current->refresh(model);
        return;
    }
    _key = key;
    if (_anim.state() == QAbstractAnimation::Running) {
        // Stopping before the end does not emit finished, so _finish() is called by hand. It
        // removes the step still fading out and frees _old for the one that was coming in.
        _anim.stop();
        _finish();
    }
    if (_old) _old->deleteLater();
    _old = _current;
    // A step that implements LeavingStep is told before its successor is built. Casting a null
    // _old gives null, so the first step needs no check of its own.
    if (auto *quitting = dynamic_cast<LeavingStep *>(_old.data())) quitting->leaving();
    _current = makeStepView(model, _phone, this);
    if (_current) _current->installEventFilter(this);
    if (_current) {
        // Placed before show(), so the step does not first appear with a default geometry. Without
        // a height for this width it takes the height of the form.
        _current->setGeometry(0, 0, width(),
                              _current->heightForWidth(width()) > 0 ? _current->heightForWidth(width()) : height());
        _current->show();
    }
    // The first call reports the changed height to the surrounding layout; the second places the
    // step now, even if the form's own size stays the same.
    updateGeometry();
    resizeEvent(nullptr);
    // With only one step to show, as at the start or on the way to or from loading, there is
    // nothing to blend, so the switch ends at once. Reduced motion ends it here as well.
    if (!_old || !_current || motionReduced(this)) {
        _finish();
        return;
    }
    // Each switch gets new effects. The widget owns its effect and deletes it when another is set
    // or when _finish() clears it.
    _old->setGraphicsEffect(new SlideFade(_old));
    _current->setGraphicsEffect(new SlideFade(_current));
    // Sets the starting pose before the animation runs: the new step fully transparent and
    // shifted, the old one opaque and in place.
    _apply(0);
    _anim.start();
}

void StepForm::_apply(double t) {
    // Each step's own value v runs to 1 when it is in place and to 0 when it is gone: the incoming
    // one eases out, the outgoing one eases in. Both fade with v and sit (1 − v) · 8 % of the
    // width to the right, so the old step slides away as the new one slides in.
    const QEasingCurve in(QEasingCurve::OutQuart), out(QEasingCurve::InQuart);
    const auto place = [this](StepView *view, double v) {
        // A view that is null or has no SlideFade is passed over.
        if (auto *effect = view ? dynamic_cast<SlideFade *>(view->graphicsEffect()) : nullptr)
            effect->set(v, (1 - v) * signinm::kStepSlide * width());
    };
    // At t = 0.5 OutQuart gives 0.9375 and InQuart 0.0625, so both steps stand at v = 0.9375. In a
    // form 400 wide, with a slide of 0.08, each is then drawn 0.0625 × 0.08 × 400 = 2 px to the
    // right.
    place(_current, in.valueForProgress(t));
    place(_old, 1 - out.valueForProgress(t));
}

double StepForm::shiftOf(const StepView *view) const {
    auto *effect = view ? dynamic_cast<SlideFade *>(view->graphicsEffect()) : nullptr;
    // A view without the effect is at rest, so its offset is 0.
    return effect ? effect->dx() : 0;
}

double StepForm::opacityOf(const StepView *view) const {
    auto *effect = view ? dynamic_cast<SlideFade *>(view->graphicsEffect()) : nullptr;
    // Without an effect a visible view counts as 1, a hidden or null one as 0.
    return effect ? effect->opacity() : (view && view->isVisible() ? 1 : 0);
}

// Ends a switch, whether the animation ran out, was cut short or was never started; either view
// may be null.
void StepForm::_finish() {
    if (_old) {
        _old->hide();
        // Hidden at once but deleted later, because the switch may come from a callback of one of
        // the old step's own widgets, whose code still has to return.
        _old->deleteLater();
        _old = nullptr;
    }
    // Clearing the effect deletes it and lets the step paint directly again.
    if (_current) _current->setGraphicsEffect(nullptr);
}

bool StepForm::eventFilter(QObject *watched, QEvent *event) {
    // A step that grows or shrinks on a refresh (an error line, a caption) tells its own layout
    // only; the form passes the new height on, so the frame places the whole form again instead
    // of squeezing the step into its old height.
    if (event->type() == QEvent::LayoutRequest && watched == _current.data()) {
        // Only the current step gets here: the outgoing one still has this filter installed, but
        // its layout no longer decides the height.
        updateGeometry();
        resizeEvent(nullptr);
    }
    return QWidget::eventFilter(watched, event);
}

QSize StepForm::sizeHint() const {
    // The hint uses the desktop width even when _phone is set, and the height is worked out for
    // that width.
    const int width = signinm::kDesktopFormWidth;
    return {width, heightForWidth(width)};
}

int StepForm::heightForWidth(int width) const {
    // _old is left out, so the form asks for the new step's height from the start of a switch.
    // With neither a step nor the indicator the result is 0.
    int h = 0;
    if (_current)
        h = std::max(h,
                     _current->hasHeightForWidth() ? _current->heightForWidth(width) : _current->sizeHint().height());
    if (_loading) h = std::max(h, _loading->sizeHint().height());
    return h;
}

void StepForm::resizeEvent(QResizeEvent *) {
    // During a switch both steps lie on top of each other at the same origin; the slide exists
    // only in what SlideFade paints.
    for (StepView *view : {_current.data(), _old.data()}) {
        if (!view) continue;
        const int h = view->hasHeightForWidth() ? view->heightForWidth(width()) : view->sizeHint().height();
        // The step fills the form but is not squeezed below its own need: one that needs 520 gets
        // 600 in a form 600 high, and still 520 in one of 480.
        view->setGeometry(0, 0, width(), std::max(h, height()));
    }
    if (_loading) {
        const QSize size = _loading->sizeHint();
        _loading->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                              size.height());
    }
}

}  // namespace signin

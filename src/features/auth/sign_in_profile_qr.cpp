// The registration's profile step and the QR sign-in step of the sign-in card.

#include "features/auth/auth_fields.h"
#include "features/auth/auth_validation.h"
#include "features/auth/avatar_picker.h"
#include "features/auth/qr_code.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/sign_in_steps_internal.h"
#include "features/auth/signin_metrics.h"
#include "l10n/l10n.h"
#include "util/text_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace signin {

namespace {

// Collects the name, tag and avatar for registration, and runs a QR sign-in for as long as its
// step is shown. Both steps are fed by refresh() with the newest StepModel; typed text lives in
// the model's TextCtrl objects and actions go out through its callbacks. QrStep asks for a code
// once the event loop runs, hands token and status on to QrCodeCard, and on leaving cancels what
// it started. QrCodeCard reduces the two to one state and paints the code from an image it keeps
// between refreshes.
const char *const kPersonIcon = "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 20c0-4 3.6-6 8-6s8 2 8 6";
const char *const kTagIcon = "M4 9h16M4 15h16M10 3 8 21M16 3l-2 18";

// The constructor builds the controls once and refresh() then changes just their colours, captions
// and arguments, so the fields keep their cursor and focus while the user types.
class ProfileStep : public StepView {
public:
    ProfileStep(const StepModel &m, bool phone, QWidget *parent)
        : StepView(parent) {
        setObjectName(QStringLiteral("profile"));
        QVBoxLayout *column =
            stepColumn(this, QStringLiteral("assets/lottie/register.json"), 180, l10n::tr("Регистрация"), phone);
        column->addWidget(
            textLabel(l10n::tr("Расскажите о себе — укажите имя и, при желании, тег для быстрого поиска."), 13, 400,
                      withAlpha(signinm::kWhite, 0.55), this));
        column->addSpacing(24);
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        // The clear action is handed over just while there is an avatar; otherwise the picker gets
        // an empty function. refresh() repeats the same rule.
        _picker = new AvatarPicker(m.avatarBytes, m.nameCtrl->text(), m.onPickAvatar,
                                   m.avatarBytes ? m.onClearAvatar : std::function<void()>(), this);
        row->addWidget(_picker, 0, Qt::AlignTop);
        auto *fields = new QVBoxLayout;
        fields->setSpacing(0);
        // Copied out because the model passed in is a reference that may be gone by the time Enter
        // is pressed in the name field. Enter there moves the focus on to the tag.
        FocusNode *tagFocus = m.tagFocus;
        _name = new GlassField({.ctrl = m.nameCtrl,
                                .focus = m.nameFocus,
                                .icon = kPersonIcon,
                                .hint = l10n::tr("Анна"),
                                .border = withAlpha(signinm::kWhite, signinm::kFieldBorder),
                                .onChanged =
                                    [this](const QString &) {
                                        // Goes through the stored _model, not the constructor's
                                        // argument, so an edit reaches the callback of the latest
                                        // refresh.
                                        if (_model.onEdited) _model.onEdited();
                                    },
                                .onSubmit =
                                    [tagFocus] {
                                        if (tagFocus) tagFocus->requestFocus();
                                    }},
                               this);
        _name->setObjectName(QStringLiteral("auth-name"));
        fields->addWidget(_name);
        fields->addSpacing(6);
        _nameCaption =
            textLabel(l10n::tr("Отображаемое имя — обязательно"), 11, 400, withAlpha(signinm::kWhite, 0.45), this);
        _nameCaption->setObjectName(QStringLiteral("auth-name-caption"));
        fields->addWidget(_nameCaption);
        fields->addSpacing(14);
        _tag = new GlassField({.ctrl = m.tagCtrl,
                               .focus = m.tagFocus,
                               .icon = kTagIcon,
                               .hint = QStringLiteral("anna_k"),
                               .border = withAlpha(signinm::kWhite, signinm::kFieldBorder),
                               .onChanged =
                                   [this](const QString &) {
                                       if (_model.onEdited) _model.onEdited();
                                   },
                               .onSubmit =
                                   [this] {
                                       // The tag is the last field, so Enter here acts as the
                                       // step's next button.
                                       if (_model.onNext) _model.onNext();
                                   }},
                              this);
        _tag->setObjectName(QStringLiteral("auth-tag"));
        fields->addWidget(_tag);
        fields->addSpacing(6);
        _tagCaption = textLabel(QString(), 11, 400, withAlpha(signinm::kWhite, 0.45), this);
        _tagCaption->setObjectName(QStringLiteral("auth-tag-caption"));
        fields->addWidget(_tagCaption);
        row->addLayout(fields, 1);
        column->addLayout(row);
        _error = new ErrorLine(this);
        column->addWidget(_error);
        column->addSpacing(24);
        _actions = new ActionRow(this);
        column->addWidget(_actions);
        // Must stay last: it touches each control created above, and it fills _model, without
        // which the field callbacks would find nothing to call.
        refresh(m);
    }

    void refresh(const StepModel &m) override {
        _model = m;
        _picker->setArgs(m.avatarBytes, m.nameCtrl->text(), m.onPickAvatar,
                         m.avatarBytes ? m.onClearAvatar : std::function<void()>());
        // A missing name turns red after an attempt to go on, not while the step is still
        // untouched. A name of two spaces is trimmed to nothing and counts as missing.
        const bool nameError = m.profileTried && m.nameCtrl->text().trimmed().isEmpty();
        // The tag is checked on each refresh, without waiting for an attempt, so a wrong one shows
        // while it is being typed.
        const bool tagError = !isValidTag(m.tagCtrl->text());
        _name->setBorder(nameError ? withAlpha(signinm::kError, 0.5)
                                   : withAlpha(signinm::kWhite, signinm::kFieldBorder));
        setLabelColor(_nameCaption, nameError ? signinm::kError : withAlpha(signinm::kWhite, 0.45));
        _tag->setBorder(tagError ? withAlpha(signinm::kError, 0.5) : withAlpha(signinm::kWhite, signinm::kFieldBorder));
        const QString tagCaption =
            tagError ? l10n::tr("Тег: 3–32 символа, латиница, цифры и _") : l10n::tr("Тег для поиска — необязательно");
        if (_tagCaption->text() != tagCaption) _tagCaption->setText(tagCaption);
        setLabelColor(_tagCaption, tagError ? signinm::kError : withAlpha(signinm::kWhite, 0.45));
        _error->setError(m.error);
        _actions->refresh(m);
    }

private:
    // A copy of the last model. Its field and focus pointers still belong to the card, which must
    // keep them alive as long as this step.
    StepModel _model;
    AvatarPicker *_picker;
    GlassField *_name, *_tag;
    QLabel *_nameCaption, *_tagCaption;
    ErrorLine *_error;
    ActionRow *_actions;
};

// A label that runs an action on a click.
class LinkLabel : public QLabel {
public:
    explicit LinkLabel(QWidget *parent)
        : QLabel(parent) {
        // The text is shown as it is; anything in it that looks like markup is not interpreted.
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
    }
    // Set by the owner after construction; while it is empty, clicks do nothing.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The button must come up inside the label, so dragging off it before releasing calls the
        // action off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
};

}  // namespace

// ---- QR code card -----------------------------------------------------------------------------

QrCodeCard::QrCodeCard(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("QrCodeCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The box has a fixed size and holds the failure text, the refresh link and the preparing text
    // between two stretches. The hidden ones take no room, so whichever are shown stand in the
    // middle, and the card keeps its size from one state to the next.
    _box = new QWidget(this);
    _box->setFixedSize(signinm::kQrBox, signinm::kQrBox);
    column->addWidget(_box, 0, Qt::AlignHCenter);
    auto *inner = new QVBoxLayout(_box);
    inner->setContentsMargins(12, 12, 12, 12);
    inner->addStretch(1);
    _message = textLabel(QString(), 13, 600, signinm::kNearBlack, _box, Qt::AlignCenter);
    inner->addWidget(_message);
    inner->addSpacing(10);
    auto *refresh = new LinkLabel(_box);
    refresh->setObjectName(QStringLiteral("auth-qr-refresh"));
    refresh->setText(l10n::tr("Обновить"));
    refresh->setFont(ts(signinm::kQrViolet, {.size = 13, .weight = 700}).font());
    setLabelColor(refresh, signinm::kQrViolet);
    refresh->setAlignment(Qt::AlignCenter);
    // Reads _onRefresh at the moment of the click, because setState replaces it on each refresh.
    refresh->onTap = [this] {
        if (_onRefresh) _onRefresh();
    };
    _refresh = refresh;
    inner->addWidget(_refresh);
    _preparing = textLabel(l10n::tr("Подготовка кода…"), 12.5, 400, signinm::kGrey, _box, Qt::AlignCenter);
    inner->addWidget(_preparing);
    inner->addStretch(1);
    column->addSpacing(12);
    _scanned = textLabel(l10n::tr("Отсканировано — подтвердите вход на телефоне"), 12.5, 600, signinm::kLink, this,
                         Qt::AlignCenter);
    // Wrapped to the box's width, with the height of the lines it wraps to: laid out by its
    // one-line hint it got a line's height for two and spilled up onto the code.
    _scanned->setFixedWidth(signinm::kQrBox);
    _scanned->setMinimumHeight(_scanned->heightForWidth(signinm::kQrBox));
    _scanned->setObjectName(QStringLiteral("auth-qr-scanned"));
    column->addWidget(_scanned);
    // The box is a plain widget without a paint method of its own; eventFilter draws its white
    // ground and the code.
    _box->installEventFilter(this);
}

// Takes the newest token and status together. The order matters: the state is settled first, then
// the visibility of the texts follows from it, and the token is stored after it has been compared.
void QrCodeCard::setState(std::optional<QString> token, QString status, std::function<void()> onRefresh) {
    _onRefresh = std::move(onRefresh);
    const bool failed = status == QLatin1String("ERROR") || status == QLatin1String("EXPIRED");
    // Failure is tested before the token, so an expired code disappears even though its token is
    // still given. No token and no failure means preparing. A token with another status, SCANNED
    // included, keeps the code on view.
    _state = failed ? State::failed : (!token ? State::preparing : State::code);
    _message->setVisible(failed);
    _refresh->setVisible(failed);
    if (failed)
        _message->setText(status == QLatin1String("ERROR") ? l10n::tr("Не удалось создать QR-код")
                                                           : l10n::tr("QR-код истёк"));
    _preparing->setVisible(_state == State::preparing);
    // The token is compared with that of the previous call, so a refresh with an unchanged token
    // does not render again. Storing _token before this line would make the two equal and no code
    // would be rendered.
    if (_state == State::code && token != _token) _code = renderQr(*token, signinm::kQrCode);
    _token = token;
    // Keeps its place while hidden, so the card does not jump when a scan is reported.
    QSizePolicy policy = _scanned->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    _scanned->setSizePolicy(policy);
    _scanned->setVisible(status == QLatin1String("SCANNED"));
    // The state and the image are painted by the filter, not by child widgets, so the box has to
    // be asked to repaint.
    _box->update();
}

// Asks isHidden, which tells what setState decided for this label. isVisible would also be false
// while the card or its window is not on screen yet. scannedShown does the same.
QString QrCodeCard::message() const { return _message->isHidden() ? QString() : _message->text(); }
bool QrCodeCard::preparing() const { return _state == State::preparing; }
bool QrCodeCard::scannedShown() const { return !_scanned->isHidden(); }
void QrCodeCard::tapRefresh() {
    // Does what a click on the link does, under the condition that makes the link visible.
    if (_onRefresh && _state == State::failed) _onRefresh();
}

bool QrCodeCard::eventFilter(QObject *watched, QEvent *event) {
    // Painting on another widget is allowed here because the box's own paint event is being
    // delivered at this moment.
    if (watched == _box && event->type() == QEvent::Paint) {
        QPainter painter(_box);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(signinm::kWhite);
        painter.drawRoundedRect(QRectF(_box->rect()), signinm::kQrRadius, signinm::kQrRadius);
        if (_state == State::code && !_code.isNull()) {
            // Smoothing is switched off so that the edges of the code's squares stay sharp if the
            // image has to be scaled.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            // The same margin on both axes centres the code in the box.
            const QPointF at((signinm::kQrBox - signinm::kQrCode) / 2.0, (signinm::kQrBox - signinm::kQrCode) / 2.0);
            painter.drawImage(QRectF(at, QSizeF(signinm::kQrCode, signinm::kQrCode)), _code);
        }
        // The event goes on to the box, and its child labels are painted afterwards, on top of the
        // white ground.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// Pairs the start of a QR sign-in with its cancellation. If the step is left before the timer
// fires, neither callback runs; if it is left later, one start is followed by one cancel, however
// often leaving() is called.
class QrStep : public StepView, public LeavingStep {
public:
    QrStep(const StepModel &m, bool phone, QWidget *parent)
        : StepView(parent),
          _onCancel(m.onCancelQr) {
        setObjectName(QStringLiteral("qr"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(makeWelcomeTitle(phone ? 24 : 26, this));
        column->addSpacing(phone ? 14 : 18);
        // The product name stays as it is in every language.
        column->addWidget(textLabel(l10n::tr("Отсканируйте код в приложении") + QStringLiteral(" Hadrel Chat ") +
                                        l10n::tr("на телефоне, чтобы войти без пароля"),
                                    13, 400, withAlpha(signinm::kWhite, 0.55), this, Qt::AlignCenter));
        column->addSpacing(phone ? 18 : 22);
        _card = new QrCodeCard(this);
        column->addWidget(_card, 0, Qt::AlignHCenter);
        column->addSpacing(phone ? 16 : 20);
        _email = new SecondaryLink(l10n::tr("Продолжить с почтой"), m.onContinueWithEmail, true, this);
        _email->setObjectName(QStringLiteral("auth-qr-email"));
        column->addWidget(_email);
        refresh(m);
        // Starts after the first frame, and only while the step is still shown.
        QPointer<QrStep> self(this);
        // Copied because the model reference is no longer valid when the timer fires.
        const auto start = m.onStartQr;
        // With this step as its context the timer is dropped if the step is destroyed first. The
        // _left test covers a step that still exists but is already on its way out.
        QTimer::singleShot(0, this, [self, start] {
            if (self && !self->_left && start) {
                // Set before the call, so that a leave set off by start() itself still cancels.
                self->_started = true;
                start();
            }
        });
    }
    // Covers a step that is destroyed without having been told to leave; after an earlier
    // leaving() this does nothing.
    ~QrStep() override { leaving(); }

    void leaving() override {
        if (_left) return;
        // Set before the callback, so that a second call made from within it returns at once.
        _left = true;
        if (_started && _onCancel) _onCancel();
    }

    void refresh(const StepModel &m) override {
        // The start callback doubles as the card's refresh action: after a failure or an expiry,
        // the link asks for a new code the same way the step asked for the first.
        _card->setState(m.qrToken, m.qrStatus, m.onStartQr);
        _email->setArgs(m.onContinueWithEmail, true);
    }

private:
    std::function<void()> _onCancel;
    QrCodeCard *_card;
    SecondaryLink *_email;
    bool _left = false;
    bool _started = false;
};

}  // namespace

// The step classes stay private to this source; callers work with them through StepView. The
// parent passed in owns the new view.
StepView *makeProfileStep(const StepModel &m, bool phone, QWidget *parent) { return new ProfileStep(m, phone, parent); }
StepView *makeQrStep(const StepModel &m, bool phone, QWidget *parent) { return new QrStep(m, phone, parent); }

}  // namespace signin

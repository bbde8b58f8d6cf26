// The authentication gate, the e-mail and authenticator challenge screens and the ban screen.

#include "features/auth/auth.h"

#include "app/title_bar.h"
#include "features/auth/auth_fields.h"
#include "features/auth/auth_sign_in.h"
#include "features/auth/sign_in_shared_widgets.h"
#include "features/auth/sign_in_steps_internal.h"
#include "features/auth/signin_metrics.h"
#include "features/mobile/press_scale.h"
#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "util/text_style.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/system_aware_horizontal_drag.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

// The gate and the challenges both ask here, so they change layout at the same width. A width of
// exactly kWideMinWidth is wide, and NaN counts as narrow.
bool isWideWindow(double width) { return !std::isnan(width) && width >= signinm::kWideMinWidth; }

// ---- AuthGate ---------------------------------------------------------------------------------

AuthGate::AuthGate(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("AuthGate"));
    _content = new QWidget;
    _background = new AuthBackground(_content, false, this);
    // Only the status is watched here; errors, the busy flag and the test code reach a challenge
    // through its own connection to AppState::changed. The cast is needed because the selector
    // gets a const state and calls auth() on a non-const one.
    observeSlice(
        this, &state, [](const AppState &s) { return int(const_cast<AppState &>(s).auth().status); },
        [this](const int &status) { _show(AuthStatus(status)); });
}

// Swaps the screen for the one that fits the status. The same status with a live screen changes
// nothing, so digits typed into a challenge are kept. A status without a case of its own leads to
// the sign-in form.
void AuthGate::_show(AuthStatus status) {
    if (_status == int(status) && _screen) return;
    _status = int(status);
    if (_screen) {
        // The old screen is hidden now but deleted from the event loop. The status may change
        // inside one of its own calls, such as back() calling logout(), and a plain delete would
        // destroy the screen while that call is still running.
        _screen->hide();
        _screen->deleteLater();
    }
    QWidget *screen = nullptr;
    switch (status) {
    case AuthStatus::awaitingTotp: screen = new TotpChallenge(_state, _content); break;
    case AuthStatus::awaitingEmail: screen = new EmailChallenge(_state, _content); break;
    case AuthStatus::permanentlyBanned: screen = new PermanentlyBannedScreen(_content); break;
    default: screen = new AuthSignIn(_state, _content); break;
    }
    _screen = screen;
    // A new challenge is told the last width the gate was given, so it takes the right layout
    // before it is shown. A screen that is not a CodeChallenge is passed over.
    if (auto *challenge = dynamic_cast<CodeChallenge *>(screen)) challenge->reframe(_width);
    _place();
    // A child added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    screen->show();
}

void AuthGate::reframe(double width) {
    _width = width;
    const bool wide = isWideWindow(width);
    if (auto *challenge = dynamic_cast<CodeChallenge *>(_screen.data())) challenge->reframe(width);
    // The frame is rebuilt only when the layout swaps between wide and narrow, or when neither the
    // title bar nor the guard exists, as on a first call. A wide window has the title bar and no
    // guard; a narrow one has the guard, which _place() creates, and no title bar. Both are
    // deleted first, so the two do not stand together.
    if (wide != _wide || (!_titleBar && !_guard)) {
        _wide = wide;
        delete _titleBar;
        _titleBar = nullptr;
        delete _guard;
        _guard = nullptr;
        if (wide) {
            _titleBar = new AuthTitleBar(_content);
            _titleBar->show();
        }
        _background->setCompact(!wide);
    }
    _place();
}

void AuthGate::_place() {
    _background->setGeometry(rect());
    // The screen gets the height left below the title bar, or all of it in the narrow layout. The
    // lower bound of zero covers a window shorter than the bar.
    const int top = _titleBar ? titlebar::kHeight : 0;
    if (_titleBar) _titleBar->setGeometry(0, 0, width(), titlebar::kHeight);
    if (_screen) _screen->setGeometry(0, top, width(), std::max(0, height() - top));
    if (!_wide && !_guard) {
        // Insets of the system's safe area are zero on the desktop; the side strips start 24 below it.
        _guard = new SystemGestureGuard({.bottomMin = 0, .bottomRightGap = 0, .top = 24, .sides = true, .bottom = true},
                                        _content);
        _guard->setGeometry(_content->rect());
        _guard->show();
    }
    // Raised on each pass, because a screen made later by _show() would otherwise lie above the
    // guard.
    if (_guard) _guard->raise();
}

void AuthGate::resizeEvent(QResizeEvent *) {
    const QWidget *win = window();
    // The layout goes by the width of the window, as in the CodeChallenge constructor, and not by
    // the gate's own. The gate's width is used when the gate is itself the window.
    reframe(win && win != this ? win->width() : width());
}

// ---- Challenges -------------------------------------------------------------------------------

namespace {

class DevCodeHint : public QWidget {
public:
    DevCodeHint(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("auth-dev-code-hint"));
        setFixedHeight(44);
        setCursor(Qt::PointingHandCursor);
    }
    void setCode(const QString &code) {
        _code = code;
        update();
    }
    void tap() {
        platform::Clipboard::instance().setText(_code);
        _state.showToast(l10n::tr("Код скопирован"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(signinm::kValid, 0.35), 1));
        painter.setBrush(signinm::kDevStrip);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // The strip is 44 high, so the icon sits at y = (44 − 16) / 2 = 14. The text starts at 36,
        // which is margin 12, icon 16 and gap 8; its width of width() − 48 leaves 12 free on the
        // right.
        SvgIcon::paint(painter, QRectF(12, (height() - 16) / 2.0, 16, 16),
                       {.path = QStringLiteral("M9 3h6v4H9zM6 5h12v16H6z"),
                        .size = 16,
                        .color = signinm::kValid,
                        .strokeWidth = 2});
        painter.setFont(ts(signinm::kWhite, {.size = 13, .weight = 600}).font());
        painter.setPen(signinm::kValid);
        // The prefix stays as it is in every language.
        painter.drawText(QRectF(36, 0, width() - 48, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("Тестовый код: ") + _code);
        painter.setFont(ts(signinm::kWhite, {.size = 11}).font());
        painter.setPen(withAlpha(signinm::kWhite, 0.5));
        painter.drawText(QRectF(0, 0, width() - 12, height()), Qt::AlignRight | Qt::AlignVCenter,
                         l10n::tr("нажмите, чтобы скопировать"));
    }

private:
    AppState &_state;
    QString _code;
};

class EditableEmail : public QWidget {
public:
    EditableEmail(std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("auth-editable-email"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(22);
    }
    void setAddress(const QString &address) {
        _address = address;
        update();
    }
    // Must keep the same lead text as paintEvent(), because CodeChallenge::line() returns this as
    // what the screen says.
    QString text() const { return l10n::tr("Мы отправили код на ") + _address; }

protected:
    void enterEvent(QEnterEvent *) override { _hover = true, update(); }
    void leaveEvent(QEvent *) override { _hover = false, update(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = ts(signinm::kWhite, {.size = 13}).font();
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const QString lead = l10n::tr("Мы отправили код на ");
        painter.setPen(withAlpha(signinm::kWhite, 0.6));
        painter.drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, lead);
        // The address starts where the lead text ends, by its measured width, since the length of
        // the lead depends on the language. The pencil follows 4 after the measured end of the
        // address.
        const double x = metrics.horizontalAdvance(lead);
        QFont address = font;
        address.setUnderline(_hover);
        painter.setFont(address);
        painter.setPen(signinm::kAccentFrom);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, _address);
        const double end = x + QFontMetricsF(address).horizontalAdvance(_address) + 4;
        SvgIcon::paint(painter, QRectF(end, (height() - 12) / 2.0, 12, 12),
                       {.path = QStringLiteral("M4 20h4L19 9l-4-4L4 16zM14 6l4 4"),
                        .size = 12,
                        .color = _hover ? signinm::kAccentFrom : withAlpha(signinm::kWhite, 0.5),
                        .strokeWidth = 2});
    }

private:
    std::function<void()> _onTap;
    QString _address;
    bool _hover = false;
};

class GlassCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(signinm::kWhite, 0.08), 1));
        painter.setBrush(signinm::kGlassCard);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), signinm::kGlassCardRadius,
                                signinm::kGlassCardRadius);
    }
};

class IconSquare : public QWidget {
public:
    explicit IconSquare(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(signin::accentGradient(rect()));
        painter.drawRoundedRect(QRectF(rect()), 22, 22);
        SvgIcon::paint(painter, QRectF(19, 19, 34, 34),
                       {.path = QStringLiteral("M12 3l7 3v6c0 4.5-3 7.5-7 9-4-1.5-7-4.5-7-9V6zM9 12l2 2 4-4"),
                        .size = 34,
                        .color = signinm::kWhite,
                        .strokeWidth = 1.8});
    }
};

}  // namespace

// Pointers into the widget tree of the latest _build(); the widgets belong to the scroll area, not
// to this struct. On the authenticator screen editable, dev, devGap and resend stay null, so code
// that serves both screens must check them first.
struct CodeChallenge::Parts {
    QLabel *title = nullptr;
    QLabel *line = nullptr;
    EditableEmail *editable = nullptr;
    DevCodeHint *dev = nullptr;
    QWidget *devGap = nullptr;  // the gap above the test code, shown with it
    QLabel *error = nullptr;
    signin::AnimatedButton *submit = nullptr;
    signin::SecondaryLink *resend = nullptr;
    signin::SecondaryLink *back = nullptr;
};

CodeChallenge::CodeChallenge(AppState &state, bool totp, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _totp(totp),
      _parts(std::make_unique<Parts>()) {
    setObjectName(totp ? QStringLiteral("TotpChallenge") : QStringLiteral("EmailChallenge"));
    connect(&_code, &signin::TextCtrl::changed, this, [this] { _onCodeChanged(); });
    connect(&state, &AppState::changed, this, [this] { _refresh(); });
    const QWidget *win = parent ? parent->window() : nullptr;
    _compact = win ? !isWideWindow(win->width()) : false;
    _build();
}

CodeChallenge::~CodeChallenge() {
    // The views go while the code and focus holders they are bound to still live.
    delete _scroll;
    _scroll = nullptr;
}

// Asks for the keys at each showing, one turn of the event loop later, when the showing is done.
// The request goes through the focus node, so it reaches the boxes that the latest _build() bound
// to it.
void CodeChallenge::showEvent(QShowEvent *) {
    QPointer<CodeChallenge> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->_focus.requestFocus();
    });
}

// The layouts differ in nesting and not just in sizes, so the whole tree is built again. Widths on
// the same side of the limit return at once, and dragging a window edge does not rebuild at each
// step.
void CodeChallenge::reframe(double windowWidth) {
    const bool compact = !isWideWindow(windowWidth);
    if (compact == _compact && _body) return;
    _compact = compact;
    _build();
}

// Can run more than once. Digits typed so far survive, because they live in _code and bindEditor
// copies them into the new editor. That copy does not change _code, so a rebuild does not submit
// the code again. The new boxes ask for the focus when they are first shown.
void CodeChallenge::_build() {
    // Deleting the scroll area deletes the views inside it, which leaves the old _parts pointing
    // at nothing; the fresh Parts on the next line drops those pointers.
    delete _scroll;
    _parts = std::make_unique<Parts>();
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click beside the boxes leaves the keys in them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    _scroll = scroll;
    auto *holder = new QWidget;
    auto *outer = new QVBoxLayout(holder);
    // Two flags give three layouts: the wide authenticator sits in a glass card, the wide e-mail
    // screen is a centred column of fixed width, and both narrow screens are a column that fills
    // the width between the margins.
    const bool card = _totp && !_compact;
    if (_compact) outer->setContentsMargins(24, 28, 24, 24);
    else outer->setContentsMargins(0, 24, 0, 24);
    outer->addStretch(1);
    QWidget *host = holder;
    GlassCard *glass = nullptr;
    if (card) {
        glass = new GlassCard(holder);
        glass->setObjectName(QStringLiteral("GlassCard"));
        host = glass;
    }
    _body = new QWidget(host);
    _body->setObjectName(QStringLiteral("challenge-body"));
    if (card) {
        auto *inner = new QVBoxLayout(glass);
        inner->setContentsMargins(56, 48, 56, 48);
        inner->addStretch(1);
        inner->addWidget(_body);
        inner->addStretch(1);
        glass->setMaximumSize(signinm::kGlassCardW, signinm::kGlassCardH);
        glass->setMinimumHeight(0);
        glass->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        outer->addWidget(glass, 10, Qt::AlignHCenter);
        // The 48 is 24 free on each side: in a challenge 500 wide the card gets 452, or
        // kGlassCardW if that is less. resizeEvent() applies the same rule, so change both
        // together.
        glass->setFixedWidth(std::min(signinm::kGlassCardW, std::max(0, width() - 48)));
    } else {
        if (!_compact) _body->setFixedWidth(signinm::kDesktopFormWidth);
        outer->addWidget(_body, 0, _compact ? Qt::Alignment() : Qt::AlignHCenter);
    }
    outer->addStretch(1);

    const Qt::Alignment centred = Qt::AlignHCenter;
    const Qt::Alignment textAlign = _totp ? (_compact ? Qt::AlignCenter : Qt::AlignLeft) : Qt::AlignLeft;
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!_totp) {
        column->addWidget(
            signin::makeAnimation(QStringLiteral("assets/lottie/newmail.json"), signinm::kCodeAnimation, _body), 0,
            centred);
        column->addSpacing(signinm::kCodeAnimationGap);
    } else if (_compact) {
        column->addWidget(new IconSquare(_body), 0, centred);
        column->addSpacing(20);
    }
    _parts->title =
        signin::textLabel(QString(), _totp ? 22 : (_compact ? 22 : 24), 800, signinm::kWhite, _body, textAlign);
    _parts->title->setObjectName(QStringLiteral("challenge-title"));
    column->addWidget(_parts->title);
    column->addSpacing(signinm::kCodeHeadingGap);
    _parts->line =
        signin::textLabel(QString(), 13, 400, withAlpha(signinm::kWhite, signinm::kDimmedLine), _body, textAlign);
    _parts->line->setObjectName(QStringLiteral("challenge-line"));
    column->addWidget(_parts->line);
    if (!_totp) {
        // A tap on the address runs back(), the same as the link at the bottom, and so logs out.
        _parts->editable = new EditableEmail([this] { back(); }, _body);
        column->addWidget(_parts->editable);
    }
    // The e-mail code screen is laid out as the reset-code step is; the authenticator keeps its own.
    column->addSpacing(_totp ? 24 : signinm::kCodeBoxesGap);
    auto *boxes = new signin::AuthCodeBoxes(6, &_code, &_focus, _body);
    column->addWidget(boxes);
    if (!_totp) {
        _parts->dev = new DevCodeHint(_state, _body);
        // The gap is a widget and not column spacing, because spacing would remain when the strip
        // is hidden.
        _parts->devGap = new QWidget(_body);
        _parts->devGap->setFixedHeight(signinm::kCodeDevGap);
        column->addWidget(_parts->devGap);
        column->addWidget(_parts->dev);
        column->addSpacing(signinm::kCodeCaptionGap);
        QLabel *caption = signin::textLabel(l10n::tr("6-значный код из письма — обязательно"), 11, 400,
                                            withAlpha(signinm::kWhite, 0.45), _body);
        caption->setObjectName(QStringLiteral("auth-code-caption"));
        column->addWidget(caption);
    }
    _parts->error =
        signin::textLabel(QString(), 13, 400, signinm::kError, _body, _totp ? Qt::AlignCenter : Qt::AlignLeft);
    _parts->error->setObjectName(QStringLiteral("auth-error"));
    // The top margin is part of the label, so it disappears together with the label when there is
    // no error.
    _parts->error->setContentsMargins(0, 14, 0, 0);
    column->addWidget(_parts->error);
    column->addSpacing(signinm::kCodeActionsGap);
    _parts->submit = new signin::AnimatedButton(_compact ? 54 : 52, _body);
    _parts->submit->setObjectName(QStringLiteral("auth-main"));
    column->addWidget(_parts->submit);
    column->addSpacing(_totp ? 10 : signinm::kCodeResendGap);
    if (!_totp) {
        _parts->resend = new signin::SecondaryLink(l10n::tr("Отправить код ещё раз"), {}, true, _body);
        _parts->resend->setObjectName(QStringLiteral("auth-resend"));
        column->addWidget(_parts->resend);
    }
    _parts->back = new signin::SecondaryLink(_totp ? l10n::tr("Отмена") : l10n::tr("Назад"), {}, true, _body);
    _parts->back->setObjectName(QStringLiteral("auth-back-link"));
    column->addWidget(_parts->back);

    scroll->setWidget(holder);
    // Must come after setWidget(), which turns on the automatic background fill of the widget it
    // takes. Left on, the holder would paint over the sign-in background.
    holder->setAutoFillBackground(false);
    scroll->setGeometry(rect());
    scroll->show();
    _refresh();
}

void CodeChallenge::resizeEvent(QResizeEvent *) {
    if (_scroll) _scroll->setGeometry(rect());
    // The card exists only on the wide authenticator screen. On the others the lookup gives null,
    // and only the scroll area follows the size.
    if (auto *glass = findChild<QWidget *>(QStringLiteral("GlassCard"))) {
        glass->setFixedWidth(std::min(signinm::kGlassCardW, std::max(0, width() - 48)));
        glass->setFixedHeight(std::min(signinm::kGlassCardH, std::max(0, height() - 48)));
    }
}

void CodeChallenge::paintEvent(QPaintEvent *) {}

QString CodeChallenge::title() const { return _parts->title->text(); }
QString CodeChallenge::line() const {
    // isHidden() gives the explicit state set by _refresh(), so the right text comes back even
    // while the screen itself is not on show.
    if (_parts->editable && !_parts->editable->isHidden()) return _parts->editable->text();
    return _parts->line->text();
}
QString CodeChallenge::errorText() const { return _parts->error->isHidden() ? QString() : _parts->error->text(); }

// Copies the controller's state into the views. It runs at the end of _build(), on each change of
// the app state and on each change of the code, so it must be cheap to repeat and must not assume
// that anything changed. It returns early once the state is disposed.
void CodeChallenge::_refresh() {
    if (_state.disposed || !_parts->title) return;
    AuthController &auth = _state.auth();
    // An error ends the attempt and lets a corrected code go off by itself again. Nothing is sent
    // from here: that waits for the next change of the code, in _onCodeChanged().
    if (auth.error) _autoSubmitted = false;
    if (_totp) {
        _parts->title->setText(l10n::tr("Подтверждение входа"));
        _parts->line->setText(l10n::tr("Введите 6-значный код из приложения-аутентификатора"));
    } else {
        const QString email = auth.user ? auth.user->email : QString();
        // This title stays as it is in every language.
        _parts->title->setText(auth.loginChallenge ? QStringLiteral("Новый вход") : l10n::tr("Подтвердите почту"));
        // The tappable address appears only outside a login challenge and when the address is
        // known. Otherwise the plain line takes its place; one of the two is hidden at any time.
        const bool editable = !auth.loginChallenge && !email.isEmpty();
        _parts->editable->setVisible(editable);
        _parts->line->setVisible(!editable);
        if (editable) _parts->editable->setAddress(email);
        else
            _parts->line->setText(auth.loginChallenge
                                      ? l10n::tr("Код отправили на почту. Если это не вы — никому его не сообщайте.")
                                      : l10n::tr("Мы отправили 6-значный код на вашу почту"));
        const bool dev = auth.devCode && !auth.devCode->isEmpty();
        _parts->dev->setVisible(dev);
        _parts->devGap->setVisible(dev);
        if (dev) _parts->dev->setCode(*auth.devCode);
    }
    _parts->error->setVisible(auth.error.has_value());
    if (auth.error) _parts->error->setText(*auth.error);
    _parts->submit->setState(
        l10n::tr("Подтвердить"), [this] { submit(); }, auth.busy, true);
    // While a call is running the links get an empty action. The busy checks inside resend() and
    // back() are still needed, since the tappable address calls back() without going through a
    // link.
    if (_parts->resend)
        _parts->resend->setArgs(
            auth.busy ? std::function<void()>() : [this] { resend(); }, true);
    _parts->back->setArgs(
        auth.busy ? std::function<void()>() : [this] { back(); }, true);
}

// The order matters: the old error is cleared first, so the refresh reads the state after that,
// and only then may the code go off. The sixth digit submits without a button press, once per
// attempt. After a refused code, removing a digit and typing another sends again, because the
// refresh that saw the error had reset _autoSubmitted.
void CodeChallenge::_onCodeChanged() {
    AuthController &auth = _state.auth();
    auth.clearError();
    _refresh();
    if (_code.text().size() >= 6 && !_autoSubmitted && !auth.busy) submit();
}

// Reached from the button and from _onCodeChanged(), so the checks are made here for both. A
// running call blocks a second one, and a code shorter than 6 is not sent: the focus goes back to
// the boxes instead.
void CodeChallenge::submit() {
    AuthController &auth = _state.auth();
    if (auth.busy) return;
    const QString code = _code.text().trimmed();
    if (code.size() < 6) {
        _focus.requestFocus();
        return;
    }
    // Set before the call, so a change of the code that arrives while it runs does not submit a
    // second time.
    _autoSubmitted = true;
    if (_totp) auth.verifyTotp(code);
    else auth.verifyEmail(code);
}

void CodeChallenge::resend() {
    AuthController &auth = _state.auth();
    if (!auth.busy) auth.resendEmailCode();
}

// Leaving a challenge means logging out. This method does not change the screen itself; the gate
// does so when the status changes.
void CodeChallenge::back() {
    AuthController &auth = _state.auth();
    if (!auth.busy) auth.logout();
}

// ---- PermanentlyBannedScreen ------------------------------------------------------------------

namespace {

const char *const kPadlock =
    "M7 11V7a5 5 0 0 1 10 0v4M6 11h12a1 1 0 0 1 1 1v9a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1v-9a1 1 0 0 1 1-1z";

class LockCircle : public QWidget {
public:
    explicit LockCircle(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(signin::accentGradient(rect()));
        painter.drawEllipse(QRectF(rect()));
        SvgIcon::paint(painter, QRectF(22, 22, 28, 28),
                       {.path = kPadlock, .size = 28, .color = signinm::kWhite, .strokeWidth = 2});
    }
};

}  // namespace

PermanentlyBannedScreen::PermanentlyBannedScreen(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PermanentlyBannedScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto *card = new QWidget(this);
    card->setMaximumWidth(signinm::kDesktopFormWidth);
    auto *column = new QVBoxLayout(card);
    column->setSpacing(0);
    auto *lock = new LockCircle(card);
    lock->setObjectName(QStringLiteral("ban-lock"));
    column->addWidget(lock, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    // The product name is never translated.
    auto *caption = signin::textLabel(QStringLiteral("Hadrel Chat"), 12, 600, withAlpha(signinm::kWhite, 0.55), card,
                                      Qt::AlignCenter);
    caption->setObjectName(QStringLiteral("ban-caption"));
    column->addWidget(caption);
    column->addSpacing(10);
    auto *sentence = signin::textLabel(
        l10n::tr("Ваши профили навсегда были заблокированы в системе") + QStringLiteral(" Hadrel Chat"), 18, 700,
        signinm::kWhite, card, Qt::AlignCenter);
    sentence->setObjectName(QStringLiteral("ban-sentence"));
    column->addWidget(sentence);
    // Centred through stretches rather than an alignment: an aligned card gets its one-line
    // height, and the wrapped sentence would push the caption onto the circle.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Stretch 100 against 1 on each side gives the card nearly the whole row until its maximum
    // width stops it; the rest goes to the two spacers in equal shares, which centres it.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

QString PermanentlyBannedScreen::sentence() const {
    // The label is found by the object name given in the constructor. The result is used
    // unchecked, so the name must stay the same in both places; caption() relies on its own name
    // in the same way.
    return findChild<QLabel *>(QStringLiteral("ban-sentence"))->text();
}
QString PermanentlyBannedScreen::caption() const { return findChild<QLabel *>(QStringLiteral("ban-caption"))->text(); }

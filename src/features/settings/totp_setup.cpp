// The two-factor set-up page. Its body is built anew whenever its shape changes (busy, loading,
// the enrolment, the turn-off step, the error line); the code lives in the page, so a rebuilt
// code field starts with the same digits and the focus. Answers that arrive after the page closed,
// or after another account signed in, change nothing here.

#include "features/settings/totp_setup.h"

#include "l10n/l10n.h"
#include "platform/clipboard/clipboard.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "theme/watch_tokens.h"
#include "util/selectable_editable_text.h"
#include "widgets/glass_surface.h"
#include "widgets/hover_button.h"
#include "widgets/keyboard_avoid.h"
#include "widgets/kit_controls.h"
#include "widgets/qr_code.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"
#include "widgets/text_block.h"

#include <QCoro/QCoroTask>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include "totp_setup_tokens.h"

namespace settings {

using l10n::tr;

// Runs the turning on and turning off of one-time codes in a panel over a scrim. Without 2FA the
// constructor queues _beginEnroll, which fetches the key and shows it as a QR picture and as text;
// with 2FA the page offers a turn-off step instead. Both code forms end in _submit. Requests wait
// in free coroutines, which call back into the page after checking that the page, the state and
// the account are still the same. Handlers change the page's fields first and call _rebuild after,
// since _rebuild takes a snapshot through _shape and builds header and body from it.
// AppState::closeTotpSetup is the common way out.
QString totpDigits(const QString &text) {
    QString out;
    // Compares with the ASCII range, so digits of other scripts, which QChar::isDigit would
    // accept, are dropped like letters and spaces.
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') out.append(c);
    // Cut after filtering, so separators do not use up places: "123 456-78" gives "123456".
    // Shorter input comes back short, and _submit checks the length.
    return out.left(6);
}

namespace {

inline constexpr double kPanelRadius = 24;
inline constexpr double kPanelMaxWidth = 420;
// A share of the page's height, unlike the two pixel values above it: a page 1000 high allows a
// panel of 920.
inline constexpr double kPanelMaxHeight = 0.92;
inline constexpr auto kCross = "M18 6 6 18M6 6l12 12";
inline constexpr auto kCopy =
    "M9 9h10a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H9a2 2 0 0 1-2-2V11a2 2 0 0 1 2-2ZM5 15H4a2 2 0 0 1-2-2V3a2 "
    "2 0 0 1 2-2h10a2 2 0 0 1 2 2v1";
inline constexpr auto kWarning =
    "M10.29 3.86 1.82 18a2 2 0 0 0 1.71 3h16.94a2 2 0 0 0 1.71-3L13.71 3.86a2 2 0 0 0-3.42 0ZM12 9v4M12 17h.01";
inline constexpr auto kKeyIcon = "M8 15a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM11 11h10M18 11v3M15 11v2";
inline constexpr auto kVerified = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6zM9 12l2 2 4-4";

namespace totp_setup {
QColor softText(const ThemeTokens &t) { return t.isDark() ? totp_setup_colours::kWhiteA128 : t.dim; }
}  // namespace totp_setup

// The block has no parent here; adding it to a body's layout gives it one, and it then goes away
// with that body on the next rebuild.
TextBlock *textBlock(const QString &text, TextStyle style, Qt::Alignment align = Qt::AlignLeft) {
    auto *block = new TextBlock;
    block->setText(text);
    block->setStyle(style);
    block->setAlignment(align);
    return block;
}

/// The page's action buttons: the filled primary, the destructive one on the kit surface (both
/// with a spinner while busy) and the ghost one.
class TotpButton : public QWidget {
public:
    enum class Kind { primary, danger, ghost };
    // The busy flag is fixed for the button's life. A change of the controller's busy state alters
    // the page's shape, and the rebuild makes new buttons. The ghost kind drops the flag, so
    // cancelling or closing stays possible while a request runs.
    TotpButton(AppState &state, Kind kind, QString label, bool busy, std::function<void()> onTap)
        : _state(state),
          _kind(kind),
          _label(std::move(label)),
          _busy(busy && kind != Kind::ghost),
          _onTap(std::move(onTap)) {
        setObjectName(kind == Kind::primary  ? QStringLiteral("PrimaryButton")
                      : kind == Kind::danger ? QStringLiteral("DangerButton")
                                             : QStringLiteral("GhostButton"));
        setAccessibleName(_label);
        setAttribute(Qt::WA_Hover);
        setCursor(_busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFixedHeight(kind == Kind::ghost ? 46 : 50);
        if (_busy) {
            // The spinner takes the colour the label would have had, white on the accent fill and
            // red on the kit surface, because paintEvent draws no label while busy.
            auto *spin = new TotpSpinner(kind == Kind::primary ? totp_setup_colours::kWhite : totp_setup_colours::kRed,
                                         QSize(20, 20), this);
            spin->setObjectName(QStringLiteral("ButtonSpinner"));
            _spinner = spin;
        }
        watchTokens(this, state);
    }
    bool busy() const { return _busy; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // Centres the 20 by 20 spinner once the layout has given the button its width: a button
        // 380 wide and 50 high puts it at (180, 15).
        if (_spinner) _spinner->setGeometry((width() - 20) / 2, (height() - 20) / 2, 20, 20);
    }
    void paintEvent(QPaintEvent *) override {
        // Tokens are read on each paint, so a repaint after a theme change needs no stored colours
        // to be refreshed.
        const auto t = _state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dims what this painter draws, which is just the fill while busy; the spinner is a child
        // widget with its own painter and keeps its full strength.
        if (_busy) p.setOpacity(0.6);
        QColor fill = _kind == Kind::primary  ? t->accent
                      : _kind == Kind::danger ? t->kitSurface
                      : underMouse()          ? t->hover
                                              : totp_setup_colours::kClear;
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        if (_busy) return;
        const QColor label = _kind == Kind::primary  ? totp_setup_colours::kWhite
                             : _kind == Kind::danger ? totp_setup_colours::kRed
                                                     : t->accentText;
        p.setPen(label);
        p.setFont(TextStyle{.color = {}, .size = 16 * t->fontScale, .weight = _kind == Kind::ghost ? 400 : 600}.font());
        p.drawText(rect(), Qt::AlignCenter, _label);
    }
    // The ghost kind's fill depends on underMouse(), so entering and leaving must ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mousePressEvent(QMouseEvent *event) override {
        // Assigned rather than set, so a press of another button also clears an earlier left
        // press.
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs a left press and a release inside the button; dragging out before letting go
        // cancels it. A busy button accepts the events but does nothing, which prevents a second
        // request from here.
        const bool tap = _pressed && !_busy && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) {
            // Runs a copy, because the handler may close the page and with it destroy this button
            // and its _onTap. For the same reason nothing after the call may touch members.
            auto run = _onTap;
            run();
        }
    }

private:
    AppState &_state;
    Kind _kind;
    QString _label;
    bool _busy;
    std::function<void()> _onTap;
    QWidget *_spinner = nullptr;
    bool _pressed = false;
};

/// A widget that paints with a function (the hero plate row, the secret row, the error row).
class Painted : public QWidget {
public:
    // The height is fixed and the width is left to the layout. A caller that needs other limits
    // must change them after construction, as the close cross and the code field's frame do.
    Painted(int height, std::function<void(QPainter &, const QRect &)> paint)
        : _paint(std::move(paint)) {
        setFixedHeight(height);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _paint(p, rect());
    }

private:
    std::function<void(QPainter &, const QRect &)> _paint;
};

// All arguments are taken by value because they live in the coroutine's frame: the caller returns
// at the first suspension, and references to its locals would dangle. `done` may use the page and
// the state without checks of its own, since it runs only after the checks here.
QCoro::Task<> enrollRun(QPointer<TotpSetup> page, QPointer<AppState> app, QString account,
                        std::function<void(std::optional<TotpEnrollment>)> done) {
    std::optional<TotpEnrollment> result = co_await app->auth().enrollTotp();
    // Must come straight after the wait: page and state may both have gone meanwhile, and the next
    // line already reads the state.
    if (!page || !app || app->disposed) co_return;
    // Nobody signed in is written as an empty id, the same way the constructor fills _account, so
    // the two can be compared directly.
    const QString now = app->auth().user ? app->auth().user->id : QString();
    if (now != account) co_return;
    done(std::move(result));
}

// The same pattern as enrollRun for both directions. `enable` picks the request, and the answer is
// dropped without a callback when the page, the state or the account is no longer the one that
// asked.
QCoro::Task<> setTotpRun(QPointer<TotpSetup> page, QPointer<AppState> app, QString account, QString code, bool enable,
                         std::function<void(bool)> done) {
    const bool ok =
        enable ? co_await app->auth().confirmTotp(std::move(code)) : co_await app->auth().disableTotp(std::move(code));
    if (!page || !app || app->disposed) co_return;
    const QString now = app->auth().user ? app->auth().user->id : QString();
    if (now != account) co_return;
    done(ok);
}

}  // namespace

// ---- Spinner ----------------------------------------------------------------------------------

TotpSpinner::TotpSpinner(QColor color, QSize box, QWidget *parent)
    : QWidget(parent),
      _color(color),
      _box(box) {
    setObjectName(QStringLiteral("Spinner"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets clicks over the spinner through to what lies behind it; on a busy button they reach the
    // button, which swallows them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(box);
    _turn.setDuration(800);
    _turn.setStartValue(0.0);
    _turn.setEndValue(1.0);
    // Minus one repeats without end, so hideEvent has to stop the animation.
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// The animation is tied to visibility: a hidden spinner causes no timer ticks or repaints, and one
// shown again starts its turn from the beginning.
void TotpSpinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _turn.start();
}

void TotpSpinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    _turn.stop();
}

void TotpSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The value runs from 0 to 1 in 800 ms, so after 200 ms it is 0.25 and the arc is turned 90
    // degrees clockwise. When the animation is not running the arc is drawn unturned.
    const double turn = _turn.state() == QAbstractAnimation::Running ? _turn.currentValue().toDouble() : 0.0;
    const QRectF box = QRectF(rect()).adjusted(1.4, 1.4, -1.4, -1.4);
    p.translate(rect().center());
    p.rotate(turn * 360.0);
    p.translate(-QRectF(rect()).center());
    QColor faint = _color;
    faint.setAlphaF(0.25f);
    QPen pen(faint, 2.4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The faint full ring goes first, so that the solid arc drawn with the same pen width covers
    // part of it.
    p.drawEllipse(box);
    pen.setColor(_color);
    p.setPen(pen);
    // From straight up, clockwise over 100 degrees (Qt counts counter-clockwise in 1/16 degree).
    p.drawArc(box, 90 * 16, -100 * 16);
}

// ---- Page -------------------------------------------------------------------------------------

TotpSetup::TotpSetup(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("TotpSetup"));
    // The page itself must be able to hold the focus, or Escape would have no receiver while no
    // code field exists, as in the loading step.
    setFocusPolicy(Qt::StrongFocus);
    // Taken once, at opening. Later answers are compared with this id, so it must not follow a
    // change of account.
    _account = state.auth().user ? state.auth().user->id : QString();
    _content = new QWidget;
    _content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const ThemeTokens &t = *state.tokens();
    _panel = new GlassPanel(GlassPanelArgs{.color = t.panelStrong,
                                           .radius = kPanelRadius,
                                           .borderColor = t.borderHi,
                                           .shadows = t.bigShadow,
                                           .clip = true},
                            _content);
    _panel->setObjectName(QStringLiteral("TotpPanel"));
    _avoid = new KeyboardAvoid(_panel, this);
    watchTokens(this, state, [this](const ThemeTokens &tk) {
        // setArgs takes the whole set, so the radius and clip are repeated from the constructor; a
        // change to one list has to be made in the other as well. The panel outlives rebuilds and
        // therefore needs its colours renewed here.
        _panel->setArgs(GlassPanelArgs{.color = tk.panelStrong,
                                       .radius = kPanelRadius,
                                       .borderColor = tk.borderHi,
                                       .shadows = tk.bigShadow,
                                       .clip = true});
    });
    observeSlice(
        this, &state, [this](const AppState &) { return _shape(); },
        [this](const Shape &shape) {
            // The handlers often call _rebuild themselves, which records the shape in _built.
            // Comparing with it keeps the observer from building the same body twice, which would
            // needlessly replace the code field. An empty _built means nothing has been built yet.
            if (!_built || *_built != shape) _rebuild();
        });
    if (!_enabled()) {
        QPointer<TotpSetup> self(this);
        // Put off to the event loop, so the constructor finishes first and showForPicture, when
        // called right after it, can set _started and keep the request from being sent.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_beginEnroll();
        });
    }
}

QWidget *TotpSetup::panel() const { return _panel; }

// No signed-in user counts as not enabled, so the enrolment body is chosen in that case.
bool TotpSetup::_enabled() const {
    const auto &user = _state.auth().user;
    return user && user->totpEnabled;
}

// Collects what decides the look of the body; two equal shapes mean no rebuild. The typed code is
// left out on purpose of this rule, as a rebuild for each digit would replace the field being
// typed in. The locale version is in because texts are translated at build time.
TotpSetup::Shape TotpSetup::_shape() const {
    return Shape{.enabled = _enabled(),
                 .busy = _state.auth().busy,
                 .loading = _loading,
                 .enrolled = _enrollment.has_value(),
                 .disabling = _disabling,
                 .error = _error,
                 .localeVersion = _state.language.localeVersion};
}

// Puts the page into a given state without any request. Setting _started makes the queued
// _beginEnroll return at once, so this has to be called before the event loop reaches that timer.
void TotpSetup::showForPicture(std::optional<TotpEnrollment> enrollment, bool disabling, std::optional<QString> error) {
    _started = true;
    _loading = false;
    _enrollment = std::move(enrollment);
    _disabling = disabling;
    _error = std::move(error);
    _rebuild();
}

void TotpSetup::_beginEnroll() {
    // Runs at most once per page, and not at all if 2FA was turned on between the constructor and
    // the timer.
    if (_started || _enabled()) return;
    _started = true;
    // Set and shown before the request starts, because the answer's handler clears it again; the
    // other order could leave the spinner standing after a quick answer.
    _loading = true;
    _rebuild();
    QPointer<TotpSetup> self(this);
    QPointer<AppState> app(&_state);
    enrollRun(self, app, _account, [self, app](std::optional<TotpEnrollment> result) {
        // Without an enrolment there is nothing to show, so the page closes, and the reason goes
        // to a toast, which does not depend on the page. An absent or empty controller error falls
        // back to the general text.
        if (!result) {
            const QString text = app->auth().error.value_or(QString());
            app->showToast(text.isEmpty() ? l10n::tr("Не удалось начать настройку 2FA") : text);
            app->closeTotpSetup();
            return;
        }
        self->_enrollment = std::move(result);
        self->_loading = false;
        self->_rebuild();
    });
}

void TotpSetup::_confirm() { _submit(true); }

void TotpSetup::_disable() { _submit(false); }

// Shared by confirming and turning off. A code of the wrong length ends here with an error line
// and no request: "12345" has five digits and is refused. Otherwise the result arrives in the
// callback, which closes the page on success and shows an error on failure.
void TotpSetup::_submit(bool enable) {
    // Both Enter in the code field and the button lead here, and Enter is not blocked by the
    // button's busy state, so this check is what stops a second request.
    if (_state.auth().busy) return;
    const QString code = totpDigits(_code);
    if (code.size() != 6) {
        _error = l10n::tr("Введите 6 цифр");
        _rebuild();
        return;
    }
    // The old error is taken off before the request, so it does not stand beside the spinner while
    // the new answer is awaited.
    _error.reset();
    _rebuild();
    QPointer<TotpSetup> self(this);
    QPointer<AppState> app(&_state);
    setTotpRun(self, app, _account, code, enable, [self, app, enable](bool ok) {
        if (ok) {
            app->showToast(enable ? l10n::tr("2FA включена") : l10n::tr("2FA выключена"));
            app->closeTotpSetup();
            // Returns without touching `self`, since closing may have destroyed the page.
            return;
        }
        const QString text = app->auth().error.value_or(QString());
        // The digits in _code are kept, so the user can correct them; the first edit then removes
        // this line through _setCode.
        self->_error = text.isEmpty() ? l10n::tr("Неверный код") : text;
        self->_rebuild();
    });
}

// Copies the whole key from the enrolment, even where the row shows it shortened with an ellipsis.
void TotpSetup::_copySecret() {
    if (!_enrollment) return;
    platform::Clipboard::instance().setText(_enrollment->secret);
    _state.showToast(l10n::tr("Ключ скопирован"));
}

// Called for each change of the field. _code is stored before the field is written, so a change
// reported by that write would find the same digits and settle at once.
void TotpSetup::_setCode(const QString &text) {
    const QString digits = totpDigits(text);
    const bool cleared = _error.has_value();
    _code = digits;
    // Writes back only when filtering changed something: "12a" becomes "12" with the caret at the
    // end. Clean input is left alone, so editing in the middle does not throw the caret to the
    // end.
    if (_codeField && _codeField->value().text != digits)
        _codeField->setValue({.text = digits, .selection = TextSelection::collapsed(int(digits.size()))});
    // An error belongs to the previous attempt, so the first edit removes it. This rebuild runs
    // inside the field's own change callback, which works because _rebuild deletes old widgets
    // later, not at once.
    if (cleared) {
        _error.reset();
        _rebuild();
    }
}

QWidget *TotpSetup::_header() {
    auto *bar = new Painted(52, [this](QPainter &p, const QRect &r) {
        const auto t = _state.tokens();
        p.setPen(QPen(t->kitHairline, 0.5));
        // For a bar 52 high r.bottom() is 51, so the line's centre is at 51.75 and its 0.5 width
        // fills the last half pixel, 51.5 to 52.
        p.drawLine(QPointF(r.left(), r.bottom() + 0.75), QPointF(r.right() + 1, r.bottom() + 0.75));
        p.setPen(t->text);
        const QFont font = TextStyle{.color = {}, .size = 16 * t->fontScale, .weight = 600}.font();
        p.setFont(font);
        // Leaves 12 + 32 = 44 free on both sides, though the cross stands only on the right; equal
        // sides keep the title centred, and a long one is elided before it meets the cross.
        const QRectF title(12 + 32, 0, r.width() - 2 * (12 + 32), r.height());
        p.drawText(
            title, Qt::AlignCenter,
            QFontMetricsF(font).elidedText(l10n::tr("Двухфакторная аутентификация"), Qt::ElideRight, title.width()));
    });
    const auto t = _state.tokens();
    QPointer<AppState> app(&_state);
    auto *cross = new Painted(32, [this](QPainter &p, const QRect &r) {
        const auto tk = _state.tokens();
        p.setPen(Qt::NoPen);
        p.setBrush(tk->kitSurface);
        p.drawEllipse(QRectF(r));
        SvgIcon::paint(p, QRectF(r.center().x() - 6.5, r.center().y() - 6.5, 14, 14),
                       {.path = QString::fromLatin1(kCross), .size = 14, .color = tk->dim, .strokeWidth = 2});
    });
    cross->setFixedWidth(32);
    auto *close = new HoverButton(cross,
                                  HoverButtonArgs{.onTap =
                                                      [app] {
                                                          if (app) app->closeTotpSetup();
                                                      },
                                                  .hover = t->hover,
                                                  .radius = 16,
                                                  .width = 32,
                                                  .height = 32},
                                  bar);
    close->setObjectName(QStringLiteral("TotpClose"));
    close->setCursor(Qt::PointingHandCursor);
    auto *lay = new QHBoxLayout(bar);
    // The margins fit the bar: 10 + 32 + 10 gives its fixed height of 52, so a larger cross would
    // need a taller bar.
    lay->setContentsMargins(12, 10, 12, 10);
    lay->addStretch(1);
    lay->addWidget(close);
    return bar;
}

// Builds the field and its frame and records the field in _codeField, which _setCode and _rebuild
// rely on. `onSubmit` decides what Enter does: confirm in the enrolment body, disable in the
// turn-off step.
QWidget *TotpSetup::_codeFieldView(std::function<void()> onSubmit) {
    const auto t = _state.tokens();
    QPointer<TotpSetup> self(this);
    auto *field = new SelectableEditableText(
        SelectableEditableTextArgs{.style = TextStyle{.color = t->text, .size = 18, .weight = 700, .letterSpacing = 6},
                                   .cursorColor = t->accent,
                                   .maxLines = 1,
                                   .onChanged =
                                       [self](const QString &text) {
                                           if (self) self->_setCode(text);
                                       },
                                   .onSubmitted =
                                       [onSubmit](const QString &) {
                                           if (onSubmit) onSubmit();
                                       },
                                   .autocorrect = false,
                                   .enableSuggestions = false,
                                   .autofocus = true});
    field->setObjectName(QStringLiteral("TotpCode"));
    // These are hints to the input method and do not filter pasted or hardware input; _setCode
    // does that.
    if (QWidget *editor = field->editor()) editor->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    field->setValue({.text = _code, .selection = TextSelection::collapsed(int(_code.size()))});
    _codeField = field;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("TotpCodeBox"));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(14, 13, 14, 13);
    lay->addWidget(field);
    auto *frame = new Painted(0, [this, field](QPainter &p, const QRect &r) {
        const auto tk = _state.tokens();
        // The focus sits on the inner editor, not on the field widget, and is read at each paint.
        const bool focused = field->editor() && field->editor()->hasFocus();
        p.setPen(focused ? QPen(tk->accent, 1.5) : Qt::NoPen);
        p.setBrush(tk->kitSurface);
        // Inset by half of the 1.5 pen, so the whole border falls inside the widget and is not
        // clipped.
        p.drawRoundedRect(QRectF(r).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
    });
    // Lifts the fixed height of 0 given in the constructor call, so that the layout below can size
    // the frame from the field and its margins.
    frame->setMinimumHeight(0);
    frame->setMaximumHeight(QWIDGETSIZE_MAX);
    auto *stack = new QVBoxLayout(frame);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(box);
    // Focus changes repaint the border.
    connect(qApp, &QApplication::focusChanged, frame, [frame](QWidget *, QWidget *) { frame->update(); });
    return frame;
}

QWidget *TotpSetup::_enrollBody(bool busy) {
    const auto t = _state.tokens();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Testing both covers the short time before the queued _beginEnroll runs, when _loading is
    // still false but no enrolment exists.
    if (_loading || !_enrollment) {
        col->addSpacing(48);
        auto *spin = new TotpSpinner(t->accentText, QSize(26, 26));
        col->addWidget(spin, 0, Qt::AlignHCenter);
        col->addSpacing(48);
        return body;
    }
    QPointer<TotpSetup> self(this);
    col->addWidget(new KitPlate(QString::fromLatin1(kKeyIcon), totp_setup_colours::kAmber, 60), 0, Qt::AlignHCenter);
    col->addSpacing(14);
    col->addWidget(textBlock(l10n::tr("Отсканируйте QR-код в Google Authenticator или введите ключ вручную."),
                             TextStyle{.color = totp_setup::softText(*t), .size = 14 * t->fontScale, .height = 1.45},
                             Qt::AlignHCenter));
    col->addSpacing(20);
    // Low error correction needs the fewest modules for a given text, which leaves each one larger
    // in the fixed 200 pixels. If encoding fails, the plate stays white and the key below can
    // still be typed in by hand.
    if (const std::optional<QrMatrix> matrix = encodeQr(_enrollment->otpauthUrl, QrEcc::low)) {
        _qr = renderQrPicture(*matrix, QrPictureArgs{.size = 200,
                                                     .margin = 10,
                                                     .devicePixelRatio = devicePixelRatioF(),
                                                     .background = totp_setup_colours::kWhite,
                                                     .finder = totp_setup_colours::kBlack,
                                                     .module = totp_setup_colours::kBlack});
    } else {
        _qr = QImage();
    }
    // The painter holds its own QImage, which shares the pixels, so it does not depend on _qr,
    // which a later rebuild replaces.
    const QImage qr = _qr;
    auto *qrBox = new Painted(228, [qr](QPainter &p, const QRect &r) {
        // QRect::center rounds down for an even width, hence the + 1: a row 380 wide has its
        // centre at 189, and 189 - 114 + 1 = 76 leaves 76 on both sides of the 228 plate.
        const QRectF box(r.center().x() - 114 + 1, r.top(), 228, 228);
        p.setPen(Qt::NoPen);
        p.setBrush(totp_setup_colours::kWhite);
        p.drawRoundedRect(box, 16, 16);
        // The picture is 200 wide inside a plate of 228, so 14 of white remains on each side.
        if (!qr.isNull()) p.drawImage(QRectF(box.left() + 14, box.top() + 14, 200, 200), qr);
    });
    qrBox->setObjectName(QStringLiteral("TotpQr"));
    col->addWidget(qrBox);
    col->addSpacing(18);
    auto label = [&](const QString &text) {
        auto *block = textBlock(
            text,
            TextStyle{
                .color = totp_setup::softText(*t), .size = 12 * t->fontScale, .weight = 500, .letterSpacing = 0.3});
        block->setPadding(QMarginsF(4, 0, 0, 0));
        return block;
    };
    col->addWidget(label(l10n::tr("КЛЮЧ ДЛЯ РУЧНОГО ВВОДА")));
    col->addSpacing(8);
    const QString secret = _enrollment->secret;
    auto *secretRow = new Painted(44, [this, secret](QPainter &p, const QRect &r) {
        const auto tk = _state.tokens();
        p.setPen(Qt::NoPen);
        p.setBrush(tk->kitSurface);
        p.drawRoundedRect(QRectF(r), 12, 12);
        QFont small = TextStyle{.color = {}, .size = 12.5 * tk->fontScale, .weight = 600}.font();
        const QString copy = l10n::tr("Скопировать");
        const double copyW = QFontMetricsF(small).horizontalAdvance(copy);
        // The row is laid out from the right, as the translated word has no fixed width. In a row
        // 380 wide with a word of 80, `right` is 371, the word starts at 291, the icon at 271, and
        // the key gets 14 to 263 before it is elided.
        const double right = r.right() - 8;
        p.setFont(small);
        p.setPen(tk->accentText);
        p.drawText(QRectF(right - copyW, r.top(), copyW, r.height()), Qt::AlignVCenter | Qt::AlignRight, copy);
        const double iconX = right - copyW - 6 - 14;
        SvgIcon::paint(p, QRectF(iconX, r.center().y() - 7, 14, 14),
                       {.path = QString::fromLatin1(kCopy), .size = 14, .color = tk->accentText, .strokeWidth = 1.8});
        QFont key = TextStyle{.color = {}, .size = 15 * tk->fontScale, .weight = 600, .letterSpacing = 1.5}.font();
        p.setFont(key);
        p.setPen(tk->text);
        const QRectF text(r.left() + 14, r.top(), iconX - 8 - r.left() - 14, r.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(key).elidedText(secret, Qt::ElideRight, text.width()));
    });
    auto *secretButton = new HoverButton(secretRow, HoverButtonArgs{.onTap =
                                                                        [self] {
                                                                            if (self) self->_copySecret();
                                                                        },
                                                                    .hover = t->hover,
                                                                    .radius = 12,
                                                                    .padding = QMarginsF(),
                                                                    .height = 44});
    secretButton->setObjectName(QStringLiteral("TotpSecret"));
    secretButton->setProperty("secret", secret);
    secretButton->setCursor(Qt::PointingHandCursor);
    col->addWidget(secretButton);
    col->addSpacing(18);
    col->addWidget(label(l10n::tr("КОД ИЗ ПРИЛОЖЕНИЯ")));
    col->addSpacing(8);
    col->addWidget(_codeFieldView([self] {
        if (self) self->_confirm();
    }));
    if (_error) {
        col->addSpacing(8);
        // Copied for the painter, because _error may be reset while this row still waits for its
        // deferred deletion.
        const QString error = *_error;
        auto *line = new Painted(20, [error](QPainter &p, const QRect &r) {
            SvgIcon::paint(p, QRectF(r.left(), r.center().y() - 7, 14, 14),
                           {.path = QString::fromLatin1(kWarning),
                            .size = 14,
                            .color = totp_setup_colours::kRed,
                            .strokeWidth = 2});
            p.setPen(totp_setup_colours::kRed);
            p.setFont(TextStyle{.color = {}, .size = 12, .weight = 500}.font());
            p.drawText(QRectF(r.left() + 20, r.top(), r.width() - 20, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       error);
        });
        line->setObjectName(QStringLiteral("TotpError"));
        // The row paints its text instead of holding it in a label, so the property is where the
        // text can be read from the widget.
        line->setProperty("text", error);
        col->addWidget(line);
    }
    col->addSpacing(18);
    col->addWidget(new TotpButton(_state, TotpButton::Kind::primary, l10n::tr("Подтвердить"), busy, [self] {
        if (self) self->_confirm();
    }));
    col->addSpacing(10);
    QPointer<AppState> app(&_state);
    col->addWidget(new TotpButton(_state, TotpButton::Kind::ghost, l10n::tr("Отмена"), false, [app] {
        if (app) app->closeTotpSetup();
    }));
    return body;
}

// Has two steps, told apart by _disabling. The first offers the turn-off, and its button sends
// nothing but moves to the second; that one asks for a current code and sends it through _disable.
QWidget *TotpSetup::_enabledBody(bool busy) {
    const auto t = _state.tokens();
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPointer<TotpSetup> self(this);
    QPointer<AppState> app(&_state);
    col->addWidget(new KitPlate(QString::fromLatin1(kVerified), totp_setup_colours::kGreen, 60), 0, Qt::AlignHCenter);
    col->addSpacing(14);
    col->addWidget(textBlock(
        l10n::tr("Двухфакторная аутентификация включена. Ваш аккаунт защищён кодами из приложения-аутентификатора."),
        TextStyle{.color = totp_setup::softText(*t), .size = 14 * t->fontScale, .height = 1.45}, Qt::AlignHCenter));
    col->addSpacing(18);
    if (!_disabling) {
        col->addWidget(new TotpButton(_state, TotpButton::Kind::danger, l10n::tr("Отключить 2FA"), busy, [self] {
            if (!self) return;
            self->_disabling = true;
            // Clears what an earlier attempt may have left, so the code step opens without an
            // error line.
            self->_error.reset();
            self->_rebuild();
        }));
        col->addSpacing(10);
        col->addWidget(new TotpButton(_state, TotpButton::Kind::ghost, l10n::tr("Закрыть"), false, [app] {
            if (app) app->closeTotpSetup();
        }));
        return body;
    }
    col->addWidget(textBlock(l10n::tr("Введите текущий код из приложения, чтобы отключить защиту."),
                             TextStyle{.color = t->dim, .size = 13 * t->fontScale, .height = 1.4}));
    col->addSpacing(12);
    auto *label = textBlock(
        l10n::tr("КОД ИЗ ПРИЛОЖЕНИЯ"),
        TextStyle{.color = totp_setup::softText(*t), .size = 12 * t->fontScale, .weight = 500, .letterSpacing = 0.3});
    label->setPadding(QMarginsF(4, 0, 0, 0));
    col->addWidget(label);
    col->addSpacing(8);
    col->addWidget(_codeFieldView([self] {
        if (self) self->_disable();
    }));
    if (_error) {
        col->addSpacing(8);
        const QString error = *_error;
        auto *line = new Painted(20, [error](QPainter &p, const QRect &r) {
            SvgIcon::paint(p, QRectF(r.left(), r.center().y() - 7, 14, 14),
                           {.path = QString::fromLatin1(kWarning),
                            .size = 14,
                            .color = totp_setup_colours::kRed,
                            .strokeWidth = 2});
            p.setPen(totp_setup_colours::kRed);
            p.setFont(TextStyle{.color = {}, .size = 12, .weight = 500}.font());
            p.drawText(QRectF(r.left() + 20, r.top(), r.width() - 20, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       error);
        });
        line->setObjectName(QStringLiteral("TotpError"));
        line->setProperty("text", error);
        col->addWidget(line);
    }
    col->addSpacing(18);
    col->addWidget(new TotpButton(_state, TotpButton::Kind::danger, l10n::tr("Отключить 2FA"), busy, [self] {
        if (self) self->_disable();
    }));
    col->addSpacing(10);
    col->addWidget(new TotpButton(_state, TotpButton::Kind::ghost, l10n::tr("Отмена"), false, [self] {
        if (!self) return;
        self->_disabling = false;
        // The code outlives its field, so without this the old digits would be back in the field
        // when the step is opened again.
        self->_code.clear();
        self->_error.reset();
        self->_rebuild();
    }));
    return body;
}

// Replaces the header and body inside the lasting _content and panel. Callers set the page's
// fields first; the shape is recorded at the start so the observer treats this state as built.
void TotpSetup::_rebuild() {
    const Shape shape = _shape();
    _built = shape;
    // Read before the old widgets are hidden, since hiding the editor takes its focus away.
    const bool hadFocus = _codeField && _codeField->editor() && _codeField->editor()->hasFocus();
    auto *column = static_cast<QVBoxLayout *>(_content->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Deleted later because a rebuild is often started from a callback of one of these
            // widgets, such as a button's tap, which must still exist when the call returns.
            old->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget it holds.
        delete item;
    }
    // Not every body has a code field, so the pointer to the old one must not stay behind;
    // _codeFieldView sets it again where there is one.
    _codeField = nullptr;
    column->addWidget(_header());
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("TotpBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_TranslucentBackground);
    auto *pad = new QVBoxLayout(holder);
    pad->setContentsMargins(20, 18, 20, 20);
    pad->addWidget(shape.enabled ? _enabledBody(shape.busy) : _enrollBody(shape.busy));
    pad->addStretch(1);
    scroll->setWidget(holder);
    holder->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // Gives the focus back only if the user had it in the code field, so typing goes on across a
    // rebuild.
    if (hadFocus && _codeField) _codeField->ensureFocus();
    // The steps differ in height, so the panel is measured again after each rebuild, not just on
    // resize.
    _layoutPanel();
}

// Sizes the panel to its body within limits and centres it. Runs after each rebuild and each
// resize, and reads the body through the scroll area's object name, so that name must match the
// one set in _rebuild.
void TotpSetup::_layoutPanel() {
    if (!_panel) return;
    const QRectF box = _panel->panelRect();
    // The panel widget is larger than its visible plate by the room for the shadows; these margins
    // are that difference on each side and are added back below.
    const QMarginsF shadows(box.left(), box.top(), _panel->width() - box.right(), _panel->height() - box.bottom());
    // Keeps at least 16 free on each side in a narrow window: a width of 400 gives 368, while 800
    // gives the full 420.
    const double w = std::min(kPanelMaxWidth, double(width()) - 32);
    const double maxH = height() * kPanelMaxHeight;
    double bodyH = 0;
    if (auto *scroll = _content->findChild<QScrollArea *>(QStringLiteral("TotpBody")); scroll && scroll->widget()) {
        QWidget *holder = scroll->widget();
        // Makes pending layout changes count now; the holder was only just filled when this is
        // called from _rebuild.
        holder->layout()->activate();
        // Wrapped texts grow as the width shrinks, so the height is asked for at the panel's width
        // when the layout supports it.
        const int forWidth = holder->hasHeightForWidth() ? holder->heightForWidth(int(w)) : 0;
        bodyH = std::max({forWidth, holder->sizeHint().height(), holder->minimumSizeHint().height()});
    }
    // The body's own measure can come short before its first layout pass; each body's natural
    // height (at the standard sizes) is the floor.
    const double natural = _enabled() ? (_disabling ? 490.0 : 300.0) : (_enrollment && !_loading ? 700.0 : 150.0);
    // The 52 is the header's fixed height. With a measured body of 680 and a floor of 700, the
    // panel wants 752 plus borders; a page 1000 high allows 920 and gives it, one 600 high caps it
    // at 552 and the body scrolls.
    const double h = std::min(maxH, 52 + std::max(bodyH, natural) + 2 * GlassPanel::kBorderWidth);
    const QRectF panel((width() - w) / 2, (height() - h) / 2, w, h);
    // Centring is done for the visible plate, then the shadow room is added around it;
    // toAlignedRect rounds outwards so that no part is cut off.
    _avoid->setGeometry(panel.marginsAdded(shadows).toAlignedRect());
    _avoid->setInsets(0, 0);
}

void TotpSetup::resizeEvent(QResizeEvent *) { _layoutPanel(); }

void TotpSetup::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), _state.tokens()->scrim);
}

void TotpSetup::mousePressEvent(QMouseEvent *event) {
    // The geometry includes the shadow room, so a press on the shadow counts as on the panel and
    // does not close the page.
    _scrimPressed = event->button() == Qt::LeftButton && !_avoid->geometry().contains(event->position().toPoint());
    // Accepted in each case, so clicks on the scrim do not travel on to the widget beneath the
    // page.
    event->accept();
}

void TotpSetup::mouseReleaseEvent(QMouseEvent *event) {
    // Both press and release must fall outside; a text selection dragged from the panel onto the
    // scrim does not close the page.
    const bool tap = _scrimPressed && !_avoid->geometry().contains(event->position().toPoint());
    _scrimPressed = false;
    event->accept();
    if (tap) _state.closeTotpSetup();
}

void TotpSetup::keyPressEvent(QKeyEvent *event) {
    // Closes even while a request is running; its answer then finds no page and is dropped by the
    // coroutine's check.
    if (event->key() == Qt::Key_Escape) {
        _state.closeTotpSetup();
        return;
    }
    QWidget::keyPressEvent(event);
}

// With a parent, Qt's object tree owns the page; with a null parent the caller has to delete it.
QWidget *makeTotpSetup(AppState &state, QWidget *parent) { return new TotpSetup(state, parent); }

}  // namespace settings

/*
 * Ties native line editors to text and focus holders that the owners keep, and paints the glass
 * look around them. Text runs both ways through bindEditor: typing goes into the TextCtrl, a
 * change of the holder goes back into the editor, and equality checks end the loop. Focus goes
 * from the editor's events into the FocusNode, whose signal repaints the fields and pauses or
 * resumes the typed hint; a request on the node focuses the editor. GlassField wraps a
 * HintedField, PasswordField adds the reveal icon, and AuthCodeBoxes paints the digits of an
 * editor that paints nothing itself.
 */
#include "features/auth/auth_fields.h"

#include "features/auth/auth_decorations.h"
#include "features/auth/signin_metrics.h"
#include <QLineEdit>
#include "util/colour.h"
#include "util/text_style.h"
#include "l10n/l10n.h"
#include "widgets/covered_box.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace signin {

// The return on equal text is what ends the two-way binding: a holder change sets the editor, the
// editor's textChanged calls back here with the same text, and nothing more is emitted. The text
// is stored before the signal, so listeners that read text() get the new one.
void TextCtrl::setText(const QString &text) {
    if (text == _text) return;
    _text = text;
    Q_EMIT changed();
}

void FocusNode::setHasFocus(bool focused) {
    if (focused == _focused) return;
    _focused = focused;
    Q_EMIT focusChanged();
}

namespace {

// Reports an editor's focus to its node.
class FocusReporter : public QObject {
public:
    FocusReporter(QObject *parent, FocusNode *node)
        : QObject(parent),
          _node(node) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (!_node) return false;
        if (event->type() == QEvent::FocusIn) _node->setHasFocus(true);
        else if (event->type() == QEvent::FocusOut) _node->setHasFocus(false);
        return false;
    }
    // Guarded because the node belongs to the field's owner and may go before the editor does. The
    // reporter itself is a child of the editor and goes with it.
    QPointer<FocusNode> _node;
};

// Strips the editor down to its text so that the box painted by the parent shows through: no
// frame, no macOS focus ring, transparent background roles. With transparentText the characters
// vanish too, for the code boxes, which paint the digits themselves.
void styleEditor(QLineEdit *edit, double pointSize, bool transparentText) {
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    edit->setFont(ts(signinm::kWhite, {.size = pointSize}).font());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, transparentText ? signinm::kTransparent : signinm::kWhite);
    palette.setColor(QPalette::Highlight, withAlpha(signinm::kAccentFrom, 0.25));
    palette.setColor(QPalette::HighlightedText, signinm::kWhite);
    edit->setPalette(palette);
    edit->setAutoFillBackground(false);
}

// An icon that runs an action on a click.
class TapIcon : public SvgIcon {
public:
    TapIcon(SvgIconArgs args, std::function<void()> onTap)
        : SvgIcon(std::move(args)),
          _onTap(std::move(onTap)) {}
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The release comes here even when the pointer has left the icon since the press, so the
        // position is checked: dragging off before letting go cancels the click. An empty action
        // does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Takes the keys but draws nothing, not even its caret: the code boxes show the digits. It paints
// nothing rather than sitting under an opacity effect, because an effect inside a step that itself
// fades through an effect makes two painters open on one device.
class UnpaintedEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent *) override {}
};

const char *const kEyeOpen = "M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12zM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z";
const char *const kEyeClosed =
    "M3 3l18 18M10.6 5.1A10 10 0 0 1 12 5c6.5 0 10 7 10 7a17 17 0 0 1-3.2 4.2M6.6 6.6A17 17 0 0 0 2 12s3.5 7 10 7a9.7 "
    "9.7 0 0 0 5.4-1.6";

}  // namespace

// Either holder may be null, and its half is then skipped. The holder's text wins at the start: it
// is copied into the editor before the connections are made, so binding alone does not write to
// the holder.
void bindEditor(QLineEdit *edit, TextCtrl *ctrl, FocusNode *focus) {
    if (ctrl) {
        edit->setText(ctrl->text());
        // The connection ends with the editor, its context object, and no signal can come from a
        // holder that is gone, so the plain pointer is enough. The comparison skips a setText for
        // text that came from this editor, which would throw its caret to the end.
        QObject::connect(ctrl, &TextCtrl::changed, edit, [edit, ctrl] {
            if (edit->text() != ctrl->text()) edit->setText(ctrl->text());
        });
        // In this direction the editor is the sender and may outlive the holder, hence the guarded
        // pointer.
        QPointer<TextCtrl> guard(ctrl);
        // The editor's text now, not the signal's: a filter that rewrote the text in between
        // (the code boxes) must not be undone by a stale emission.
        QObject::connect(edit, &QLineEdit::textChanged, edit, [guard, edit] {
            if (guard) guard->setText(edit->text());
        });
    }
    if (focus) {
        edit->installEventFilter(new FocusReporter(edit, focus));
        QObject::connect(focus, &FocusNode::focusRequested, edit, [edit] { edit->setFocus(Qt::OtherFocusReason); });
    }
}

// ---- HintedField ------------------------------------------------------------------------------

HintedField::HintedField(Args args, QWidget *parent)
    : QWidget(parent),
      _args(std::move(args)),
      _edit(new QLineEdit(this)),
      _cursor(new TypewriterCursor(false, this)),
      _hint(_args.hint) {
    styleEditor(_edit, signinm::kFieldText, false);
    _edit->setEchoMode(_args.obscure ? QLineEdit::Password : QLineEdit::Normal);
    // No node is passed: the field connects to it through setFocusNode(), because the hint depends
    // on focusChanged and the destructor must be able to cut both connections.
    bindEditor(_edit, _args.ctrl, nullptr);
    _edit->installEventFilter(this);
    if (_args.focus) {
        _edit->installEventFilter(new FocusReporter(_edit, _args.focus));
        setFocusNode(_args.focus);
    }
    // textEdited comes from the user's edits only, so onChanged does not run when the holder or
    // other code sets the text. The textChanged handler below covers both cases.
    connect(_edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        update();
        if (_args.onChanged) _args.onChanged(text);
    });
    connect(_edit, &QLineEdit::textChanged, this, [this] {
        _cursor->setVisible(hintShown() && !shownHint().isEmpty());
        update();
    });
    connect(_edit, &QLineEdit::returnPressed, this, [this] {
        if (_args.onSubmit) _args.onSubmit();
    });
    _cursor->setAttribute(Qt::WA_TransparentForMouseEvents);
    _typewriter.setSingleShot(true);
    connect(&_typewriter, &QTimer::timeout, this, [this] { _step(); });
    _typewriter.start(signinm::kTypeStartMs);
}

// The editor and the focus node report focus changes while the base class deletes the children,
// when the typewriter is already gone: nothing may reach the field from then on.
HintedField::~HintedField() {
    disconnect(_focusConn);
    disconnect(_focusReqConn);
    _edit->removeEventFilter(this);
}

void HintedField::setFocusNode(FocusNode *focus) {
    disconnect(_focusConn);
    disconnect(_focusReqConn);
    _args.focus = focus;
    if (!focus) return;
    _focusConn = connect(focus, &FocusNode::focusChanged, this, [this] { _onFocusChange(); });
    _focusReqConn =
        connect(focus, &FocusNode::focusRequested, _edit, [this] { _edit->setFocus(Qt::OtherFocusReason); });
}

// A new hint starts over from no characters in the typing phase; the same hint leaves the
// typewriter where it stands. A pending tick is not touched and goes on with the new text.
void HintedField::setHint(const QString &hint) {
    if (hint == _args.hint) return;
    _args.hint = hint;
    _hint = hint;
    _count = 0;
    _typing = true;
    _placeCursor();
    update();
}

void HintedField::setObscure(bool obscure) {
    _args.obscure = obscure;
    _edit->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
}

bool HintedField::hintShown() const { return !_focused && _edit->text().isEmpty(); }

void HintedField::_onFocusChange() {
    _focused = _args.focus && _args.focus->hasFocus();
    _placeCursor();
    update();
    _resume();
}

// A pending tick is left alone, so several causes close together (shown, focus lost, painted
// again) do not restart the wait. _count and _typing are kept through a pause, so the hint goes on
// in mid-word.
void HintedField::_resume() {
    if (_focused || !isVisible() || _typewriter.isActive()) return;
    _typewriter.start(signinm::kTypeFocusedMs);
}

void HintedField::showEvent(QShowEvent *) { _resume(); }

// Nobody sees the hint: the typewriter waits instead of ticking.
void HintedField::hideEvent(QHideEvent *) { _typewriter.stop(); }

bool HintedField::eventFilter(QObject *watched, QEvent *event) {
    // Without a node the editor's own focus counts.
    if (watched == _edit && !_args.focus && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _focused = event->type() == QEvent::FocusIn;
        _placeCursor();
        update();
        _resume();
    }
    return false;
}

// One tick of a single-shot timer: each phase starts the next tick with its own delay. For the
// hint "Hi" the count goes 0, 1, 2, a further tick switches to erasing after the hold, then 1, 0,
// and a tick at zero switches back to typing. Two returns leave the timer stopped: focus, after
// which _resume() restarts it when the focus leaves, and being covered, after which the next paint
// does.
void HintedField::_step() {
    // The hint is read anew for every character.
    _hint = _args.hint;
    // Focused, the hint is not shown: the typewriter stops until the focus leaves.
    if (_focused) return;
    // Under a page over the field nobody sees the hint: it waits until the field is painted again.
    if (hiddenUnderOtherWidgets(*this, rect())) {
        _waitsUncovered = true;
        return;
    }
    if (_typing) {
        if (_count < _hint.size()) {
            ++_count;
            _placeCursor();
            update();
            _typewriter.start(signinm::kTypeCharMs);
            return;
        }
        _typing = false;
        _typewriter.start(signinm::kTypeHoldMs);
        return;
    }
    if (_count > 0) {
        --_count;
        _placeCursor();
        update();
        _typewriter.start(signinm::kEraseCharMs);
        return;
    }
    _typing = true;
    _typewriter.start(signinm::kEraseHoldMs);
}

// The 2 added to the text's width matches the left inset of the hint in paintEvent(), so the two
// must change together. The upper bound stops the box at the field's right edge when the hint is
// wider than the field.
void HintedField::_placeCursor() {
    QFont font = _edit->font();
    const QFontMetricsF metrics(font);
    const QSize size = _cursor->sizeHint();
    const double x = std::min<double>(metrics.horizontalAdvance(shownHint()) + 2, width() - size.width());
    _cursor->setGeometry(int(x), (height() - size.height()) / 2, size.width(), size.height());
    _cursor->setVisible(hintShown() && !shownHint().isEmpty());
}

void HintedField::resizeEvent(QResizeEvent *) {
    _edit->setGeometry(rect());
    _placeCursor();
}

void HintedField::paintEvent(QPaintEvent *) {
    // A paint after the typewriter stopped for a cover is the sign that the field can be seen
    // again. The flag is cleared in the same step, so ordinary repaints, such as those _step()
    // asks for, skip _resume().
    if (std::exchange(_waitsUncovered, false)) _resume();
    if (!hintShown()) return;
    QPainter painter(this);
    painter.setFont(_edit->font());
    painter.setPen(withAlpha(signinm::kWhite, 0.5));
    const QString text = painter.fontMetrics().elidedText(shownHint(), Qt::ElideRight, width());
    painter.drawText(QRectF(rect()).adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

// ---- GlassField -------------------------------------------------------------------------------

GlassField::GlassField(Args args, QWidget *parent)
    : QWidget(parent),
      _border(args.border),
      _icon(args.icon),
      _input(new HintedField({args.ctrl, args.focus, args.hint, args.obscure, args.onChanged, args.onSubmit}, this)),
      _trailing(args.trailing) {
    if (_trailing) _trailing->setParent(this);
    if (args.focus) connect(args.focus, &FocusNode::focusChanged, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(signinm::kFieldHeight);
}

QSize GlassField::sizeHint() const { return {320, signinm::kFieldHeight}; }

void GlassField::setTrailingVisible(bool visible) {
    if (_trailing) _trailing->setVisible(visible);
    // Showing or hiding the trailing view changes the input's width but not the field's size, so
    // Qt sends no resize and the layout is run by hand. resizeEvent() ignores its argument, which
    // is why null will do.
    resizeEvent(nullptr);
}

void GlassField::resizeEvent(QResizeEvent *) {
    int left = signinm::kFieldPadding + signinm::kFieldIcon + signinm::kFieldIconGap;
    int right = width() - signinm::kFieldPadding;
    // isHidden() gives the explicit state, so room is kept for the view even before the window is
    // first shown, when isVisible() would still be false.
    if (_trailing && !_trailing->isHidden()) {
        const QSize size = _trailing->sizeHint();
        _trailing->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + signinm::kFieldTrailingGap;
    }
    _input->setGeometry(left, 0, std::max(0, right - left), height());
}

void GlassField::setBorder(const QColor &border) {
    if (border == _border) return;
    _border = border;
    _chrome = QPixmap();
    update();
}

void GlassField::paintEvent(QPaintEvent *) {
    const qreal ratio = devicePixelRatioF();
    // The picture is kept in device pixels: 320 × 52 at a ratio of 1.5 gives 480 × 78. Comparing
    // the ratio as well catches a move to another screen. Anything else drawn into the picture
    // must clear it on change, as setBorder() does.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_chrome.isNull() || _chrome.size() != pixels || _chrome.devicePixelRatio() != ratio) {
        _chrome = QPixmap(pixels);
        _chrome.setDevicePixelRatio(ratio);
        _chrome.fill(Qt::transparent);
        QPainter painter(&_chrome);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on the path, so moving the box in by half of it keeps the
        // whole stroke inside the picture.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(_border, 1));
        painter.setBrush(withAlpha(signinm::kWhite, signinm::kFieldFill));
        painter.drawRoundedRect(box, signinm::kFieldRadius, signinm::kFieldRadius);
        if (!_icon.isEmpty())
            SvgIcon::paint(painter,
                           QRectF(signinm::kFieldPadding, (height() - signinm::kFieldIcon) / 2.0, signinm::kFieldIcon,
                                  signinm::kFieldIcon),
                           {.path = _icon,
                            .size = double(signinm::kFieldIcon),
                            .color = withAlpha(signinm::kWhite, 0.5),
                            .strokeWidth = 1.8});
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, _chrome);
}

// ---- PasswordField ----------------------------------------------------------------------------

PasswordField::PasswordField(TextCtrl *ctrl, FocusNode *focus, QString hint,
                             std::function<void(const QString &)> onChanged, std::function<void()> onSubmit,
                             QWidget *parent)
    : GlassField(
          {.ctrl = ctrl,
           .focus = focus,
           .icon = QStringLiteral("M6 11h12v10H6zM8 11V7a4 4 0 0 1 8 0v4"),
           .hint = std::move(hint),
           .obscure = true,
           .border = withAlpha(signinm::kWhite, signinm::kFieldBorder),
           .trailing = new TapIcon(
               {.path = kEyeClosed, .size = 18, .color = withAlpha(signinm::kWhite, 0.5), .strokeWidth = 1.8}, {}),
           .onChanged = std::move(onChanged),
           .onSubmit = std::move(onSubmit)},
          parent) {
    // These views carry no meta-object of their own, so the trailing view is taken directly.
    auto *reveal = static_cast<TapIcon *>(trailing());
    reveal->setOnTap([this] { toggle(); });
    _reveal = reveal;
    _reveal->setCursor(Qt::PointingHandCursor);
    // A click on the icon keeps the keys in the field: it focuses the editor, so the search for a
    // widget to focus does not climb past the field to the scroll area around the card.
    _reveal->setFocusPolicy(Qt::ClickFocus);
    _reveal->setFocusProxy(input()->editor());
    _reveal->setAccessibleName(l10n::tr("Показать пароль"));
    _revealAnim.setDuration(250);
    _revealAnim.setStartValue(0.0);
    _revealAnim.setEndValue(1.0);
    connect(&_revealAnim, &QVariantAnimation::valueChanged, _reveal, [this] { _reveal->update(); });
}

void PasswordField::toggle() {
    _obscured = !_obscured;
    input()->setObscure(_obscured);
    _reveal->setArgs({.path = _obscured ? kEyeClosed : kEyeOpen,
                      .size = 18,
                      .color = _obscured ? withAlpha(signinm::kWhite, 0.5) : signinm::kLink,
                      .strokeWidth = 1.8});
    // A second tap in mid-run turns the animation round from where it is, since start() does
    // nothing to one that is already running.
    _revealAnim.setDirection(_obscured ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    _revealAnim.start();
}

// ---- AuthCodeBoxes ----------------------------------------------------------------------------

QString AuthCodeBoxes::filtered(const QString &text, int length) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits.append(c);
    return digits.left(length);
}

AuthCodeBoxes::AuthCodeBoxes(int length, TextCtrl *ctrl, FocusNode *focus, QWidget *parent)
    : QWidget(parent),
      _length(length),
      _ctrl(ctrl),
      _focus(focus),
      _edit(new UnpaintedEditor(this)) {
    setObjectName(QStringLiteral("auth-code-boxes"));
    styleEditor(_edit, 16, true);
    _edit->setContextMenuPolicy(Qt::NoContextMenu);
    _edit->setAttribute(Qt::WA_TransparentForMouseEvents);
    _edit->setInputMethodHints(Qt::ImhDigitsOnly);
    _edit->setCursorMoveStyle(Qt::LogicalMoveStyle);
    // A validator would refuse a mixed paste as a whole; filtering keeps its digits.
    connect(_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = filtered(text, _length);
        // setText emits textChanged again before it returns: the inner round finds the text
        // filtered, repaints and updates the holder, and the outer one stops here. This slot must
        // be connected before bindEditor's, or the holder would briefly get the unfiltered text.
        if (kept != text) {
            _edit->setText(kept);
            return;
        }
        update();
    });
    bindEditor(_edit, ctrl, focus);
    if (focus) connect(focus, &FocusNode::focusChanged, this, [this] { update(); });
    setFocusProxy(_edit);
    setCursor(Qt::IBeamCursor);
}

QSize AuthCodeBoxes::sizeHint() const {
    return {_length * signinm::kCodeBoxW + (_length - 1) * signinm::kCodeBoxGap, signinm::kCodeBoxH};
}

QRectF AuthCodeBoxes::_boxRect(int index) const {
    const double total = _length * signinm::kCodeBoxW + (_length - 1) * signinm::kCodeBoxGap;
    const double x0 = (width() - total) / 2;
    return {x0 + index * (signinm::kCodeBoxW + signinm::kCodeBoxGap), (height() - signinm::kCodeBoxH) / 2.0,
            double(signinm::kCodeBoxW), double(signinm::kCodeBoxH)};
}

// The number of digits is also the index of the next box: with three digits in, box 3, the fourth,
// is active. An empty result equals no index, so paintEvent() then draws no active border.
std::optional<int> AuthCodeBoxes::activeBox() const {
    const bool focused = _focus ? _focus->hasFocus() : _edit->hasFocus();
    const int length = int(_edit->text().size());
    if (!focused || length >= _length) return std::nullopt;
    return length;
}

void AuthCodeBoxes::resizeEvent(QResizeEvent *) { _edit->setGeometry(rect()); }

void AuthCodeBoxes::mousePressEvent(QMouseEvent *) { _openKeyboard(); }

void AuthCodeBoxes::showEvent(QShowEvent *) {
    // Only the first showing takes the focus; later ones leave it where it is. The request waits
    // for the next turn of the event loop, when the showing is done, and visibility is asked again
    // because the boxes may be hidden by then.
    if (_opened) return;
    _opened = true;
    QPointer<AuthCodeBoxes> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->_openKeyboard();
    });
}

void AuthCodeBoxes::_openKeyboard() {
    if (_focus) _focus->requestFocus();
    else _edit->setFocus(Qt::OtherFocusReason);
}

void AuthCodeBoxes::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = _edit->text();
    const std::optional<int> active = activeBox();
    painter.setFont(ts(signinm::kWhite, {.size = signinm::kCodeBoxText, .weight = 700}).font());
    for (int i = 0; i < _length; ++i) {
        // The inset is half of the widest pen, 1.5, so the active border is not cut at the box's
        // edge. The thinner borders use the same inset, so a box does not shift when it becomes
        // active.
        const QRectF box = _boxRect(i).adjusted(0.75, 0.75, -0.75, -0.75);
        QPen pen;
        if (active == i) pen = QPen(withAlpha(signinm::kValid, 0.5), 1.5);
        else if (i < text.size()) pen = QPen(withAlpha(signinm::kWhite, 0.2), 1);
        else pen = QPen(withAlpha(signinm::kWhite, 0.12), 1);
        painter.setPen(pen);
        painter.setBrush(withAlpha(signinm::kWhite, signinm::kFieldFill));
        painter.drawRoundedRect(box, signinm::kCodeBoxRadius, signinm::kCodeBoxRadius);
        if (i < text.size()) {
            painter.setPen(signinm::kWhite);
            painter.drawText(box, Qt::AlignCenter, QString(text[i]));
        }
    }
}

}  // namespace signin

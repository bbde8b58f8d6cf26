/*
 * Reduces the app state to a small look value and presents it as a card. lookOf() computes the
 * value, and both the state observer and the call clock's signal feed it to _apply(), which stores
 * it, sizes the avatar stack, shows or hides the plate and places the children. The card, the
 * phone circle and the two text lines are painted from the stored look, while the stack and the
 * button are child widgets. Their positions bound the text, so _layout() has to run before a
 * repaint can be right.
 */
#include "features/calls/plate/call_plate.h"

#include "features/calls/kit/call_icons.h"
#include "features/calls/kit/call_kit.h"
#include "features/calls/kit/call_kit_metrics.h"
#include "features/calls/plate/call_plate_metrics.h"
#include "features/chat/pane/chat_pane_metrics.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "theme/call_palette.h"
#include "theme/watch_tokens.h"
#include "util/identity.h"
#include "util/text_style.h"
#include "widgets/grad_avatar.h"
#include "widgets/slice_builder.h"
#include "widgets/svg_icon.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>

namespace call_plate {
namespace {

// The first three names as overlapping 18-pixel avatars, each in a ring of the card's colour.
class AvatarStack : public QWidget {
public:
    AvatarStack(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(QStringLiteral("CallPlateStack"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setNames(QStringList names) {
        _names = std::move(names);
        // Three names give (3 − 1) × 13 + 20 = 46 by 22. The widget resizes itself here, so the
        // owner must place it again afterwards.
        setFixedSize(int(std::ceil(CallPlate::stackWidth(int(_names.size())))), int(kStackHeight));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Each avatar 1 in from its slot, its ring stroked on its edge: 20 across with the ring.
        for (qsizetype i = 0; i < _names.size(); ++i) {
            // Slots start at x = 1, 14 and 27, and y is (22 − 18) / 2 = 2. Later avatars are
            // painted over earlier ones, so the ring of each cuts a gap into its left neighbour.
            const QPointF at(i * kStackStep + kStackRing / 2, (height() - kStackAvatar) / 2);
            const Identity id = displayFor(_names[i]);
            GradAvatar::paintFallback(p, at, {.av = id.gradient, .txt = id.initials, .size = kStackAvatar});
            p.setPen(QPen(t.cardBg, kStackRing));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(at, QSizeF(kStackAvatar, kStackAvatar)));
        }
    }

private:
    AppState &_state;
    QStringList _names;
};

// "Открыть" on the brand colour, 14 % lighter under the pointer, easing over 140 ms.
class JoinButton : public QWidget {
public:
    JoinButton(AppState &state, QString label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent),
          _state(state),
          _label(std::move(label)),
          _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("CallPlateOpen"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(_label);
        _hover.setStartValue(0.0);
        _hover.setEndValue(1.0);
        _hover.setDuration(kHoverMs);
        connect(&_hover, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // The size is fixed from the label once, since the label does not change after
        // construction.
        setFixedSize(QFontMetrics(_font()).horizontalAdvance(_label) + 2 * kButtonPadX, kButtonHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The animation's value counts only while it runs. At rest _hovered decides, so with
        // reduced motion, where the animation is not started, the colour jumps straight to its end
        // state.
        const double lift = (_hover.state() == QAbstractAnimation::Running ? _hover.currentValue().toDouble()
                                                                           : (_hovered ? 1.0 : 0.0)) *
                            call_kit::kBrandHoverLift;
        paintBrandLabel(p, QRectF(rect()), kButtonRadius, _font(), _label, lift);
    }
    void enterEvent(QEnterEvent *) override { _ease(true); }
    void leaveEvent(QEvent *) override { _ease(false); }
    // The tap fires on release and only inside the button, so dragging off before letting go
    // cancels it.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    // Changing the direction of a running animation turns it round from its present value, so a
    // quick leave and return does not jump. Only a stopped one needs start().
    void _ease(bool on) {
        _hovered = on;
        if (_state.motionReduced()) {
            update();
            return;
        }
        _hover.setDirection(on ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
        if (_hover.state() != QAbstractAnimation::Running) _hover.start();
    }
    static QFont _font() { return ts({}, {.size = kButtonSize, .weight = 700}).font(); }

    AppState &_state;
    QString _label;
    std::function<void()> _onTap;
    bool _hovered = false;
    QVariantAnimation _hover;
};

}  // namespace
}  // namespace call_plate

CallPlate::CallPlate(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(QStringLiteral("CallPlate"));
    // _apply() dereferences both children, so they are created before the observer and the clock
    // connection that can call it.
    _stack = new call_plate::AvatarStack(state, this);
    // The button's callback holds a guarded pointer, so a tap after the state is destroyed does
    // nothing.
    QPointer<AppState> guard(&state);
    _open = new call_plate::JoinButton(
        state, l10n::tr("Открыть"),
        [guard] {
            if (guard) guard->focusCall();
        },
        this);
    watchTokens(this, state);
    observeSlice(
        this, &state, [](const AppState &s) { return lookOf(s); }, [this](const CallPlateLook &look) { _apply(look); });
    // The running time moves without any other change of the state.
    connect(&state.callClock(), &ValueNotifierBase::changed, this, [this] { _apply(lookOf(_state)); });
}

// Returns the default look, hidden and without names, unless a call that has not ended belongs to
// the open chat. The check for an empty chat id keeps a call without a chat from matching when no
// chat is open.
CallPlateLook CallPlate::lookOf(const AppState &state) {
    CallPlateLook look;
    const CallState *call = state.call();
    if (!call || call->phase == QLatin1String("ended") || call->chatId.isEmpty() ||
        call->chatId != state.openChat.activeChatId)
        return look;
    look.shown = true;
    look.active = call->phase == QLatin1String("active");
    // The cast is there only to reach the clock through a const state; its value is read, not
    // changed. Until the call is answered the seconds stay 0, whatever the clock holds.
    look.seconds = look.active ? const_cast<AppState &>(state).callClock().value() : 0;
    // The count covers everyone while the names stop at kStackMax: five participants give a count
    // of 5 and three names.
    look.count = int(call->participants.size());
    for (const Participant &p : call->participants) {
        if (look.names.size() == call_plate::kStackMax) break;
        look.names.append(p.name);
    }
    return look;
}

// One avatar takes 20 (18 plus the 2-pixel ring), two take 33 and three 46.
double CallPlate::stackWidth(int n) { return n <= 0 ? 0 : (n - 1) * call_plate::kStackStep + 20; }

QString CallPlate::statusText() const {
    if (!_look.active) return l10n::tr("Вызов…");
    return l10n::tr("Идёт звонок") + QStringLiteral(" · ") + fmtCallDuration(_look.seconds);
}

QString CallPlate::countText() const { return _look.count > 0 ? participantsLabel(_look.count) : QString(); }

// Only the height is asked for; the width is left to the layout that holds the plate.
QSize CallPlate::sizeHint() const { return {0, call_plate::kHeight}; }

// Runs on every change of the look and on every clock tick. A tick normally leaves visibility
// alone and so skips the geometry updates. isHidden() is compared rather than isVisible(), because
// the latter is also false when merely a parent is hidden.
void CallPlate::_apply(const CallPlateLook &look) {
    // The first build always decides, so that a plate made without a call never shows.
    const bool visibilityChanged = !testAttribute(Qt::WA_WState_ExplicitShowHide) || isHidden() == look.shown;
    _look = look;
    // This resizes the stack, so it has to come before _layout(), which aligns the stack by its
    // width.
    static_cast<call_plate::AvatarStack *>(_stack)->setNames(_look.names);
    _stack->setVisible(!_look.names.isEmpty());
    if (visibilityChanged) {
        // Asked while still shown, so that the header column hears of it either way.
        updateGeometry();
        setVisible(_look.shown);
        updateGeometry();
    }
    _layout();
    update();
}

void CallPlate::resizeEvent(QResizeEvent *) { _layout(); }

// Works from the same card box as paintEvent(), and the two must stay in step. The button is
// placed first because the stack hangs off its left edge.
void CallPlate::_layout() {
    const int inset = int(pane::kSideInset);
    const QRect card(inset, call_plate::kMarginTop, width() - 2 * inset,
                     height() - call_plate::kMarginTop - call_plate::kMarginBottom);
    // QRect's right() and center() count whole pixels, hence the + 1. At height 62 the card spans
    // 6 to 56 and center().y() is 30, so the 30-high button lands at 30 − 15 + 1 = 16 and ends at
    // 46, evenly inside.
    _open->move(card.right() + 1 - call_plate::kPadX - _open->width(), card.center().y() - _open->height() / 2 + 1);
    _stack->move(_open->x() - call_plate::kGap - _stack->width(), card.center().y() - _stack->height() / 2 + 1);
}

void CallPlate::paintEvent(QPaintEvent *) {
    if (!_look.shown) return;
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int inset = int(pane::kSideInset);
    // The half-pixel inset puts the one-pixel border on whole pixels, so it stays sharp.
    const QRectF card(inset + 0.5, call_plate::kMarginTop + 0.5, width() - 2 * inset - 1,
                      height() - call_plate::kMarginTop - call_plate::kMarginBottom - 1);
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.cardBg);
    p.drawRoundedRect(card, call_plate::kRadius, call_plate::kRadius);

    const double c = call_plate::kPhoneCircle;
    const QRectF circle(card.left() + call_plate::kPadX, card.center().y() - c / 2, c, c);
    p.setPen(Qt::NoPen);
    p.setBrush(t.accentSoft);
    p.drawEllipse(circle);
    const double g = call_plate::kPhoneIcon;
    SvgIcon::paintStroked(p, QRectF(circle.center().x() - g / 2, circle.center().y() - g / 2, g, g),
                          QLatin1String(call_icons::kPhone), t.accent, 2);

    const double left = circle.right() + call_plate::kGap;
    // The text ends before the stack, or before the button when there are no avatars to show.
    const double right = (_stack->isVisible() ? _stack->x() : _open->x()) - call_plate::kGap;
    // In a very narrow plate the space could turn negative; 0 keeps the text boxes and the eliding
    // valid.
    const double w = std::max(0.0, right - left);
    const QFont status = ts(t.text, {.size = call_plate::kStatusSize, .weight = 600}).font();
    const QFont count = ts(t.dim, {.size = call_plate::kCountSize}).font();
    const QFontMetricsF sm(status), cm(count);
    const QString countLine = countText();
    // The two lines are centred as one block with 1 pixel between them. Without a count the status
    // line alone is centred.
    const double blockH = sm.height() + (countLine.isEmpty() ? 0 : 1 + cm.height());
    const double top = card.center().y() - blockH / 2;
    p.setFont(status);
    p.setPen(t.text);
    p.drawText(QRectF(left, top, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(statusText(), Qt::ElideRight, w));
    if (countLine.isEmpty()) return;
    p.setFont(count);
    p.setPen(t.dim);
    p.drawText(QRectF(left, top + sm.height() + 1, w, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               cm.elidedText(countLine, Qt::ElideRight, w));
}

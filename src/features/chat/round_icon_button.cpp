/*
 * Paints a round, fixed-size button in the current theme's colours and runs its callback on a
 * completed left click. Pointer and enabled events merely set flags and ask for a repaint;
 * painting reads those flags and the arguments to choose the plate and icon colours. The press
 * flag ties press and release together, so a release that had no left press here does nothing.
 */
#include "features/chat/round_icon_button.h"

#include "features/chat/files_tokens.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

RoundIconButton::RoundIconButton(AppState &state, RoundIconButtonArgs args, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _args(std::move(args)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Rounding up keeps a fractional diameter inside the widget: 32.5 gives a side of 33, while
    // the circle is still painted 32.5 wide.
    const int side = int(std::ceil(_args.diameter));
    setFixedSize(side, side);
    watchTokens(this, state);
}

QSize RoundIconButton::sizeHint() const {
    const int side = int(std::ceil(_args.diameter));
    return {side, side};
}

void RoundIconButton::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The opacity stays on the painter to the end, so plate and icon dim together.
    if (!isEnabled()) p.setOpacity(0.45);
    const QRectF circle(0, 0, _args.diameter, _args.diameter);
    QColor icon = t.text;
    switch (_args.fill) {
    case RoundFill::none:
        icon = _hovered ? t.text : t.dim;
        if (_hovered && isEnabled()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hover);
            p.drawEllipse(circle);
        }
        break;
    case RoundFill::accent:
        p.setPen(Qt::NoPen);
        p.setBrush(_hovered && isEnabled() ? t.accent.lighter(110) : t.accent);
        p.drawEllipse(circle);
        icon = files_tokens::kWhite;
        break;
    case RoundFill::violet: {
        QLinearGradient g(circle.topLeft(), circle.bottomRight());
        g.setColorAt(0, _hovered && isEnabled() ? files_tokens::kSendFrom.lighter(110) : files_tokens::kSendFrom);
        g.setColorAt(1, files_tokens::kSendTo);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(circle);
        icon = files_tokens::kWhite;
        break;
    }
    case RoundFill::glass:
        p.setPen(QPen(t.borderHi, 1));
        p.setBrush(_hovered && isEnabled() ? t.hover : t.cardBg);
        // A 1 px outline straddles its path; half a pixel of inset keeps it inside the circle's
        // bounds.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    const double s = _args.iconSize;
    const QRectF box((width() - s) / 2, (height() - s) / 2, s, s);
    SvgIcon::paint(p, box,
                   {.path = _args.iconPath, .size = s, .color = icon, .strokeWidth = 2, .fill = _args.iconFilled});
}

void RoundIconButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void RoundIconButton::leaveEvent(QEvent *) {
    _hovered = false;
    _pressed = false;
    update();
}

void RoundIconButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() == Qt::LeftButton) _pressed = true;
}

void RoundIconButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // The flag is cleared before the other tests, so a release outside or of another button ends
    // the press too, and a later left release is no tap.
    const bool tap = std::exchange(_pressed, false) && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
    // The action may delete this button: nothing after it.
    if (tap && isEnabled() && _args.onTap) _args.onTap();
}

void RoundIconButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

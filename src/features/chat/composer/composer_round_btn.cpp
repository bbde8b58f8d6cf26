/*
 * Draws the button by hand and turns mouse events into callbacks. The setters and hover events
 * store one piece of state and ask for a repaint, and painting derives background, icon colour,
 * opacity and scale from that state. Colours come from the app state's tokens at each paint, so
 * none are cached here.
 */
#include "features/chat/composer/composer_round_btn.h"

#include "features/chat/composer/composer_metrics.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "widgets/svg_icon.h"

#include <QMouseEvent>
#include <QPainter>

RoundBtn::RoundBtn(AppState &state, const char *iconPath, QWidget *parent, bool accent)
    : QWidget(parent),
      _s(state),
      _icon(QString::fromLatin1(iconPath)),
      _accent(accent) {
    setFixedSize(composerm::kRoundBtn, composerm::kRoundBtn);
    setCursor(Qt::PointingHandCursor);
}

QSize RoundBtn::sizeHint() const { return {composerm::kRoundBtn, composerm::kRoundBtn}; }

void RoundBtn::setActive(bool active) {
    if (active == _active) return;
    _active = active;
    update();
}

void RoundBtn::setIcon(const char *iconPath) {
    const QString icon = QString::fromLatin1(iconPath);
    if (icon == _icon) return;
    _icon = icon;
    update();
}

// Below 0.5 the button lets mouse events through, so a mostly faded button can't take a tap meant
// for what lies beneath it.
void RoundBtn::setReveal(double reveal) {
    if (qFuzzyCompare(reveal, _reveal)) return;
    _reveal = reveal;
    setAttribute(Qt::WA_TransparentForMouseEvents, reveal < 0.5);
    update();
}

void RoundBtn::paintEvent(QPaintEvent *) {
    if (_reveal <= 0) return;
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Opacity stops at 1 while the scale below may pass it, so an overshoot enlarges the button
    // without an invalid opacity. The two translations keep the scaling about the centre.
    p.setOpacity(std::clamp(_reveal, 0.0, 1.0));
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(std::max(0.0, _reveal), std::max(0.0, _reveal));
    p.translate(-c);
    const bool filled = _accent || _active;
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(QRectF(rect()));
    } else if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawEllipse(QRectF(rect()));
    }
    const QRectF iconBox(c.x() - composerm::kRoundIcon / 2, c.y() - composerm::kRoundIcon / 2, composerm::kRoundIcon,
                         composerm::kRoundIcon);
    SvgIcon::paint(p, iconBox,
                   SvgIconArgs{.path = _icon,
                               .size = composerm::kRoundIcon,
                               .color = filled ? fixed::kOnColor : t.dim,
                               .strokeWidth = composerm::kRoundStroke});
}

void RoundBtn::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
    if (onHover) onHover(true);
}

void RoundBtn::leaveEvent(QEvent *) {
    _hovered = false;
    update();
    if (onHover) onHover(false);
}

// Qt sends the release to the pressed widget even when the pointer has left it, so the bounds
// check lets a user drag off to abandon a tap.
void RoundBtn::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (onTap) onTap();
}

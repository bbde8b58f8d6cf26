/*
 * Builds the labels and the filled button that the guild dialogs are put together from. A label
 * gets its font once, and its colour is written into its palette by a theme callback; title() is a
 * text() label with a heavier font. The button reads the theme while painting instead, so its
 * state changes merely ask for a repaint. Mouse presses and press() share one path, which is where
 * the inert state is enforced.
 */
#include "features/guilds/dialogs/guild_dialog_parts.h"

#include "features/guilds/dialogs/guild_dialogs_metrics.h"
#include "features/guilds/guilds_tokens.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/colour.h"
#include "util/text_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace guild_dialog_parts {

QLabel *title(AppState &state, const QString &text, double size) {
    QLabel *label = guild_dialog_parts::text(state, text, size, Tone::text);
    label->setFont(ts(QColor(), {.size = size, .weight = 700}).font());
    label->setObjectName(QStringLiteral("GuildDialogTitle"));
    return label;
}

QLabel *text(AppState &state, const QString &text, double size, Tone tone, Qt::Alignment align) {
    auto *label = new QLabel(text);
    // Keeps markup inside a user-given name from being rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(align);
    label->setFont(ts(QColor(), {.size = size}).font());
    watchTokens(label, state, [label, tone](const ThemeTokens &t) {
        QColor c = t.text;
        switch (tone) {
        case Tone::text: break;
        case Tone::dim: c = t.dim; break;
        case Tone::soft: c = guilds_colours::soft(t); break;
        case Tone::red: c = guild_dialogs_metrics::kRed; break;
        }
        QPalette palette = label->palette();
        // QLabel draws its text in the palette's WindowText colour; the rest of the palette is
        // kept.
        palette.setColor(QPalette::WindowText, c);
        label->setPalette(palette);
    });
    return label;
}

ActionButton::ActionButton(AppState &state, QString label, std::function<void()> action, std::optional<QColor> color,
                           int height, double textSize, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _label(std::move(label)),
      _action(std::move(action)),
      _color(color),
      _textSize(textSize) {
    setAccessibleName(_label);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setAttribute(Qt::WA_Hover);
    watchTokens(this, state);
}

void ActionButton::setLabel(const QString &label) {
    if (_label == label) return;
    _label = label;
    setAccessibleName(label);
    update();
}

// Changes the cursor and stops presses, but the fill keeps its normal colour; paintEvent() just
// drops the hover shade.
void ActionButton::setInert(bool inert) {
    if (_inert == inert) return;
    _inert = inert;
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ActionButton::press() {
    if (!_inert && _action) _action();
}

// Acts on the way down, without waiting for the release. press() comes last because the action may
// close the dialog that holds this button.
void ActionButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    event->accept();
    press();
}

void ActionButton::enterEvent(QEnterEvent *) {
    _hover = true;
    update();
}

void ActionButton::leaveEvent(QEvent *) {
    _hover = false;
    update();
}

void ActionButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeTokens &t = *_state.tokens();
    const QColor fill = _color.value_or(t.accent);
    p.setPen(Qt::NoPen);
    p.setBrush(_hover && !_inert ? withAlpha(fill, guild_dialogs_metrics::kHoverOpacity) : fill);
    p.drawRoundedRect(QRectF(rect()), guild_dialogs_metrics::kButtonRadius, guild_dialogs_metrics::kButtonRadius);
    p.setFont(ts(QColor(), {.size = _textSize, .weight = 700}).font());
    p.setPen(guilds_colours::kWhite);
    p.drawText(rect(), Qt::AlignCenter, _label);
}

}  // namespace guild_dialog_parts

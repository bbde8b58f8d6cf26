/*
 * Paints a push button entirely by hand: the look picks a fill and an ink from the window's
 * tokens, and the rounded box goes down before the label. Tokens are read anew on every paint, so
 * nothing about the theme is cached here. The constructor fixes only the height, leaving the width
 * to the layout or caller.
 */
#include "features/chat/pane/dialog_button.h"

#include "features/chat/pane/chat_pane_tokens.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"

#include <QPainter>

namespace {

namespace dialog_button {
constexpr double kRadius = 11;
}  // namespace dialog_button
constexpr double kFontSize = 13.5;
constexpr double kDisabledOpacity = 0.45;

struct Colours {
    QColor fill;
    QColor ink;
};

Colours colours(DialogButton::Look look, const ThemeTokens &t) {
    switch (look) {
    case DialogButton::Look::main: return {t.accent, pane::kOnAccent};
    case DialogButton::Look::soft: return {t.accentSoft, t.accentText};
    case DialogButton::Look::danger: return {pane::kDangerFill, pane::kDanger};
    case DialogButton::Look::plain: return {t.cardBg, t.dim};
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new look is not handled.
    return {};
}

}  // namespace

DialogButton::DialogButton(const QString &text, Look look, QPointer<AppState> state, int heightPx, QWidget *parent,
                           Face face)
    : QPushButton(text, parent),
      _look(look),
      _face(face),
      _state(std::move(state)) {
    setFixedHeight(heightPx);
    setCursor(Qt::PointingHandCursor);
}

void DialogButton::paintEvent(QPaintEvent *) {
    if (!_state) return;
    const ThemeTokens &t = *_state->tokens();
    auto [fill, ink] = colours(_look, t);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1 : kDisabledOpacity);
    // A 1 px pen straddles its path, so the half-pixel inset keeps the border on whole pixels
    // inside the widget: a width of 100 gives edges at 0.5 and 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled() && underMouse()) fill = fill.lighter(110);
    p.setPen(_look == Look::plain ? QPen(t.border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, dialog_button::kRadius, dialog_button::kRadius);
    if (_face == Face::kit) {
        p.setFont(ts(QColor(), {.size = kFontSize * t.fontScale, .weight = 600}).font());
    } else {
        QFont f = font();
        // Pixel sizes are whole numbers: at scale 1, 13.5 rounds to 14.
        f.setPixelSize(qRound(kFontSize * t.fontScale));
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
    }
    // Text is drawn with the pen, which until here is the border's or NoPen.
    p.setPen(ink);
    p.drawText(box, Qt::AlignCenter, text());
}

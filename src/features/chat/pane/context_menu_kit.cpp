/*
 * Stateless placement and reveal arithmetic for context menus, with the reaction lists built once
 * at first use.
 */
#include "features/chat/pane/context_menu_kit.h"

#include <QEasingCurve>

#include <algorithm>

CtxPlacement placeCtxMenu(QSizeF overlay, QSizeF menu, QPointF anchor) {
    const double W = overlay.width(), H = overlay.height(), w = menu.width(), h = menu.height();
    double left = anchor.x();
    // Flips to the anchor's left when the right side lacks room: overlay 400, menu 200 and anchor
    // 300 give left = 100 and origin x = 200, the menu's right edge.
    if (anchor.x() + w > W - 8) left = anchor.x() - w;
    // The inner max keeps the clamp's bounds in order when the menu is wider than the overlay; it
    // then starts at 8.
    left = std::clamp(left, 8.0, std::max(8.0, W - w - 8));
    double top = anchor.y();
    if (anchor.y() + h > H - 8) top = anchor.y() - h;
    top = std::clamp(top, 40.0, std::max(40.0, H - h - 8));
    const QPointF origin(std::clamp(anchor.x() - left, 0.0, w), std::clamp(anchor.y() - top, 0.0, h));
    return {QPointF(left, top), origin};
}

QSizeF ctxMenuLimit(QSizeF overlay) {
    return QSizeF(std::max(0.0, overlay.width() - 16), std::max(0.0, overlay.height() - 48));
}

CtxReveal ctxReveal(double t, bool closing) {
    t = std::clamp(t, 0.0, 1.0);
    if (!closing) {
        return {0.25 + 0.75 * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t),
                QEasingCurve(QEasingCurve::OutQuad).valueForProgress(std::min(1.0, t / 0.6))};
    }
    // Closing expects t to run from 1 down to 0: t = 0.5 gives opacity 0.25.
    return {0.25 + 0.75 * QEasingCurve(QEasingCurve::InCubic).valueForProgress(t),
            std::clamp(QEasingCurve(QEasingCurve::InQuad).valueForProgress(t), 0.0, 1.0)};
}

const QStringList &quickReactions() {
    static const QStringList list = allReactions().mid(0, 6);
    return list;
}

// The formatter counts emoji columns differently on each pass, so this list is kept by hand.
// clang-format off
const QStringList &allReactions() {
    // The space that ends the first literal keeps the emoji on both sides of the join apart.
    static const QStringList list =
        QString::fromUtf8("❤️ 👍 👎 🔥 🥰 👏 😁 🤔 🤯 😱 🤬 😢 🎉 🤩 🤮 💩 🙏 👌 🕊️ 🤡 🥱 🥴 😍 🐳 🌚 💯 🤣 ⚡ 🍌 "
                          "🏆 💔 🤨 😐 🍓 🍾 💋 😈 😴 😭 🤓 👻 👀 🎃 🙈 😇 😨 🤝 ✍️ 🤗 🫡 💅 🤪 🗿 😘")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return list;
}
// clang-format on

#pragma once
// Pieces of the desktop context menus: where a menu goes and from which point it grows, the
// reveal's scale and opacity, and the quick and full reaction lists. The overlay and the menus
// that use them live in features/chat/menus/.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

/// The menu's top-left corner and the anchor in the menu's own coordinates (the point it grows
/// from), for an overlay of `overlay`, a menu of `menu` and the clicked point `anchor`.
struct CtxPlacement {
    QPointF topLeft;
    QPointF origin;
    bool operator==(const CtxPlacement &) const = default;
};
CtxPlacement placeCtxMenu(QSizeF overlay, QSizeF menu, QPointF anchor);
/// The largest menu the overlay allows: its width minus 16 and its height minus 48, never negative.
QSizeF ctxMenuLimit(QSizeF overlay);

/// The reveal at value t (0..1): opening grows with ease-out-cubic and is opaque after 60 %;
/// closing shrinks with ease-in-cubic.
struct CtxReveal {
    double scale = 1;
    double opacity = 1;
};
CtxReveal ctxReveal(double t, bool closing);

/// The six quick reactions and all 54, in their order.
const QStringList &quickReactions();
const QStringList &allReactions();

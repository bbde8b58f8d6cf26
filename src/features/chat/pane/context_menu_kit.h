#pragma once
// Pieces of the desktop context menus: where a menu goes and from which point it grows, the
// reveal's scale and opacity, the quick and full reaction lists, and the overlay that holds the
// open menu request with the barrier that catches clicks and wheel turns outside the menu.
// The menus themselves are boxes until their own topic lands: a right click records the
// request in the state.

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

class AppState;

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

/// The window's context-menu layer: while a menu is requested it covers the window as a
/// barrier; a right press on a row with a target opens the menu for that target at the
/// pointer, any other press or a wheel turn closes it.
class ContextMenuOverlay : public QWidget {
    Q_OBJECT
public:
    explicit ContextMenuOverlay(AppState &state, QWidget *parent = nullptr);
    /// The menu's box while a request stands (a stand-in box of the menu's width).
    QRectF menuRect() const { return _menu; }
    /// The box of the message menu's quoted-reply entry, or an empty box when none shows (the
    /// one working entry of the stand-in menu: it opens the quote dialog).
    QRectF quoteItemRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _follow();

    AppState &_state;
    QRectF _menu;
};

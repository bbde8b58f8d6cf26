/*
 * Nests the page stack in a theme scope and that in a keyboard scope which fills the screen. Back
 * requests from the keyboard scope and the mouse meet in back(), which pops a page or asks
 * AppState to close the screen. The mouse is watched by an application-wide event filter, which
 * the destructor removes.
 */
#include "features/gifts/gifts_screen.h"

#include "app/desktop_keys.h"
#include "features/gifts/auction_page.h"
#include "features/gifts/gift_routes.h"
#include "features/gifts/gift_theme.h"
#include "features/gifts/gifts.h"
#include "state/app_state.h"

#include <QApplication>
#include <QMouseEvent>

GiftsScreen::GiftsScreen(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _stack(new GiftPageStack) {
    setObjectName(QStringLiteral("GiftsScreen"));
    _stack->setFirst(new AuctionPage);
    QWidget *themed = giftTheme(_stack, &state);
    _scope = new KeyboardScrollScope(
        themed, [this] { back(); }, this);
    // The back guard: the mouse's back button steps back here instead of reaching the shell.
    qApp->installEventFilter(this);
}

GiftsScreen::~GiftsScreen() {
    if (qApp) qApp->removeEventFilter(this);
}

void GiftsScreen::back() {
    if (_stack->canPop()) _stack->maybePop();
    else _state.closeGifts();
}

void GiftsScreen::resizeEvent(QResizeEvent *) { _scope->setGeometry(rect()); }

bool GiftsScreen::eventFilter(QObject *watched, QEvent *event) {
    // The filter also sees the press on its way through the QWindow; taking it only at a widget
    // makes one press one step.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    if (static_cast<QMouseEvent *>(event)->button() != Qt::BackButton) return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Presses in other windows, or while this screen is hidden, pass on untouched.
    if (widget->window() != window() || !isVisible()) return false;
    back();
    return true;
}

QWidget *makeGiftsScreen(AppState &state, QWidget *parent) { return new GiftsScreen(state, parent); }

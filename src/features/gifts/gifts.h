#pragma once
// The gifts feature's public header: how a gift or trade view reaches its window's gifts
// gateway (GiftsApi, state/gifts_api.h), whose records, texts and retry rule it uses as they are;
// the gifts screen's view, the openers of the gift pages that later work builds, and whether the
// trade builder exists yet.

#include "state/gifts_api.h"

#include <QCoro/QCoroTask>

#include <functional>

class AppState;
class QWidget;

/// The gifts gateway of the window that holds `widget`; the widget must be in a window that has
/// an AppState.
GiftsApi &giftsApi(const QWidget *widget);

/// The gifts screen over the window (the view table's "GiftsScreen" layer).
QWidget *makeGiftsScreen(AppState &state, QWidget *parent);

/// Whether the trade builder exists: the profile card's and the attachment menu's "Обмен" and the
/// phone attach sheet's trade tile show only while it does.
inline constexpr bool kTradeBuilderShows = false;

/// The gift pages of later work. An opener is empty until its page lands, and a control that
/// would open it stays inert (no hand cursor, no action) rather than open an empty page.
struct GiftPageOpeners {
    /// The collection page of `collectionId`.
    std::function<QWidget *(QString collectionId)> collectionPage{};
    /// The own gifts page, shown first with `mine`.
    std::function<QWidget *(QList<GiftItem> mine)> myGiftsPage{};
    /// The purchase of a copy of `collection`, shown from `context`; ends when the flow has.
    std::function<QCoro::Task<>(QWidget *context, GiftCollection collection)> buyFlow{};
};
/// The process-wide openers (tests put pages of their own here).
GiftPageOpeners &giftPageOpeners();

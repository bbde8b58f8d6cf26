/*
 * Finds a window's gifts gateway through its AppState and keeps one shared set of page openers,
 * built on first use.
 */
#include "features/gifts/gifts.h"

#include "state/app_state.h"

GiftsApi &giftsApi(const QWidget *widget) {
    AppState *state = AppState::of(widget);
    Q_ASSERT(state);
    return state->gifts();
}

GiftPageOpeners &giftPageOpeners() {
    static GiftPageOpeners openers;
    return openers;
}

#include "app/bootstrap.h"

#include "state/app_state.h"

AppState *createConnectedAppState(QObject *owner, bool subWindow) {
    auto *state = new AppState(owner);
    // Set before anything else runs on the state; the facade joins once it exists, until then
    // every server operation sees none and does nothing.
    state->subWindow = subWindow;
    state->stickerBotHook = nullptr;
    state->service = nullptr;
    return state;
}

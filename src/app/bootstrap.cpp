#include "app/bootstrap.h"

#include "app/window_media.h"
#include "platform/engine/engine.h"
#include "services/media_cache.h"
#include "state/app_state.h"

#include <QWidget>

namespace {

/// The engine whose window `owner` belongs to, if any.
platform::Engine *engineOf(QObject *owner) {
    for (QObject *object = owner; object; object = object->parent()) {
        if (auto *engine = qobject_cast<platform::Engine *>(object)) return engine;
        if (auto *widget = qobject_cast<QWidget *>(object)) {
            if (platform::Engine *engine = platform::Engine::of(widget)) return engine;
        }
    }
    return nullptr;
}

}  // namespace

AppState *createConnectedAppState(QObject *owner, bool subWindow) {
    auto *state = new AppState(owner);
    // Set before anything else runs on the state; the facade joins once it exists, until then
    // every server operation sees none and does nothing.
    state->subWindow = subWindow;
    state->stickerBotHook = nullptr;
    state->service = nullptr;
    // The window's own media cache calls this state's recovery when media stays forbidden.
    if (platform::Engine *engine = engineOf(owner)) state->useMediaCache(windowMediaCache(*engine));
    return state;
}

#pragma once
// Builds a window's AppState and connects it to the backend: the facade with every live-event
// callback, the sign-in listener of the main window and the restore of the saved sign-in.

#include "state/app_state_env.h"

#include <functional>
#include <memory>

class AppState;
class QObject;
class UpdateService;
struct TolvarServiceCallbacks;
struct TolvarServiceEnv;

namespace grpc {
class Channel;
}
namespace platform {
class Engine;
}

/// What the bootstrap takes from outside; tests point it at a fake backend. Unset members get
/// their real defaults.
struct BootstrapEnv {
    AppStateEnv state{};                       // the state's stores and folder; process defaults
    std::shared_ptr<grpc::Channel> channel{};  // the facade's channel; grpcChannel() when null
    /// Runs on the new state before anything else touches its account controller (tests give
    /// the controller its own stores and channel here).
    std::function<void(AppState &)> prepare{};
    /// Adjusts the facade's surroundings (clock, random source) before it is made.
    std::function<void(TolvarServiceEnv &)> adjustFacade{};
    /// The update service the main window starts; UpdateService::instance() when null.
    UpdateService *updates{};
};

/// Builds the AppState of one window as a child of `owner` and starts connecting it in the
/// background; the state is usable at once. `subWindow` leaves out what only the main window
/// owns: the device keys, the activity engine, the sign-in listener and the update schedule. When `owner` is the
/// window's AppStateProvider, the facade is handed to it, which deletes it after the state's
/// disposal and before the state.
AppState *createConnectedAppState(QObject *owner, bool subWindow = false);
AppState *createConnectedAppState(QObject *owner, bool subWindow, BootstrapEnv env);

/// While alive, a state whose owner is not (yet) inside any engine's widgets belongs to `engine`.
/// The main root view is built, and makes its state, before the engine takes the view, so
/// without this the window's native channels, media gate, quality governor and media cache
/// would never reach that state.
class RootViewEngineScope {
public:
    explicit RootViewEngineScope(platform::Engine &engine);
    ~RootViewEngineScope();
    RootViewEngineScope(const RootViewEngineScope &) = delete;
    RootViewEngineScope &operator=(const RootViewEngineScope &) = delete;

private:
    platform::Engine *_previous;
};

/// The facade callbacks the bootstrap gives a window's facade: every live event reaches its
/// handler in `state` (and nothing once the state is gone). Tests wire their own facades with it.
TolvarServiceCallbacks liveCallbacksFor(AppState *state);

#pragma once
// The window store's friend in the tests: it gives a store a sign-in controller over the
// test's environment (its fake clock and backend).

#include "state/app_state.h"
#include "state/auth_controller.h"

#include <memory>
#include <utility>

struct AppStateTestAccess {
    static void setAuth(AppState &state, AuthControllerEnv env) {
        state._auth = std::make_unique<AuthController>(state, std::move(env));
    }
};

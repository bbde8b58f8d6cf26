#include "state/auth_controller.h"

AuthController::AuthController(AppState &state, QObject *parent) : QObject(parent), _state(state) {}

void AuthController::dispose() { _disposed = true; }

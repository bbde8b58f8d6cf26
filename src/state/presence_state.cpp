#include "state/presence_state.h"

PresenceState::PresenceState(QObject *parent) : QObject(parent) {}

void PresenceState::dispose() { _disposed = true; }

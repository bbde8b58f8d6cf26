#include "state/message_live_state.h"

MessageLiveState::MessageLiveState(QObject *parent) : QObject(parent) {}

void MessageLiveState::dispose() { _disposed = true; }

#include "state/presence_state.h"

PresenceState::PresenceState(QObject *parent) : KeyedNotifier(parent) {}

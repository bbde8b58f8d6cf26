/*
 * Passes the parent on; all keyed notification comes from KeyedNotifier.
 */
#include "state/message_live_state.h"

MessageLiveState::MessageLiveState(QObject *parent)
    : KeyedNotifier(parent) {}

#include "state/activity_state.h"

ActivityState::ActivityState(QObject *parent)
    : QObject(parent) {}

void ActivityState::dispose() { _disposed = true; }

#include "state/typing_state.h"

TypingState::TypingState(QObject *parent) : QObject(parent) {}

void TypingState::dispose() { _disposed = true; }

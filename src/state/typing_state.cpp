#include "state/typing_state.h"

TypingState::TypingState(QObject *parent) : KeyedNotifier(parent) {}

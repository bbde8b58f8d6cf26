#include "state/topics_state.h"

TopicsState::TopicsState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {}

#include "state/discussion_state.h"

DiscussionState::DiscussionState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {}

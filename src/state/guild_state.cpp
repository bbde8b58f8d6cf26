#include "state/guild_state.h"

GuildState::GuildState(AppState &state, QObject *parent) : QObject(parent), _state(state) {}

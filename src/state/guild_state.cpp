#include "state/guild_state.h"

GuildState::GuildState(AppState &state, QObject *parent) : QObject(parent), _state(state) {}

std::optional<Chat> GuildState::channelById(const QString &) const { return std::nullopt; }

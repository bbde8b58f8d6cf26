#include "state/guild_state.h"

GuildState::GuildState(AppState &state, QObject *parent) : QObject(parent), _state(state) {}

std::optional<Chat> GuildState::channelById(const QString &id) const {
    if (!id.startsWith(QLatin1String("gch_"))) return std::nullopt;
    for (const Chat &channel : standInChannels)
        if (channel.id == id) return channel;
    return std::nullopt;
}

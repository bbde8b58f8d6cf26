#include "state/guild_state.h"

GuildState::GuildState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {}

std::optional<Chat> GuildState::channelById(const QString &id) const {
    for (const Chat &channel : channels)
        if (channel.id == id) return channel;
    for (const Chat &channel : standInChannels)
        if (channel.id == id) return channel;
    return std::nullopt;
}

Chat *GuildState::mutableChannelById(const QString &id) {
    // Looked for through a const view: only a hit makes the list its own (a walk over the
    // mutable list would detach it, or allocate an empty one, on every miss).
    const QList<Chat> &held = channels;
    for (qsizetype i = 0; i < held.size(); ++i)
        if (held[i].id == id) return &channels[i];
    return nullptr;
}

std::optional<Guild> GuildState::guildOfChannel(const QString &channelId) const {
    const auto channel = channelById(channelId);
    if (!channel || channel->guildId.isEmpty()) return std::nullopt;
    for (const Guild &guild : guildList)
        if (guild.id == channel->guildId) return guild;
    return std::nullopt;
}

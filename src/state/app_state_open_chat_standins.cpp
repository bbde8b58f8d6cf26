// Stand-ins of what opening a chat, the saved messages and chat info call in topics built
// later: topics, discussions, guild members, the media
// lookup. Each records "name:arg|arg" in `standInCalls` and does the least its callers rely on;
// each goes when its real version lands.

#include "state/app_state.h"
#include "state/guild_state.h"

QCoro::Task<std::optional<GuildInvitePreview>> GuildState::previewSlug(QString slug) {
    _state.standInCalls.append("GuildState.previewSlug:" + slug);
    const std::optional<GuildInvitePreview> answer = standInPreview;
    co_return answer;
}

QCoro::Task<bool> GuildState::joinBySlug(QString slug) {
    _state.standInCalls.append("GuildState.joinBySlug:" + slug);
    const bool answer = standInGuildAnswer;
    co_return answer;
}

QCoro::Task<QList<GuildMemberInfo>> GuildState::members(QString guildId) {
    _state.standInCalls.append("GuildState.members:" + guildId);
    const QList<GuildMemberInfo> answer = standInMembers.value(guildId);
    co_return answer;
}

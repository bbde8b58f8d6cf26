// Stand-ins for the operations of other topics that sending, the compose bar and the chat-list
// actions call. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real version lands.

#include "state/app_state.h"
#include "state/guild_state.h"
#include "l10n/l10n.h"

QCoro::Task<bool> GuildState::deleteGuild(QString guildId) {
    _state.standInCalls.append("GuildState.deleteGuild:" + guildId);
    co_return standInGuildAnswer;
}

QCoro::Task<bool> GuildState::leaveGuild(QString guildId) {
    _state.standInCalls.append("GuildState.leaveGuild:" + guildId);
    co_return standInGuildAnswer;
}

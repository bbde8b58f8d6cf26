// Stand-in until the guilds land: whether the user may manage a guild's channels.

#include "state/app_state.h"
#include "state/guild_state.h"

bool GuildState::canManage(const QString &guildId) const {
    // Views ask on every rebuild: a repeat of the last call is not recorded again.
    const QString call = QStringLiteral("GuildState.canManage:") + guildId;
    if (_state.standInCalls.isEmpty() || _state.standInCalls.constLast() != call) _state.standInCalls.append(call);
    return standInCanManage;
}

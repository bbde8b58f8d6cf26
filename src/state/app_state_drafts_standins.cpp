// Stand-ins for the operations that the drafts and the notification actions call before their
// own topics land. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real version merges.

#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/guild_state.h"
#include "state/stand_in_args.h"

#include <algorithm>

QCoro::Task<> GuildState::openGuild(QString guildId, bool enterChannel, bool requestMobile) {
    _state.standInCalls.append("GuildState.openGuild:" +
                               standInArgs({guildId, QString::number(enterChannel), QString::number(requestMobile)}));
    co_return;
}

void GuildState::openChannel(const QString &channelId) {
    _state.standInCalls.append("GuildState.openChannel:" + channelId);
}

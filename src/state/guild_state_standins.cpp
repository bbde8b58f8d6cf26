// Stand-ins of the guild voice connection that the calls reach before it lands: each records its
// name in `standInCalls`.

#include "state/guild_state.h"

QCoro::Task<> GuildState::leaveVoice() {
    standInCalls.append(QStringLiteral("leaveVoice"));
    co_return;
}

void GuildState::markVoiceStreaming() { standInCalls.append(QStringLiteral("markVoiceStreaming")); }

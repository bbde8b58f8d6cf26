// Stand-ins of the operations of other topics that the chat-list sidebar calls. Each records
// "name:arg|arg" in `standInCalls` and does the least the sidebar relies on; each goes when its
// real operation lands.

#include "state/app_state.h"

#include "l10n/l10n.h"

bool AppState::callInProgress(const QString &chatId) const { return standInCallChatId && *standInCallChatId == chatId; }

void AppState::openArchivedGuild(const QString &guildId) {
    standInCalls.append("openArchivedGuild:" + guildId);
    standInArchivedGuilds.removeIf([&](const Guild &g) { return g.id == guildId; });
    showToast(l10n::tr("Сервер возвращён из архива"));
    notify();
}

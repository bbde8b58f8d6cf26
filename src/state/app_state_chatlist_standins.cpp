// Stand-ins of the operations of other topics that the chat-list sidebar calls. Each records
// "name:arg|arg" in `standInCalls` and does the least the sidebar relies on; each goes when its
// real operation lands.

#include "state/app_state.h"

bool AppState::callInProgress(const QString &chatId) const { return standInCallChatId && *standInCallChatId == chatId; }

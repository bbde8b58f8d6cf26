// Stand-ins for the operations of later topics that the chat menu calls: voice calls. Each
// records "name:arg" in `standInCalls` and does the least its callers rely on; each goes when its
// real version lands.

#include "state/app_state.h"

void AppState::startVoiceCall(const QString &chatId) { standInCalls.append("startVoiceCall:" + chatId); }

// Stand-ins of what opening a chat, the saved messages and chat info call in topics built
// later: the phone layout, topics, discussions, the media
// lookup. Each records "name:arg|arg" in `standInCalls` and does the least its callers rely on;
// each goes when its real version lands.

#include "state/app_state.h"

void AppState::_requestMobileChatOpen() {
    standInCalls.append(QStringLiteral("_requestMobileChatOpen"));
    ++paging.mobileChatOpenRequests;
}

// AppState: the operations of topics built later that the start-up load, the sync, the
// snapshots and the sign-out call. Each records its call in `standInCalls`; those whose result
// their callers rely on do the least that result needs.

#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/message_echo.h"

#include <algorithm>

QString AppState::savedChatIdFor(const QString &userId) { return ::savedChatIdFor(userId); }

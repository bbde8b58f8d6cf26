// Stand-ins for the operations that the drafts and the notification actions call before their
// own topics land. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real version merges.

#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/stand_in_args.h"

#include <algorithm>

void AppState::requestMobileServersTab() {
    standInCalls.append(QStringLiteral("requestMobileServersTab"));
    ++paging.mobileServersTabRequests;
}

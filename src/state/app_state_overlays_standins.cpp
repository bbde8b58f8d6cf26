// Stand-ins of the operations of other topics that the overlays, the search and the translation
// part files call. Each records "name:arg|arg" in `standInCalls` and does the least its callers
// rely on; each goes when its real operation lands.

#include "state/app_state.h"

#include "state/guild_state.h"

#include <algorithm>

QCoro::Task<bool> AppState::_giftsProbe() {
    standInCalls.append(QStringLiteral("GiftsApi.probe"));
    co_return standInGiftsAnswer;
}

QCoro::Task<> AppState::_giftsWarmUp() {
    standInCalls.append(QStringLiteral("GiftsApi.mine"));
    co_return;
}

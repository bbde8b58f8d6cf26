// Stand-ins of the close operations of surfaces whose own topics land later (the share picker).
// Each clears its field, notifies only when it changed something and records "name" in `standInCalls`; each goes when
// its real operation lands.

#include "state/app_state.h"

namespace {

void closeFlag(AppState &state, bool &flag, const char *name) {
    state.standInCalls.append(QString::fromLatin1(name));
    if (!flag) return;
    flag = false;
    state.notify();
}

}  // namespace

void AppState::closeSharePicker() { closeFlag(*this, viewer.sharePickerOpen, "closeSharePicker"); }

// On Linux the window manager draws the title bar in its own theme; nothing to do here.

#include "host/system_theme.h"

namespace host {

void applySystemTheme(std::uintptr_t) {}

void onNativeWindowMessage(const void *) {}

}  // namespace host

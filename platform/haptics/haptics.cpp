/*
 * Hands out the process-wide haptics: the installed override if there is one, else the desktop's.
 */
#include "platform/haptics/haptics.h"

namespace platform {

namespace {
Haptics *g_override = nullptr;
}

Haptics &Haptics::instance() {
    static DesktopHaptics desktop;
    return g_override ? *g_override : desktop;
}

void Haptics::setInstance(Haptics *haptics) { g_override = haptics; }

}  // namespace platform

// The Linux half of the thread priority: the calling thread's own nice value. Linux keeps nice per
// thread, addressed by the thread's id; raising it needs no privilege, lowering it again would.

#include "platform/files/thread_priority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

// Enough for the window's thread (nice 0, weight 1024) to win every wake-up against the worker
// (nice 10, weight 110) and keep nine tenths of a CPU they share, while the worker is not
// starved behind other programs the way nice 19 or the idle class would be on a busy machine.
constexpr int kLowering = 10;

thread_local bool lowered = false;

}  // namespace

bool lowerCurrentThreadPriority() {
    if (lowered) return true;
    const auto self = static_cast<id_t>(::gettid());
    errno = 0;
    const int before = ::getpriority(PRIO_PROCESS, self);
    if (before == -1 && errno != 0) return false;
    if (::setpriority(PRIO_PROCESS, self, std::min(before + kLowering, 19)) != 0) return false;
    lowered = true;
    return true;
}

int currentThreadLowering() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    return nice == -1 && errno != 0 ? 0 : nice;
}

}  // namespace platform

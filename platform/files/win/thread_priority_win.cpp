// The Windows half of the thread priority: THREAD_PRIORITY_BELOW_NORMAL. It lowers the CPU
// priority only; the thread's I/O and memory priorities stay normal (the background mode would
// lower those too and make the user wait longer for the file).

#include "platform/files/thread_priority.h"

#include <windows.h>

namespace platform {

namespace {

thread_local bool lowered = false;

}  // namespace

bool lowerCurrentThreadPriority() {
    if (lowered) return true;
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL)) return false;
    lowered = true;
    return true;
}

int currentThreadLowering() {
    const int priority = ::GetThreadPriority(::GetCurrentThread());
    return priority == THREAD_PRIORITY_ERROR_RETURN ? 0 : -priority;
}

}  // namespace platform

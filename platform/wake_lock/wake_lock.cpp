/*
 * Makes the process's wake lock on first use and keeps it.
 */
#include "platform/wake_lock/wake_lock.h"

namespace platform {

WakeLock &WakeLock::instance() {
    static const std::unique_ptr<WakeLock> lock = create();
    return *lock;
}

}  // namespace platform

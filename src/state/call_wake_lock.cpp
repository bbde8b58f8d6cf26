/*
 * Switches the screen's wake lock on or off through one shared coroutine, which picks the lock,
 * awaits the switch and logs how it went. The two public functions differ only in the flag they
 * pass and hand its task straight back.
 */
#include "state/call_wake_lock.h"

#include "platform/wake_lock/wake_lock.h"
#include "util/log.h"

#include <exception>

namespace call_wake_lock {
namespace {

QCoro::Task<> switchLock(platform::WakeLock *lock, bool on) {
    platform::WakeLock &target = lock ? *lock : platform::WakeLock::instance();
    // Awaiting inside the `try` also catches a failure that arrives after suspension; the success
    // line is logged only once the switch has finished.
    try {
        if (on) {
            co_await target.enable();
        } else {
            co_await target.disable();
        }
        qCDebug(lcCalls).noquote() << (on ? "[WakeLock] Enabled - screen will stay on during call"
                                          : "[WakeLock] Disabled - screen can now turn off normally");
    } catch (const std::exception &e) {
        // The `+` binds tighter than `<<`, so prefix and reason reach the log as one string.
        qCDebug(lcCalls).noquote() << (on ? QStringLiteral("[WakeLock] Failed to enable: ")
                                          : QStringLiteral("[WakeLock] Failed to disable: ")) +
                                          QString::fromUtf8(e.what());
    }
}

}  // namespace
}  // namespace call_wake_lock

QCoro::Task<> holdCallWakeLock(platform::WakeLock *lock) { return call_wake_lock::switchLock(lock, true); }

QCoro::Task<> releaseCallWakeLock(platform::WakeLock *lock) { return call_wake_lock::switchLock(lock, false); }

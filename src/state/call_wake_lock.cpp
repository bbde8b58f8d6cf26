#include "state/call_wake_lock.h"

#include "platform/wake_lock/wake_lock.h"
#include "util/log.h"

#include <exception>

QCoro::Task<> holdCallWakeLock(platform::WakeLock *lock) {
    platform::WakeLock &target = lock ? *lock : platform::WakeLock::instance();
    try {
        co_await target.enable();
        qCDebug(lcCalls).noquote() << "[WakeLock] Enabled - screen will stay on during call";
    } catch (const std::exception &e) {
        qCDebug(lcCalls).noquote() << QStringLiteral("[WakeLock] Failed to enable: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> releaseCallWakeLock(platform::WakeLock *lock) {
    platform::WakeLock &target = lock ? *lock : platform::WakeLock::instance();
    try {
        co_await target.disable();
        qCDebug(lcCalls).noquote() << "[WakeLock] Disabled - screen can now turn off normally";
    } catch (const std::exception &e) {
        qCDebug(lcCalls).noquote() << QStringLiteral("[WakeLock] Failed to disable: ") + QString::fromUtf8(e.what());
    }
}

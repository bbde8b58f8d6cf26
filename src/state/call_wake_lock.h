#pragma once
// Keeping the screen on during a call: the media room holds the platform's wake lock whenever it
// is connected and releases it on every disconnect and when it closes. Holders are not counted.

#include <QCoro/QCoroTask>

namespace platform {
class WakeLock;
}

/// Switches the wake lock on (`lock`, none: the platform's) and prints the outcome; never throws.
QCoro::Task<> holdCallWakeLock(platform::WakeLock *lock = nullptr);
/// Switches it off and prints the outcome; never throws.
QCoro::Task<> releaseCallWakeLock(platform::WakeLock *lock = nullptr);

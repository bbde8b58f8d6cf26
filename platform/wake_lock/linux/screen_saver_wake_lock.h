#pragma once
// The wake lock on the freedesktop session: the ScreenSaver service's Inhibit on the session
// bus, whose cookie the release hands back. No bus, no service or a refused call is a failure.

#include "platform/wake_lock/wake_lock.h"

#include <QDBusConnection>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace platform {

class ScreenSaverWakeLock final : public WakeLock {
public:
    /// Talks to the service on `bus` (the session bus); `callLimit` bounds each call, so that a
    /// service that stopped answering fails it.
    explicit ScreenSaverWakeLock(QDBusConnection bus,
                                 std::chrono::milliseconds callLimit = std::chrono::milliseconds(5000));

    QCoro::Task<> enable() override;
    QCoro::Task<> disable() override;

private:
    QDBusConnection _bus;
    std::chrono::milliseconds _callLimit;
    std::optional<quint32> _cookie;  // while the inhibition is held
};

}  // namespace platform

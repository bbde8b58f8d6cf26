#pragma once
// Desktop notifications over the freedesktop Notifications interface on the session bus, on a
// connection of their own so that a slow or stopped server never holds up another user of the
// bus. Used by DesktopNotifier::create() off Windows.

#include "platform/notifications/desktop_notifier.h"

#include <QDBusConnection>

#include <chrono>

namespace platform {

class FreedesktopNotifier final : public DesktopNotifier {
public:
    /// `setUpLimit` bounds the server's answers to the set-up's two questions.
    explicit FreedesktopNotifier(std::chrono::milliseconds setUpLimit = std::chrono::milliseconds(2000));
    ~FreedesktopNotifier() override;

    QCoro::Task<std::optional<NotifierTraits>> setUp(QString appName) override;
    void post(const QString &title, const QString &body) override;

private:
    std::chrono::milliseconds _setUpLimit;
    QString _connectionName;
    QDBusConnection _bus;
    QString _appName;
};

}  // namespace platform

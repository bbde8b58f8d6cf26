#pragma once
// Desktop notifications of the window's messages.

#include <QCoro/QCoroTask>
#include <QPointer>

namespace platform {
class Engine;
}

class NotifyService {
public:
    /// Sets up the desktop notifier once for `engine`'s window; never fails. When the set-up
    /// fails the service stays unset and later notifications do nothing.
    static QCoro::Task<> init(QPointer<platform::Engine> engine);
};

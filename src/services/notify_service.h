#pragma once
// Desktop notifications of the window's messages.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace platform {
class Engine;
}

class NotifyService {
public:
    /// Sets up the desktop notifier once for `engine`'s window; never fails. When the set-up
    /// fails the service stays unset and later notifications do nothing.
    static QCoro::Task<> init(QPointer<platform::Engine> engine);

    /// Whether a tap payload names an in-app screen ("route:support") rather than a chat.
    static bool isRoute(const QString &payload) { return payload.startsWith(QLatin1String("route:")); }

    // Stand-in until the desktop notifications land (src/state/app_state_drafts_standins.cpp):
    // records "cancel:<key>" in `standInCalls`.
    /// Forgets the stacked notification of the chat `key`.
    static void cancel(const QString &key);
    static inline QStringList standInCalls;
};

#pragma once
// The window's desktop notifications: set up once by the main window's entry point, then shows
// new messages, incoming calls and support and staff notices through the system's notifier. A
// value of the window's ModuleScope: a sub-window's is never set up, so it shows nothing. Also
// the payload convention of notification taps and the background handler of the "read" action.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace grpc {
class Channel;
}

namespace platform {
class DesktopNotifier;
class Engine;
}  // namespace platform

class AuthTokenStore;

/// What callers pass beside a notification's title and body. The desktop notifier shows only
/// the title and the body: these are accepted and not attached.
struct NotifyExtras {
    QString chatId{};
    QString channel{};  // "calls" for incoming calls
    QString route{};    // a route payload ("route:support")
};

class NotifyService : public QObject {
    Q_OBJECT
public:
    using NotifierMaker = std::function<std::unique_ptr<platform::DesktopNotifier>()>;

    /// A service whose notifier is made at set-up by the process's maker (the platform's).
    NotifyService();
    /// A service over `notifier` (tests).
    explicit NotifyService(std::unique_ptr<platform::DesktopNotifier> notifier);
    ~NotifyService() override;

    /// The notifications of `engine`'s window.
    static NotifyService &of(platform::Engine &engine);
    /// Sets up the notifications of `engine`'s window; never fails.
    static QCoro::Task<> init(QPointer<platform::Engine> engine);
    /// Replaces the maker of the notifiers that services without one make at set-up (tests).
    static void setNotifierMaker(NotifierMaker maker);

    /// Sets the notifier up once, as "Hadrel Chat"; never fails. A failed set-up leaves the
    /// service silent for good: nothing is retried.
    QCoro::Task<> setUp();
    /// True once the notifier is set up; never turns false again.
    bool ready() const { return _ready; }

    /// Shows one notification with the system's sound, without waiting for it. Does nothing
    /// until the service is ready (nothing is queued); never throws.
    void show(const QString &title, const QString &body, const NotifyExtras &extras = {});
    /// Forgets the stacked lines of `chatId`'s notification.
    void cancel(const QString &chatId);

    /// Whether a tap payload names an in-app screen ("route:support") rather than a chat.
    static bool isRoute(const QString &payload) { return payload.startsWith(QLatin1String("route:")); }

    /// The lines of each chat's stacked notification. No desktop notifier stacks, so nothing
    /// here adds to it; `cancel` drops a chat's entry.
    QHash<QString, QStringList> _stacked;

private:
    std::unique_ptr<platform::DesktopNotifier> _notifier;
    bool _ready = false;
    bool _settingUp = false;
    bool _bodyMarkup = false;  // the notifier interprets tags in the body
};

/// The answer a platform's notification service hands to the background handler.
struct NotificationResponse {
    std::optional<QString> actionId{};
    std::optional<QString> input{};    // what the user typed into the notification
    std::optional<QString> payload{};  // a chat id or a route payload
};

/// Where the background handler reads the token and which channel it calls on; unset members
/// are the process's (AuthTokenStore(), grpcChannel()).
struct NotificationBackgroundEnv {
    std::shared_ptr<AuthTokenStore> tokens{};
    std::shared_ptr<grpc::Channel> channel{};
};

/// Marks a chat read on the server from a notification's "read" action, with no window: only
/// for the action "read" and a payload that is a chat id, and only with a stored token. Never
/// throws and reports nothing. No desktop notifier delivers actions, so nothing calls it there.
QCoro::Task<> notificationBackgroundResponse(NotificationResponse response, NotificationBackgroundEnv env = {});

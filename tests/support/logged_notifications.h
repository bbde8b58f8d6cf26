#pragma once
// A window's desktop notifications for tests: a NotifyService, set up at once, over a notifier
// that logs each post as "NotifyService.show:<title>|<body>" into the list the test names (the
// state's stand-in calls), so that a table keeps the order of everything one step did.

#include "platform/notifications/desktop_notifier.h"
#include "services/notify_service.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>

namespace testing_support {

class LoggedNotifications {
public:
    /// `log` gives the list to log into when a post comes (none: the post is dropped).
    explicit LoggedNotifications(std::function<QStringList *()> log)
        : service(std::make_unique<Notifier>(std::move(log))) {
        QCoro::waitFor(service.setUp());
    }

    /// The chats whose stacked notification is still there, sorted.
    QStringList stackedChats() const {
        QStringList chats = service._stacked.keys();
        chats.sort();
        return chats;
    }
    /// Gives each of `chatIds` a stacked notification, so that a test sees which ones `cancel` drops.
    void stack(const QStringList &chatIds) {
        for (const QString &chatId : chatIds) service._stacked.insert(chatId, {QStringLiteral("line")});
    }

    NotifyService service;

private:
    class Notifier final : public platform::DesktopNotifier {
    public:
        explicit Notifier(std::function<QStringList *()> log)
            : _log(std::move(log)) {}
        QCoro::Task<std::optional<platform::NotifierTraits>> setUp(QString) override {
            co_return platform::NotifierTraits{};
        }
        void post(const QString &title, const QString &body) override {
            if (QStringList *log = _log())
                log->append(QStringLiteral("NotifyService.show:") + title + QLatin1Char('|') + body);
        }

    private:
        std::function<QStringList *()> _log;
    };
};

}  // namespace testing_support

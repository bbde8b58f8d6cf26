#pragma once
// The system's desktop notifier: set up once with the application's name, then posts a title and
// a body with the system's notification sound. One per window engine (the window's
// NotifyService owns it); the fake records what it was given.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

/// What a notifier that is set up told about itself.
struct NotifierTraits {
    bool bodyMarkup = false;  // the system interprets markup tags in the body
};

class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;

    /// Sets the notifier up for `appName` (the source the system shows). The traits once it is
    /// ready; none when the system has no notifier or did not answer in time. Never throws.
    virtual QCoro::Task<std::optional<NotifierTraits>> setUp(QString appName) = 0;
    /// Hands one notification to the system without waiting for it; called only after a set-up
    /// that gave traits. Never throws; a failure loses this notification only.
    virtual void post(const QString &title, const QString &body) = 0;

    /// The platform's notifier: freedesktop Notifications on the session bus, toasts on Windows.
    static std::unique_ptr<DesktopNotifier> create();
};

/// The tests' notifier: answers its set-up with `answer` and records every post.
class FakeDesktopNotifier final : public DesktopNotifier {
public:
    struct Post {
        QString title;
        QString body;
        bool operator==(const Post &) const = default;
    };

    QCoro::Task<std::optional<NotifierTraits>> setUp(QString appName) override {
        ++setUps;
        this->appName = appName;
        co_return answer;
    }
    void post(const QString &title, const QString &body) override { posts.append({title, body}); }

    std::optional<NotifierTraits> answer = NotifierTraits{};
    int setUps = 0;
    QString appName;
    QList<Post> posts;
};

}  // namespace platform

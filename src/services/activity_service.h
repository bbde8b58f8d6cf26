#pragma once
// The activity engine: providers say what the user is doing (the media session is the one
// provider), a poller asks them every 4 seconds and reports the chosen activity when it
// changed. AppState runs one in the main window only. UI thread only.

#include "models/activity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace platform {
class Messenger;
}

class ActivityProvider {
public:
    virtual ~ActivityProvider() = default;
    /// The current activity; none when the provider has nothing to show. May throw: the
    /// poller counts a failure as none.
    virtual QCoro::Task<std::optional<Activity>> poll() = 0;
};

class ActivityService : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const Activity &)>;

    ActivityService(QList<std::shared_ptr<ActivityProvider>> providers, ChangeHandler onChange,
                    std::chrono::milliseconds interval = std::chrono::seconds(4), Activity last = {},
                    QObject *parent = nullptr);

    /// Makes the periodic timer when there is none, then runs one tick at once.
    void start();
    /// Cancels the timer.
    void stop();
    bool isRunning() const { return _timer != nullptr; }

    /// One cycle: each provider in turn, then `select`; reports the choice when it is not the
    /// same as `last` (Activity::sameAs), the empty activity included. Cycles may overlap;
    /// each compares at its own end.
    QCoro::Task<> tick();
    /// The highest-ranked entry (listening and watching 2, playing 1, anything else never),
    /// the earlier on a tie; the empty activity when none qualifies.
    static Activity select(const QList<std::optional<Activity>> &activities);

    const Activity &last() const { return _last; }
    std::chrono::milliseconds interval() const { return _interval; }

private:
    QList<std::shared_ptr<ActivityProvider>> _providers;
    ChangeHandler _onChange;
    std::chrono::milliseconds _interval;
    Activity _last;
    QTimer *_timer = nullptr;  // child
};

/// What the system's media session plays, read through the host's "tolvar/now_playing" channel.
class MediaActivityProvider : public ActivityProvider {
public:
    /// `messenger` is the window's (it outlives the provider); `enabled` tells whether media
    /// may be read now; `nowMs` is the wall clock in ms since 1970 (unset: the system's).
    MediaActivityProvider(platform::Messenger *messenger, std::function<bool()> enabled,
                          std::function<qint64()> nowMs = {});

    /// None without asking the host while disabled; none on any failure of the channel.
    QCoro::Task<std::optional<Activity>> poll() override;

    /// The activity a now-playing snapshot shows; none unless it is active, playing and titled.
    static std::optional<Activity> mapSnapshot(const std::optional<QVariantMap> &snapshot, qint64 nowMs);
    /// The display name of a player's application id ("Медиа" for none).
    static QString _friendlyApp(const QString &appId);
    /// For Spotify, a search link for the artist and title; empty otherwise.
    static QString actionUri(const QString &appId, const QString &artist, const QString &title);

private:
    platform::Messenger *_messenger;
    std::function<bool()> _enabled;
    std::function<qint64()> _nowMs;
};

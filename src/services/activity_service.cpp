/*
 * Polls a list of activity providers on a timer and reports the user's current activity when it
 * changes. Each cycle in tick asks the providers one after another, lets select pick the
 * highest-ranked answer, compares it with the last one reported and calls the handler only on a
 * difference. The media provider asks the platform side for a now-playing snapshot and maps it to
 * an activity with a readable application name, start and end times and, for some players, a
 * search address. Since the poll is a coroutine, the service may be destroyed while a cycle waits.
 */
#include "services/activity_service.h"

#include "platform/engine/method_channel.h"
#include "util/log.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

constexpr char kNowPlayingChannel[] = "tolvar/now_playing";

// Media outranks playing, and other kinds rank 0, which select never picks because it needs a rank
// above that of an empty activity.
int rankOf(const Activity &activity) {
    if (activity.isListening() || activity.isWatching()) return 2;
    if (activity.isPlaying()) return 1;
    return 0;
}

// The type must be bool, so a number 1 or the text "true" does not count.
bool isTrue(const QVariant &value) { return value.typeId() == QMetaType::Bool && value.toBool(); }

QString textOf(const QVariant &value) { return value.typeId() == QMetaType::QString ? value.toString() : QString(); }

// Numbers of the snapshot as whole milliseconds; anything else counts as 0.
qint64 integerOf(const QVariant &value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    // QVariant also converts numeric text such as "12", hence the separate type test. The finite
    // check keeps NaN and infinity out of the integer cast, which would be undefined for them.
    if (!ok || !std::isfinite(number) || value.typeId() == QMetaType::QString) return 0;
    return static_cast<qint64>(std::trunc(number));
}

// The key must be lower case, since it is sought in a lower-cased id; the name is UTF-8 display
// text.
struct FriendlyName {
    const char *key;
    const char *name;
};

// Tried in order; the first key found anywhere in the lower-cased id names the application.
constexpr FriendlyName kFriendlyNames[] = {
    {"apps.youtube.music", "YouTube Music"},
    {"android.youtube", "YouTube"},
    {"yandex.music", "Яндекс Музыка"},
    {"deezer", "Deezer"},
    {"soundcloud", "SoundCloud"},
    {"spotify", "Spotify"},
    {"msedge", "Edge"},
    {"chrome", "Chrome"},
    {"firefox", "Firefox"},
    {"zunemusic", "Groove"},
    {"zunevideo", "Кино и ТВ"},
    {"vlc", "VLC"},
    {"apple", "Apple Music"},
    {"itunes", "iTunes"},
    {"foobar", "foobar2000"},
    {"aimp", "AIMP"},
    {"mpc", "MPC"},
    {"winamp", "Winamp"},
};

}  // namespace

// ---- ActivityService ----------------------------------------------------------------------------

ActivityService::ActivityService(QList<std::shared_ptr<ActivityProvider>> providers, ChangeHandler onChange,
                                 std::chrono::milliseconds interval, Activity last, QObject *parent)
    : QObject(parent),
      _providers(std::move(providers)),
      _onChange(std::move(onChange)),
      _interval(interval),
      _last(std::move(last)) {}

void ActivityService::start() {
    // A repeated start keeps the existing timer but still polls at once instead of waiting for an
    // interval.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(_interval);
        connect(_timer, &QTimer::timeout, this, [this] { tick(); });
        _timer->start();
    }
    tick();
}

void ActivityService::stop() {
    if (!_timer) return;
    _timer->stop();
    // Deletion is deferred because the change handler can call stop from inside this timer's own
    // timeout signal. A cycle already waiting in tick is not cancelled.
    _timer->deleteLater();
    _timer = nullptr;
}

QCoro::Task<> ActivityService::tick() {
    // Tracks whether the service still exists after each wait; no member may be touched after a
    // co_await until this has been tested.
    QPointer self(this);
    const auto providers = _providers;  // a cycle keeps its providers while it waits
    QList<std::optional<Activity>> results;
    results.reserve(providers.size());
    for (const auto &provider : providers) {
        std::optional<Activity> result;
        try {
            // Exceptions are caught per provider, so one failure leaves its own result empty and
            // the rest are still asked.
            result = co_await provider->poll();
        } catch (const std::exception &e) {
            qCDebug(lcApp) << "[activity] provider failed:" << e.what();
        } catch (...) {
            qCDebug(lcApp) << "[activity] provider failed";
        }
        if (!self) co_return;
        results.append(std::move(result));
    }
    const Activity chosen = select(results);
    if (chosen.sameAs(_last)) co_return;
    // Stored before the handler runs, so a handler that calls start again compares against the new
    // activity. When nothing is active, the chosen value is an empty activity, which is how an
    // ending gets reported.
    _last = chosen;
    if (_onChange) _onChange(chosen);
}

Activity ActivityService::select(const QList<std::optional<Activity>> &activities) {
    Activity best;
    for (const auto &entry : activities) {
        if (!entry || entry->kind.isEmpty()) continue;
        // The strict comparison lets the earlier provider win a tie, so the order of the provider
        // list is a priority.
        if (rankOf(*entry) > rankOf(best)) best = *entry;
    }
    return best;
}

// ---- MediaActivityProvider ----------------------------------------------------------------------

MediaActivityProvider::MediaActivityProvider(platform::Messenger *messenger, std::function<bool()> enabled,
                                             std::function<qint64()> nowMs)
    : _messenger(messenger),
      _enabled(std::move(enabled)),
      _nowMs(std::move(nowMs)) {}

QCoro::Task<std::optional<Activity>> MediaActivityProvider::poll() {
    // A missing enabled callback means off, and it is tested first because calling an empty
    // std::function throws.
    if (!_enabled || !_enabled() || !_messenger) co_return std::nullopt;
    std::optional<QVariantMap> snapshot;
    try {
        const QVariant answer =
            _messenger->invoke(QLatin1String(kNowPlayingChannel), QStringLiteral("getNowPlaying"), QVariant());
        // An answer of another type leaves the snapshot unset, which mapSnapshot turns into no
        // activity.
        if (answer.typeId() == QMetaType::QVariantMap) snapshot = answer.toMap();
    } catch (const std::exception &e) {
        qCDebug(lcApp) << "[activity] now playing unavailable:" << e.what();
        co_return std::nullopt;
    }
    const qint64 now = _nowMs ? _nowMs() : QDateTime::currentMSecsSinceEpoch();
    co_return mapSnapshot(snapshot, now);
}

std::optional<Activity> MediaActivityProvider::mapSnapshot(const std::optional<QVariantMap> &snapshot, qint64 nowMs) {
    if (!snapshot) return std::nullopt;
    const QVariantMap &s = *snapshot;
    const QString title = textOf(s.value(QStringLiteral("title")));
    if (!isTrue(s.value(QStringLiteral("active"))) || !isTrue(s.value(QStringLiteral("playing"))) || title.isEmpty())
        return std::nullopt;
    const QString appId = textOf(s.value(QStringLiteral("appId")));
    Activity a;
    // Everything other than "video", a missing media type included, counts as listening.
    a.kind = textOf(s.value(QStringLiteral("mediaType"))) == QLatin1String("video") ? QStringLiteral("watching")
                                                                                    : QStringLiteral("listening");
    a.app = _friendlyApp(appId);
    a.title = title;
    a.artist = textOf(s.value(QStringLiteral("artist")));
    a.album = textOf(s.value(QStringLiteral("album")));
    a.art = textOf(s.value(QStringLiteral("art")));
    const qint64 position = integerOf(s.value(QStringLiteral("positionMs")));
    const qint64 duration = integerOf(s.value(QStringLiteral("durationMs")));
    const qint64 updatedAt = integerOf(s.value(QStringLiteral("positionUpdatedAtMs")));
    // The position belongs to the moment it was measured, so that time is preferred over now;
    // otherwise the start would drift with each poll while the reported position stands still.
    // With a position of 30000, a duration of 200000 and an update at 1000000, the track starts at
    // 970000 and ends at 1170000. Without a positive duration the end is 0.
    const qint64 reference = updatedAt > 0 ? updatedAt : nowMs;
    a.startedAt = reference - position;
    a.endsAt = duration < 1 ? 0 : reference - position + duration;
    a.actionUri = actionUri(appId, a.artist, a.title);
    return a;
}

QString MediaActivityProvider::actionUri(const QString &appId, const QString &artist, const QString &title) {
    if (!appId.toLower().contains(QLatin1String("spotify"))) return {};
    // Trimming removes the leading space left by an empty artist. "AC/DC" with "T.N.T." is encoded
    // as "AC%2FDC%20T.N.T.".
    const QString query = (artist + QLatin1Char(' ') + title).trimmed();
    // The component encoding of addresses: letters, digits and -_.!~*'() stay as they are.
    return QStringLiteral("spotify:search:") + QString::fromLatin1(QUrl::toPercentEncoding(query, "!~*'()"));
}

QString MediaActivityProvider::_friendlyApp(const QString &appId) {
    if (appId.isEmpty()) return QStringLiteral("Медиа");
    const QString lower = appId.toLower();
    for (const FriendlyName &entry : kFriendlyNames) {
        if (lower.contains(QLatin1String(entry.key))) return QString::fromUtf8(entry.name);
    }
    static const QRegularExpression kSeparators(QStringLiteral("[\\\\/!]"));
    // Keeps what follows the last slash, backslash or "!", so "C:\Apps\Player.exe" gives
    // "Player.exe" and then "Player". Splitting always yields at least one part, so constLast has
    // an element to return.
    QString name = appId.split(kSeparators).constLast();
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
    static const QRegularExpression kReverseDomain(QStringLiteral("^[a-z][a-z0-9_]*(\\.[a-z0-9_]+){2,}$"));
    // Needs at least three dotted parts in lower case: "org.example.player" becomes "Player",
    // while "player.beta" is left alone.
    if (kReverseDomain.match(name).hasMatch()) {
        name = name.section(QLatin1Char('.'), -1);
        if (!name.isEmpty()) name[0] = name[0].toUpper();
    }
    // The name is empty when the id ends in a separator or its last part is just ".exe".
    return name.isEmpty() ? QStringLiteral("Медиа") : name;
}

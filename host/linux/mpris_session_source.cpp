#include "host/linux/mpris_session_source.h"

#include "util/log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace host {
namespace {

const QString kPlayerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

std::string utf8(const QString &s) { return s.toStdString(); }

// A value inside a variant may still be marshalled (maps and lists of maps).
QVariantMap toMap(const QVariant &value) {
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant unwrap(const QVariant &value) {
    if (value.canConvert<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

QString joinArtists(const QVariant &value) {
    if (value.metaType().id() == QMetaType::QString) return value.toString();
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QStringLiteral(", "));
    return value.toStringList().join(QStringLiteral(", "));
}

// Microseconds of MPRIS (signed or unsigned 64-bit) to milliseconds.
qint64 microsToMs(const QVariant &value) { return value.toLongLong() / 1000; }

}  // namespace

std::unique_ptr<MediaSessionSource> makeMediaSessionSource() { return std::make_unique<MprisSessionSource>(); }

MprisSessionSource::MprisSessionSource(Clock now, QString address)
    : _now(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      _address(std::move(address)),
      _watcher(std::make_unique<QDBusServiceWatcher>()) {
    _watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(_watcher.get(), &QDBusServiceWatcher::serviceOwnerChanged, _watcher.get(), [this] {
        if (_wake) _wake();
    });
}

MprisSessionSource::~MprisSessionSource() = default;

void MprisSessionSource::setWake(std::function<void()> wake) { _wake = std::move(wake); }

bool MprisSessionSource::quiet() const { return _quiet; }

void MprisSessionSource::_watchPlayers() {
    _watching = false;
    // Set up on the watcher's own thread; the answer to the next list of names is then as new
    // as the watch, so a player that comes after it wakes the worker. A source that dies first
    // takes the watcher and this queued call with it.
    QMetaObject::invokeMethod(
        _watcher.get(),
        [this, name = _connectionName] {
            _watcher->setConnection(QDBusConnection(name));
            // A trailing "*" watches a name space: the players' names and the bare prefix.
            _watcher->setWatchedServices({kPlayerPrefix.chopped(1) + QLatin1Char('*')});
            _watching = true;
        },
        Qt::QueuedConnection);
}

void MprisSessionSource::attachWorker() {
    static std::atomic<int> counter{0};
    _connectionName = QStringLiteral("hadrel-now-playing-%1").arg(++counter);
}

void MprisSessionSource::detachWorker() { QDBusConnection::disconnectFromBus(_connectionName); }

bool MprisSessionSource::_connect() {
    if (QDBusConnection(_connectionName).isConnected()) return true;
    if (_failedAt) {
        const auto wait =
            std::min<std::chrono::seconds>(kReconnectAfter * (1 << std::min(_failures - 1, 5)), kReconnectAfterMost);
        if (_now() - *_failedAt < wait) return false;
    }
    ++_attempts;
    QDBusConnection::disconnectFromBus(_connectionName);
    const bool connected =
        (_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName)
                            : QDBusConnection::connectToBus(_address, _connectionName))
            .isConnected();
    if (connected) {
        _failedAt.reset();
        _failures = 0;
        _watchPlayers();
    } else {
        _failedAt = _now();
        ++_failures;
    }
    return connected;
}

bool MprisSessionSource::read(MediaSessionReading &reading) {
    _artFile.clear();
    // Without a session bus there is no media session to show, and none until the next attempt
    // to connect, which comes no sooner than the worker's long sleep.
    _quiet = true;
    if (!_connect()) return true;
    // The watch covers only what a list of names read after its set-up misses.
    const bool watched = _watching;
    _quiet = false;
    QDBusConnection bus(_connectionName);
    auto call = [&bus](QDBusMessage message) { return bus.call(message, QDBus::Block, kCallTimeoutMs); };

    const QDBusMessage names = call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()) return false;
    QStringList players;
    for (const QString &name : names.arguments().first().toStringList()) {
        if (name.startsWith(kPlayerPrefix)) players << name;
    }
    if (players.isEmpty()) {
        _quiet = watched;
        return true;
    }
    players.sort();

    // The first player that plays, else the first by name.
    QString chosen;
    QVariantMap chosenProperties;
    for (const QString &player : players) {
        QDBusMessage get = QDBusMessage::createMethodCall(player, kObjectPath, kProperties, QStringLiteral("GetAll"));
        get << kPlayerInterface;
        const QDBusMessage reply = call(get);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        const QVariantMap properties = toMap(reply.arguments().first());
        const bool playing =
            unwrap(properties.value(QStringLiteral("PlaybackStatus"))).toString() == QLatin1String("Playing");
        if (chosen.isEmpty() || playing) {
            chosen = player;
            chosenProperties = properties;
        }
        if (playing) break;
    }

    QDBusMessage entry = QDBusMessage::createMethodCall(chosen, kObjectPath, kProperties, QStringLiteral("Get"));
    entry << kRootInterface << QStringLiteral("DesktopEntry");
    const QDBusMessage entryReply = call(entry);
    QString appId;
    if (entryReply.type() == QDBusMessage::ReplyMessage && !entryReply.arguments().isEmpty()) {
        appId = unwrap(entryReply.arguments().first()).toString();
    } else if (entryReply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
               entryReply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        return false;  // the player stopped answering; a player without the property is fine
    }
    if (appId.isEmpty()) appId = chosen.mid(kPlayerPrefix.size());

    const QVariantMap metadata = toMap(unwrap(chosenProperties.value(QStringLiteral("Metadata"))));
    reading.hasSession = true;
    reading.appId = utf8(appId);
    reading.title = utf8(unwrap(metadata.value(QStringLiteral("xesam:title"))).toString());
    reading.artist = utf8(joinArtists(unwrap(metadata.value(QStringLiteral("xesam:artist")))));
    reading.album = utf8(unwrap(metadata.value(QStringLiteral("xesam:album"))).toString());
    reading.positionMs = microsToMs(unwrap(chosenProperties.value(QStringLiteral("Position"))));
    reading.durationMs = microsToMs(unwrap(metadata.value(QStringLiteral("mpris:length"))));
    // MPRIS gives no time stamp for the position: it is as of this read.
    reading.positionUpdatedAtMs = QDateTime::currentMSecsSinceEpoch();
    reading.playing =
        unwrap(chosenProperties.value(QStringLiteral("PlaybackStatus"))).toString() == QLatin1String("Playing");
    // Covers come only from local files; a player's web address is never fetched.
    const QUrl art(unwrap(metadata.value(QStringLiteral("mpris:artUrl"))).toString());
    if (art.isLocalFile()) _artFile = art.toLocalFile();
    return true;
}

std::string MprisSessionSource::fetchArt(std::size_t maxBytes) {
    if (_artFile.isEmpty()) return {};
    // Non-blocking, so that a FIFO or a device put where the cover should be cannot hold the
    // worker; only a regular file is read.
    const int fd = ::open(QFile::encodeName(_artFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::size_t>(info.st_size) <= maxBytes) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        while (filled < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (n <= 0) break;
            filled += static_cast<std::size_t>(n);
        }
        bytes.resize(filled);
    }
    ::close(fd);
    return bytes;
}

}  // namespace host

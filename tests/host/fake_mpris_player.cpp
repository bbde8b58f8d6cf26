// A stand-in media player for the now-playing tests: owns org.mpris.MediaPlayer2.<argv[1]> on the
// session bus and serves the MPRIS properties that the reader reads. Each line on standard input
// is a JSON object that replaces the player's state ("status", "title", "artist" (a list),
// "album", "length" and "position" in µs, "artUrl", "desktopEntry"); it answers "ok" on standard
// output once the state is in place. It runs as its own process so that a test can stop it.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

namespace {

QJsonObject state;

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QString Identity READ identity)
public:
    explicit RootAdaptor(QObject *parent)
        : QDBusAbstractAdaptor(parent) {}
    QString desktopEntry() const { return state.value(QStringLiteral("desktopEntry")).toString(); }
    QString identity() const { return QStringLiteral("Fake"); }
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(qlonglong Position READ position)
public:
    explicit PlayerAdaptor(QObject *parent)
        : QDBusAbstractAdaptor(parent) {}
    QString playbackStatus() const { return state.value(QStringLiteral("status")).toString(QStringLiteral("Stopped")); }
    qlonglong position() const { return static_cast<qlonglong>(state.value(QStringLiteral("position")).toDouble()); }
    QVariantMap metadata() const {
        QVariantMap m;
        if (state.contains(QStringLiteral("title")))
            m[QStringLiteral("xesam:title")] = state.value(QStringLiteral("title")).toString();
        if (state.contains(QStringLiteral("album")))
            m[QStringLiteral("xesam:album")] = state.value(QStringLiteral("album")).toString();
        if (state.contains(QStringLiteral("artist"))) {
            QStringList artists;
            for (const QJsonValue &a : state.value(QStringLiteral("artist")).toArray()) artists << a.toString();
            m[QStringLiteral("xesam:artist")] = artists;
        }
        if (state.contains(QStringLiteral("length"))) {
            m[QStringLiteral("mpris:length")] =
                static_cast<qlonglong>(state.value(QStringLiteral("length")).toDouble());
        }
        if (state.contains(QStringLiteral("artUrl")))
            m[QStringLiteral("mpris:artUrl")] = state.value(QStringLiteral("artUrl")).toString();
        return m;
    }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    QObject player;
    new RootAdaptor(&player);
    new PlayerAdaptor(&player);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "fake player: cannot register on the session bus\n");
        return 1;
    }
    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&line] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        line.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = line.find('\n')) != std::string::npos) {
            state = QJsonDocument::fromJson(QByteArray::fromStdString(line.substr(0, end))).object();
            line.erase(0, end + 1);
            std::printf("ok\n");
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "fake_mpris_player.moc"

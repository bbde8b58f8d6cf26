// A stand-in notification server for the desktop-notifier tests: owns org.freedesktop.Notifications
// on the session bus, announces the capabilities given as its one argument (comma-separated),
// says "ready" on standard output once it owns the name, and prints each Notify call as one JSON
// line. It runs as its own process so that a test can stop it.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

namespace {

QStringList capabilities;

class NotificationsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationsAdaptor(QObject *parent)
        : QDBusAbstractAdaptor(parent) {}

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
        vendor = QStringLiteral("tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout) {
        QJsonObject hintsJson;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it) hintsJson[it.key()] = it.value().toString();
        const QJsonObject line{{"appName", appName}, {"replacesId", static_cast<int>(replacesId)},
                               {"appIcon", appIcon}, {"summary", summary},
                               {"body", body},       {"actions", QJsonArray::fromStringList(actions)},
                               {"hints", hintsJson}, {"expireTimeout", expireTimeout}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return ++_lastId;
    }

private:
    uint _lastId = 0;
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    capabilities = QString::fromLocal8Bit(argv[1]).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QObject server;
    new NotificationsAdaptor(&server);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fake notification server: cannot register on the session bus\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notification_server.moc"

/*
 * Posts desktop notifications over D-Bus in two stages. The set-up asks the server two questions
 * and turns the capability list into traits, keeping the application name only when both are
 * answered. Each post then builds one message from that name and sends it without looking at the
 * reply. Everything travels over a private connection that the object opens on construction and
 * closes on destruction.
 */
#include "platform/notifications/linux/freedesktop_notifier.h"

#include <QAtomicInteger>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcNotifier, "hadrel.platform.notifications")

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Qt looks connections up by name, and connecting under a name in use returns the existing
// connection. Were two notifiers to share a name, destroying one would cut off the other.
QString nextConnectionName() {
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("hadrel-notifications-%1").arg(counter.fetchAndAddRelaxed(1));
}

QDBusMessage call(const QString &method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

}  // namespace

FreedesktopNotifier::FreedesktopNotifier(std::chrono::milliseconds setUpLimit)
    : _setUpLimit(setUpLimit),
      _connectionName(nextConnectionName()),
      _bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName)) {}

FreedesktopNotifier::~FreedesktopNotifier() { QDBusConnection::disconnectFromBus(_connectionName); }

QCoro::Task<std::optional<NotifierTraits>> FreedesktopNotifier::setUp(QString appName) {
    if (!_bus.isConnected()) {
        qCInfo(lcNotifier) << "no session bus; desktop notifications are off";
        co_return std::nullopt;
    }
    // Both questions go out at once and share the bound, so a stopped server costs it once.
    const int limitMs = static_cast<int>(_setUpLimit.count());
    QDBusPendingCall information = _bus.asyncCall(call(QStringLiteral("GetServerInformation")), limitMs);
    QDBusPendingCall capabilities = _bus.asyncCall(call(QStringLiteral("GetCapabilities")), limitMs);
    // Both calls are already under way, so awaiting them in turn adds no second wait.
    co_await information;
    co_await capabilities;
    const QDBusPendingReply<QString, QString, QString, QString> info(information);
    // The typed replies also count as errors when the answer has another signature, so value()
    // below reads a real list.
    const QDBusPendingReply<QStringList> caps(capabilities);
    if (info.isError() || caps.isError()) {
        qCInfo(lcNotifier) << "no notification server answered:"
                           << (info.isError() ? info.error() : caps.error()).name();
        co_return std::nullopt;
    }
    _appName = appName;
    co_return NotifierTraits{.bodyMarkup = caps.value().contains(QStringLiteral("body-markup"))};
}

void FreedesktopNotifier::post(const QString &title, const QString &body) {
    QDBusMessage notify = call(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("sound-name"), QStringLiteral("message-new-instant")}};
    // The server matches these by position and D-Bus type, hence the explicit integer widths. Id 0
    // replaces no earlier notification, and -1 leaves the expiry to the server.
    notify << _appName << quint32(0) << QString() << title << body << QStringList() << hints << qint32(-1);
    // Never awaited: the answer (the notification's id) is of no use, and a server that stopped
    // answering must not hold up the window.
    _bus.asyncCall(notify);
}

std::unique_ptr<DesktopNotifier> DesktopNotifier::create() { return std::make_unique<FreedesktopNotifier>(); }

}  // namespace platform

#include "platform/color_scheme/color_scheme.h"

#include <QGuiApplication>
#include <QPalette>

#include <optional>

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace platform {

namespace {

#ifdef Q_OS_WIN
std::optional<bool> reportedDark() {
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!light.isValid()) return std::nullopt;
    return light.toInt() == 0;
}
#else
// The portal answers within a few milliseconds when it runs; without one the call must not hold
// the window up.
constexpr int kPortalTimeoutMs = 250;

std::optional<bool> reportedDark() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // The value comes wrapped in one or two variants: 1 prefers dark, 2 prefers light, 0 says nothing.
    QVariant value = reply.arguments().first();
    while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2)) return std::nullopt;
    return scheme == 1;
}
#endif

}  // namespace

bool systemPrefersDark() {
    if (const auto dark = reportedDark()) return *dark;
    if (!qGuiApp) return true;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace platform

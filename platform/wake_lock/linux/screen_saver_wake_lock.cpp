/*
 * Holds a screen saver inhibition over the session bus. enable() asks for one and keeps the cookie
 * from the reply; disable() sends that cookie back to end it. The stored cookie is also the on/off
 * state: enable() with a cookie and disable() without one return without a bus call.
 */
#include "platform/wake_lock/linux/screen_saver_wake_lock.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

#include <utility>

namespace platform {
namespace screen_saver {
namespace {

QDBusMessage call(const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace
}  // namespace screen_saver

ScreenSaverWakeLock::ScreenSaverWakeLock(QDBusConnection bus, std::chrono::milliseconds callLimit)
    : _bus(std::move(bus)),
      _callLimit(callLimit) {}

QCoro::Task<> ScreenSaverWakeLock::enable() {
    if (_cookie) co_return;
    if (!_bus.isConnected()) throw WakeLockError("no session bus");
    QDBusMessage inhibit = screen_saver::call(QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("Hadrel Chat") << QStringLiteral("call");
    QDBusPendingCall pending = _bus.asyncCall(inhibit, static_cast<int>(_callLimit.count()));
    co_await pending;
    // Awaiting the call does not throw on a D-Bus error or a timeout; the error shows up in the
    // reply, and `_cookie` is then not set.
    const QDBusPendingReply<quint32> reply(pending);
    if (reply.isError()) throw WakeLockError(reply.error().message().toStdString());
    _cookie = reply.value();
}

QCoro::Task<> ScreenSaverWakeLock::disable() {
    if (!_cookie) co_return;
    if (!_bus.isConnected()) throw WakeLockError("no session bus");
    const quint32 cookie = *_cookie;
    // Cleared before the wait, so a second disable() meanwhile sends nothing. If the call fails,
    // the lock still counts as off and the next enable() asks for a new cookie. With the bus gone,
    // the check above throws first and the cookie is kept.
    _cookie.reset();
    QDBusMessage unInhibit = screen_saver::call(QStringLiteral("UnInhibit"));
    unInhibit << cookie;
    QDBusPendingCall pending = _bus.asyncCall(unInhibit, static_cast<int>(_callLimit.count()));
    co_await pending;
    const QDBusPendingReply<> reply(pending);
    if (reply.isError()) throw WakeLockError(reply.error().message().toStdString());
}

std::unique_ptr<WakeLock> WakeLock::create() {
    return std::make_unique<ScreenSaverWakeLock>(QDBusConnection::sessionBus());
}

}  // namespace platform

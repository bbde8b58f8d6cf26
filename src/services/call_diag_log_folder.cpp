// Showing the call log in the system's file manager: Explorer with the file selected on Windows;
// elsewhere the freedesktop FileManager1 service, or the folder through the desktop's opener.

#include "services/call_diag_log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDesktopServices>
#endif

namespace call_diag_log_folder {
namespace {

#ifndef Q_OS_WIN
// A file manager that does not answer within this long counts as absent.
constexpr int kShowItemsLimitMs = 5000;
#endif

QCoro::Task<QString> show(QString path) {
#ifdef Q_OS_WIN
    if (!QProcess::startDetached(QStringLiteral("explorer.exe"),
                                 {QStringLiteral("/select,"), QDir::toNativeSeparators(path)}))
        co_return QStringLiteral("explorer.exe could not be started");
    co_return QString();
#else
    QDBusConnection bus = QDBusConnection::sessionBus();
    QString error = QStringLiteral("no session bus");
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        QDBusPendingCall pending = bus.asyncCall(call, kShowItemsLimitMs);
        co_await pending;
        const QDBusPendingReply<> reply(pending);
        if (!reply.isError()) co_return QString();
        error = reply.error().message();
    }
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()))) co_return QString();
    co_return error;
#endif
}

}  // namespace
}  // namespace call_diag_log_folder

QCoro::Task<> CallDiagLog::openFolder() {
    const std::optional<QString> file = co_await path();
    if (!file) co_return;
    const QString error = co_await call_diag_log_folder::show(*file);
    if (!error.isEmpty()) i(QStringLiteral("app"), QStringLiteral("cannot open the folder: ") + error);
}

#include "platform/files/app_folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

constexpr auto kOverrideVariable = "HADREL_APP_SUPPORT_DIR";
constexpr auto kFolderName = "Hadrel";
constexpr auto kTempFolderName = "tmp";

QMutex &overrideMutex() {
    static QMutex mutex;
    return mutex;
}

QString &overridePath() {
    static QString path;
    return path;
}

quint64 &overrideCount() {
    static quint64 count = 0;
    return count;
}

QString defaultBaseDir() {
    const QString fromEnvironment = qEnvironmentVariable(kOverrideVariable);
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    // The generic data folder is %LOCALAPPDATA% on Windows and ~/.local/share here; our own
    // folder inside it does not depend on the application and organisation names being set.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    return base + QLatin1Char('/') + QLatin1String(kFolderName);
}

// Creates `path` (with parents) and makes it private to the user. On POSIX the folder must be
// a real directory owned by us; a symlink or someone else's folder is refused.
bool ensurePrivateDir(const QString &path) {
    if (path.isEmpty()) return false;
    if (!QDir().mkpath(path)) return false;
#ifndef Q_OS_WIN
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) return false;
#endif
    return true;
}

}  // namespace

QString AppFolders::applicationSupportDir() {
    QString path;
    {
        QMutexLocker lock(&overrideMutex());
        path = overridePath();
    }
    if (path.isEmpty()) path = defaultBaseDir();
    if (!ensurePrivateDir(path)) return {};
    return QDir::cleanPath(path);
}

void AppFolders::setApplicationSupportDirOverride(const QString &path) {
    QMutexLocker lock(&overrideMutex());
    overridePath() = path;
    ++overrideCount();
}

quint64 AppFolders::overrideGeneration() {
    QMutexLocker lock(&overrideMutex());
    return overrideCount();
}

QString AppFolders::privateTempDir() {
    const QString base = applicationSupportDir();
    if (base.isEmpty()) return {};
    const QString path = base + QLatin1Char('/') + QLatin1String(kTempFolderName);
    if (!ensurePrivateDir(path)) return {};
    return path;
}

std::unique_ptr<QFile> AppFolders::newTempFile(const QString &suffix) {
    const QString folder = privateTempDir();
    if (folder.isEmpty()) return nullptr;
    // 128 random bits: the name tells nothing about the content and cannot be guessed.
    // NewOnly refuses an existing name, so a collision (or a planted file) is never reused.
    for (int attempt = 0; attempt < 4; ++attempt) {
        quint64 bits[2];
        QRandomGenerator::system()->fillRange(bits);
        const QString name = QString::number(bits[0], 16).rightJustified(16, QLatin1Char('0')) +
                             QString::number(bits[1], 16).rightJustified(16, QLatin1Char('0')) + suffix;
        auto file = std::make_unique<QFile>(folder + QLatin1Char('/') + name);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) return file;
    }
    return nullptr;
}

}  // namespace platform

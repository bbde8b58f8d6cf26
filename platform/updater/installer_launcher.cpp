/*
 * Hands out the process-wide launcher and starts an installer as a detached process. A launcher
 * set through setInstance takes precedence and is held as a bare pointer, so it must be reset
 * before that launcher is destroyed.
 */
#include "platform/updater/installer_launcher.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/updater/win/detached_process_win.h"

#include <string>
#include <vector>
#else
#include <QProcess>
#endif

namespace platform {

namespace {
InstallerLauncher *gLauncherOverride = nullptr;
}

InstallerLauncher &InstallerLauncher::instance() {
    static SystemInstallerLauncher system;
    return gLauncherOverride ? *gLauncherOverride : system;
}

void InstallerLauncher::setInstance(InstallerLauncher *launcher) { gLauncherOverride = launcher; }

bool SystemInstallerLauncher::startDetached(const QString &path, const QStringList &arguments) {
    const QFileInfo file(path);
    // Requiring an absolute path to an existing file means that neither the working directory nor
    // a PATH search decides what runs.
    if (!file.isAbsolute() || !file.isFile()) return false;
#ifdef Q_OS_WIN
    std::vector<std::wstring> wide;
    wide.reserve(size_t(arguments.size()));
    for (const QString &argument : arguments) wide.push_back(argument.toStdWString());
    return win::startDetachedProcess(path.toStdWString(), wide);
#else
    // Must come before the start, which needs the execute permission.
    if (!QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) return false;
    return QProcess::startDetached(path, arguments, file.absolutePath());
#endif
}

}  // namespace platform

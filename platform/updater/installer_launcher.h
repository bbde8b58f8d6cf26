#pragma once
// Starting a downloaded installer: a process of its own that outlives this one, started from a
// path and a list of arguments, never through a shell. The update service calls it once the
// installer's digest has been checked; tests put a recording launcher in its place.

#include <QString>
#include <QStringList>

namespace platform {

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;

    /// Starts the program at the absolute `path` with `arguments`, detached from this process
    /// (no console, no shell, no inherited handles). True when it started.
    virtual bool startDetached(const QString &path, const QStringList &arguments) = 0;

    /// The process-wide launcher: the system's, unless a test set another.
    static InstallerLauncher &instance();
    /// Replaces the process-wide launcher (not owned); nullptr brings the system's back.
    static void setInstance(InstallerLauncher *launcher);
};

/// Windows: CreateProcessW of the file itself with DETACHED_PROCESS and each argument quoted.
/// Elsewhere: the file is made executable for its owner only (0700) and started by QProcess.
class SystemInstallerLauncher : public InstallerLauncher {
public:
    bool startDetached(const QString &path, const QStringList &arguments) override;
};

}  // namespace platform

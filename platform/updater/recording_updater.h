#pragma once
// The updater's fakes for tests: a launcher that records what it would start (and the file's
// permissions at that moment) and a program end that counts its calls. Each installs itself as
// the process-wide one while it lives.

#include "platform/updater/installer_launcher.h"
#include "platform/updater/program_end.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QList>

namespace platform {

class RecordingInstallerLauncher : public InstallerLauncher {
public:
    struct Launch {
        QString path;
        QStringList arguments;
        bool existed = false;
        QFileDevice::Permissions permissions{};
    };

    RecordingInstallerLauncher() { setInstance(this); }
    ~RecordingInstallerLauncher() override { setInstance(nullptr); }

    QList<Launch> launches;
    bool answer = true;  // what a start reports

    bool startDetached(const QString &path, const QStringList &arguments) override {
        const QFileInfo file(path);
        launches.append({path, arguments, file.isFile(), file.permissions()});
        return answer;
    }
};

class RecordingProgramEnd : public ProgramEnd {
public:
    RecordingProgramEnd() { setInstance(this); }
    ~RecordingProgramEnd() override { setInstance(nullptr); }

    int quits = 0;

    void quit() override { ++quits; }
};

}  // namespace platform

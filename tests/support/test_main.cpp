// Test entry: an offscreen Qt application around GoogleTest, so that views and timers work.

#include "platform/files/app_folders.h"
#include "platform/preferences/preferences_store.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

// The data, settings, cache, state and runtime folders under `root`, made empty.
void emptyUserFolders(const QByteArray &root) {
    const QDir folder(QString::fromLocal8Bit(root));
    for (const char *name : {"data", "config", "cache", "state", "runtime"}) {
        QDir(folder.filePath(QLatin1String(name))).removeRecursively();
        folder.mkdir(QLatin1String(name));
    }
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Every test process gets data, settings and cache folders of its own, so that no test reads
// what another one (or the user's own program) stored, and none writes into the user's folders.
QByteArray isolateUserFolders() {
    QByteArray root = QDir::tempPath().toLocal8Bit() + "/hadrel-test-XXXXXX";
    if (!::mkdtemp(root.data())) return {};
    emptyUserFolders(root);
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    return root;
}

// CTest runs a suite's cases in one process: each case still starts as in a process of its own,
// with empty user folders (emptied in place, since some stores keep the path they found first),
// no application-support override and empty process-wide preferences, so that nothing one case
// stored (a remembered slow frame, a cached file, a setting) reaches the next.
class FreshCase : public ::testing::EmptyTestEventListener {
public:
    explicit FreshCase(QByteArray root)
        : _root(std::move(root)) {}

    void OnTestStart(const ::testing::TestInfo &) override {
        if (_root.isEmpty()) return;
        if (_cases++ > 0) emptyUserFolders(_root);
        platform::AppFolders::setApplicationSupportDirOverride(QString());
        platform::AppFolders::applicationSupportDir();  // made again, for the stores that kept its path
        platform::PreferencesStore::instance().removeWithPrefix(QString());
    }

private:
    QByteArray _root;
    int _cases = 0;
};

// Deletes the test's folders without keeping the process alive for it: a separate `rm` does it
// while this process ends at once (see below why it must not linger).
void removeInBackground(const QByteArray &folder) {
    if (folder.isEmpty()) return;
    const pid_t child = ::fork();
    if (child != 0) return;  // the parent (or a failed fork: the folder stays in /tmp)
    const int nowhere = ::open("/dev/null", O_RDWR);
    if (nowhere >= 0) {
        for (int fd : {0, 1, 2}) ::dup2(nowhere, fd);
    }
    ::execlp("rm", "rm", "-rf", "--", folder.constData(), static_cast<char *>(nullptr));
    ::_exit(0);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests read what the code logs (and the programs they start log it too): a logging rule or
    // configuration of the caller's environment that turns categories off must not hide it.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    const QByteArray folders = isolateUserFolders();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshCase(folders));
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    removeInBackground(folders);
    // The results are written; end here. The gRPC runtime keeps background threads that go on
    // releasing the last calls of a fake server while the process tears down its statics, and
    // gRPC 1.51 can trip an internal reference-count assertion there (seen about once in a
    // thousand test processes on a loaded machine), which would turn a passed test into a crash.
    std::fflush(nullptr);
    std::_Exit(result);
}

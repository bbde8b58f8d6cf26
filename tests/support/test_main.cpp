// Test entry: an offscreen Qt application around GoogleTest, so that views and timers work.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Every test process gets data, settings and cache folders of its own, so that no test reads
// what another one (or the user's own program) stored, and none writes into the user's folders.
QByteArray isolateUserFolders() {
    QByteArray root = QDir::tempPath().toLocal8Bit() + "/hadrel-test-XXXXXX";
    if (!::mkdtemp(root.data())) return {};
    const QDir folder(QString::fromLocal8Bit(root));
    for (const char *name : {"data", "config", "cache", "state", "runtime"}) folder.mkdir(QLatin1String(name));
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QFile::setPermissions(folder.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return root;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QByteArray folders = isolateUserFolders();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!folders.isEmpty()) QDir(QString::fromLocal8Bit(folders)).removeRecursively();
    // The results are written; end here. The gRPC runtime keeps background threads that go on
    // releasing the last calls of a fake server while the process tears down its statics, and
    // gRPC 1.51 can trip an internal reference-count assertion there (seen about once in a
    // thousand test processes on a loaded machine), which would turn a passed test into a crash.
    std::fflush(nullptr);
    std::_Exit(result);
}

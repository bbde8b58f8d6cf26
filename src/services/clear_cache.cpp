#include "services/clear_cache.h"

#include "platform/files/app_folders.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Returns how many entries could not be deleted.
int removeEntriesOf(QString folder) {
    int failed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed) ++failed;
    }
    return failed;
}

}  // namespace

QCoro::Task<> clearCache() {
    // privateTempDir() refuses a folder that is not ours (a link, another owner), so this never
    // deletes anything outside it.
    const QString folder = platform::AppFolders::privateTempDir();
    if (folder.isEmpty()) co_return;
    try {
        const int failed = co_await QtConcurrent::run(&removeEntriesOf, folder);
        if (failed > 0) qCWarning(lcStore) << "clearing the cache skipped" << failed << "entries";
    } catch (const std::exception &error) {
        qCWarning(lcStore) << "clearing the cache stopped:" << error.what();
    }
}

#include "services/clear_cache.h"

#include "platform/files/app_folders.h"
#include "services/files_in_use.h"
#include "services/media_store_io.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct ClearCount {
    int failed = 0;
    int kept = 0;
};

// A file some work of ours or of a live writer elsewhere is still writing.
bool inUse(const QFileInfo &file, const QDateTime &now) {
    if (files_in_use::isHeld(file.filePath())) return true;
    return media_store_io::isPartFile(file.fileName()) &&
           file.lastModified().secsTo(now) < media_store_io::kStalePartFileSecs;
}

// Empties `folder` and everything under it without following any link. A folder that still holds
// a kept file stays, with that file.
void clearEntriesOf(const QString &folder, const QDateTime &now, ClearCount &count) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink()) {
            if (!QFile::remove(entry.filePath())) ++count.failed;
        } else if (entry.isDir() && files_in_use::isHeld(entry.filePath())) {
            ++count.kept;  // a working folder of running work, with all it holds
        } else if (entry.isDir()) {
            const int keptBefore = count.kept;
            clearEntriesOf(entry.filePath(), now, count);
            if (count.kept == keptBefore && !QDir().rmdir(entry.filePath())) ++count.failed;
        } else if (inUse(entry, now)) {
            ++count.kept;
        } else if (!QFile::remove(entry.filePath())) {
            ++count.failed;
        }
    }
}

}  // namespace

namespace clear_cache {

int clearFolderNow(const QString &folder, const QDateTime &now) {
    ClearCount count;
    clearEntriesOf(folder, now, count);
    return count.failed;
}

}  // namespace clear_cache

QCoro::Task<> clearCache() {
    // privateTempDir() refuses a folder that is not ours (a link, another owner), so this never
    // deletes anything outside it.
    const QString folder = platform::AppFolders::privateTempDir();
    if (folder.isEmpty()) co_return;
    try {
        const int failed =
            co_await QtConcurrent::run(&clear_cache::clearFolderNow, folder, QDateTime::currentDateTimeUtc());
        if (failed > 0) qCWarning(lcStore) << "clearing the cache skipped" << failed << "entries";
    } catch (const std::exception &error) {
        qCWarning(lcStore) << "clearing the cache stopped:" << error.what();
    }
}

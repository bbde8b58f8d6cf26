#include "platform/files/background_write.h"

#include <QCoreApplication>

namespace platform {

namespace {

QThreadPool *pool = nullptr;

// Run when the application object is destroyed, as Qt does for its global pool: a file still being
// written when the user quits is finished, not cut off by the end of the process.
void finishBackgroundWrites() { pool->waitForDone(); }

}  // namespace

QThreadPool &backgroundWriteThreads() {
    // Never deleted: by the end of the process its threads are idle or gone, and no static
    // destructor has to wait for one.
    static QThreadPool *const created = [] {
        pool = new QThreadPool;
        qAddPostRoutine(finishBackgroundWrites);
        return pool;
    }();
    return *created;
}

}  // namespace platform

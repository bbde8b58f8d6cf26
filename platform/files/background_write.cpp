#include "platform/files/background_write.h"

namespace platform {

QThreadPool &backgroundWriteThreads() {
    // Left to the end of the process: its threads are idle or gone by then, and no static
    // destructor has to wait for one.
    static QThreadPool *const pool = new QThreadPool;
    return *pool;
}

}  // namespace platform

#pragma once
// What a long file write on a worker needs so that it never takes the CPU from the window:
// - a worker thread below the window's priority (thread_priority.h), from a pool of its own, since
//   a lowered thread stays lowered;
// - writeback started while the bytes are still being copied, so that the final flush has little
//   left to push and the kernel does that work in small pieces;
// - the cached pages of the file it replaces released in steps afterwards, instead of all at
//   once inside the rename (5 to 10 ms of kernel work for 64 MiB, during which the worker does
//   not give its CPU back).
// Linux does all three; on Windows the worker runs below normal and the other two do nothing.

#include "platform/files/thread_priority.h"

#include <QFileDevice>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

/// The threads of background file work. Each is lowered at its first task and never raised
/// again, so they run nothing else and the app's other pools keep threads of normal priority.
QThreadPool &backgroundWriteThreads();

/// Runs `work` on one of backgroundWriteThreads(), below the window's priority; its future, which
/// carries what `work` throws. Unlike QtConcurrent::run's, waiting for this future never runs
/// `work` on the waiting thread (which it would then lower for good, the UI thread included).
template <typename Work>
auto runBelowWindow(Work work) {
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    backgroundWriteThreads().start([promise, work = std::move(work)]() mutable {
        lowerCurrentThreadPriority();
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                promise->addResult(work());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

/// Starts writing `length` bytes at `offset` of the open `file` to the disk without waiting for
/// them. Durability still needs the file's flush to the disk (which then finds them written or
/// under way); failures are left for that flush to report.
void startWriteback(QFileDevice &file, qint64 offset, qint64 length);

/// The regular file at `path` when there is one, held open from construction to destruction, so
/// that replacing it does not free its cached pages inside the rename: the destructor releases
/// them in steps, then closes it. Reads nothing and changes nothing of the file.
class ReplacedFileCache {
public:
    explicit ReplacedFileCache(const QString &path);
    ~ReplacedFileCache();
    ReplacedFileCache(const ReplacedFileCache &) = delete;
    ReplacedFileCache &operator=(const ReplacedFileCache &) = delete;

private:
    int _handle = -1;
};

}  // namespace platform

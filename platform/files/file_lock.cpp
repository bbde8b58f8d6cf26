/*
 * Moves a held lock from one owner to another and waits for a lock by polling: lock() calls
 * tryLock() until the result is held, sleeping on the event loop between attempts, so the waiting
 * thread keeps running.
 */
#include "platform/files/file_lock.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {
namespace {

constexpr std::chrono::milliseconds kFirstRetry{10};
constexpr std::chrono::milliseconds kLongestRetry{200};

}  // namespace

FileLock::FileLock(FileLock &&other) noexcept
    : _handle(std::exchange(other._handle, kNoHandle)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept {
    if (this != &other) {
        release();
        _handle = std::exchange(other._handle, kNoHandle);
    }
    return *this;
}

FileLock::~FileLock() { release(); }

QCoro::Task<FileLock> FileLock::lock(QString path, Range range) {
    auto wait = kFirstRetry;
    for (;;) {
        FileLock attempt = tryLock(path, range);
        if (attempt.isHeld()) co_return attempt;
        co_await QCoro::sleepFor(wait);
        // Doubles up to the limit: 10, 20, 40, 80, 160, then 200 ms.
        wait = std::min(wait * 2, kLongestRetry);
    }
}

}  // namespace platform

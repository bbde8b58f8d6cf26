#include "platform/files/file_lock.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace file_lock_test {

using platform::FileLock;
using platform::FileLockError;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    QString lockPath() const { return _dir.filePath(QStringLiteral("x.lock")); }
    QTemporaryDir _dir;
};

TEST_F(FileLockTest, ASecondLockOfTheSameProcessIsRefusedUntilTheFirstIsReleased) {
    FileLock first = FileLock::tryLock(lockPath());
    ASSERT_TRUE(first.isHeld());
    // Another open of the same file in this process: what a second window does.
    EXPECT_FALSE(FileLock::tryLock(lockPath()).isHeld());
    EXPECT_FALSE(FileLock::tryLock(lockPath(), {.start = 0, .length = 1}).isHeld());

    FileLock moved = std::move(first);
    EXPECT_FALSE(first.isHeld());
    EXPECT_FALSE(FileLock::tryLock(lockPath()).isHeld()) << "moving keeps the lock";

    moved.release();
    EXPECT_TRUE(FileLock::tryLock(lockPath()).isHeld());
}

TEST_F(FileLockTest, DisjointRangesDoNotConflict) {
    FileLock low = FileLock::tryLock(lockPath(), {.start = 0, .length = 1});
    FileLock high = FileLock::tryLock(lockPath(), {.start = 1, .length = 1});
    EXPECT_TRUE(low.isHeld());
    EXPECT_TRUE(high.isHeld());
    EXPECT_FALSE(FileLock::tryLock(lockPath()).isHeld());
}

TEST_F(FileLockTest, ALockExcludesAnotherProcess) {
    FileLock held = FileLock::tryLock(lockPath());
    ASSERT_TRUE(held.isHeld());
    const pid_t child = ::fork();
    if (child == 0) {
        // The child inherits no open-file-description lock of its own: its open is a new one.
        ::_exit(FileLock::tryLock(lockPath()).isHeld() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got the lock";
}

TEST_F(FileLockTest, AnUnopenableFileThrows) {
    EXPECT_THROW(FileLock::tryLock(_dir.filePath(QStringLiteral("missing/x.lock"))), FileLockError);
}

QCoro::Task<> releaseLater(FileLock lock, std::chrono::milliseconds after) {
    co_await QCoro::sleepFor(after);
    lock.release();
}

TEST_F(FileLockTest, WaitingForALockResumesOnceItIsReleased) {
    // The clock starts before the release is scheduled, so that no pause of this thread between
    // the two can shorten the wait it measures.
    const auto started = std::chrono::steady_clock::now();
    auto release = releaseLater(FileLock::tryLock(lockPath()), std::chrono::milliseconds(60));
    FileLock lock = QCoro::waitFor(FileLock::lock(lockPath()));
    EXPECT_TRUE(lock.isHeld());
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    QCoro::waitFor(std::move(release));
}

}  // namespace

}  // namespace file_lock_test

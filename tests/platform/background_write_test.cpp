// The background write's system side: a worker lowers its own thread only, once, for good, in a
// pool of its own; and holding a replaced file open never waits on what stands at the path.

#include "platform/files/background_write.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <utility>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace background_write_test {

namespace {

// The calling thread's nice value as Linux reports it, read without the code under test.
int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(ThreadPriorityTest, LowersTheCallingThreadOnlyAndOnlyOnce) {
    const int mainBefore = niceOfThisThread();
    int before = 0;
    int first = 0;
    int second = 0;
    int reported = 0;
    bool lowered = false;
    std::thread worker([&] {
        before = niceOfThisThread();
        lowered = platform::lowerCurrentThreadPriority();
        first = niceOfThisThread();
        platform::lowerCurrentThreadPriority();
        second = niceOfThisThread();
        reported = platform::currentThreadLowering();
    });
    worker.join();
    EXPECT_TRUE(lowered);
    EXPECT_EQ(first, std::min(before + 10, 19));
    EXPECT_EQ(second, first);
    EXPECT_EQ(reported, first);
    EXPECT_EQ(niceOfThisThread(), mainBefore);
}

// Waiting for the work's future at once (where a future of QtConcurrent::run would run the queued
// work on the waiting thread) leaves the waiting thread alone, and the work runs lowered on a
// thread of its own pool, however often its threads are reused. Other pools keep normal threads.
TEST(ThreadPriorityTest, BackgroundWorkRunsLoweredAndNeverOnTheWaitingThread) {
    const int normal = niceOfThisThread();
    const int lowered = std::min(normal + 10, 19);
    const pid_t self = ::gettid();
    for (int round = 0; round < 5; ++round) {
        const auto [thread, nice] =
            platform::runBelowWindow([] { return std::pair(::gettid(), niceOfThisThread()); }).result();
        EXPECT_NE(thread, self);
        EXPECT_EQ(nice, lowered);
        EXPECT_EQ(niceOfThisThread(), normal);
    }
    QThreadPool other;
    EXPECT_EQ(QtConcurrent::run(&other, [] { return niceOfThisThread(); }).result(), normal);
    EXPECT_EQ(QtConcurrent::run([] { return niceOfThisThread(); }).result(), normal);
}

TEST(ThreadPriorityTest, BackgroundWorkPassesOnWhatItThrows) {
    QFuture<int> failing = platform::runBelowWindow([]() -> int { throw std::runtime_error("disk gone"); });
    EXPECT_THROW(failing.waitForFinished(), std::runtime_error);
}

// A FIFO at the path of the file being replaced: holding it must not wait for a writer.
TEST(ReplacedFileCacheTest, AFifoAtThePathDoesNotBlock) {
    QTemporaryDir folder;
    const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("pipe")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::future<void> holding = std::async(
        std::launch::async, [path = QString::fromLocal8Bit(fifo)] { platform::ReplacedFileCache held(path); });
    const bool returned = holding.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        // Release the blocked open so that the test ends.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(returned);
}

}  // namespace

}  // namespace background_write_test

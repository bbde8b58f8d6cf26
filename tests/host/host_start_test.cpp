// The program's end: what the closing windows left behind (posted resumes, work on the shared
// thread pool) reaches the coroutines waiting for it, so they end instead of staying suspended.

#include "host/host_start.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <atomic>
#include <coroutine>
#include <memory>

namespace host_start_test {

using namespace std::chrono_literals;

namespace {

// Resumes from the event loop, as a cut-off download or an opened gate does.
struct PostedResume {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// A posted resume, then two pieces of pool work one after the other (a store write, a decode).
// Each future is a named local: g++ 12 can destroy a capturing temporary inside co_await twice.
QCoro::Task<> leftover(std::shared_ptr<std::atomic_bool> mayFinish, std::shared_ptr<int> steps) {
    co_await PostedResume{};
    ++*steps;
    QFuture<void> held = QtConcurrent::run([mayFinish] {
        while (!mayFinish->load()) QThread::msleep(1);
    });
    co_await held;
    ++*steps;
    QFuture<void> decode = QtConcurrent::run([] { QThread::msleep(20); });
    co_await decode;
    ++*steps;
}

TEST(FinishLeftoverWorkTest, PostedResumesAndPoolResultsRunTheirCoroutinesToTheEnd) {
    auto mayFinish = std::make_shared<std::atomic_bool>(false);
    auto steps = std::make_shared<int>(0);
    QCoro::Task<> running = leftover(mayFinish, steps);

    EXPECT_FALSE(host::finishLeftoverWork(50ms)) << "the pool work is still held";
    EXPECT_EQ(*steps, 1) << "the posted resume ran";

    mayFinish->store(true);
    EXPECT_TRUE(host::finishLeftoverWork(5s));
    EXPECT_EQ(*steps, 3) << "the work handed over after the first result ran and came back too";
}

// A decode queued behind held work when the budget ends never starts: the pool's wait at the
// application's end covers only what was already running.
TEST(FinishLeftoverWorkTest, WorkStillQueuedWhenTheBudgetEndsIsDropped) {
    QThreadPool &pool = *QThreadPool::globalInstance();
    auto release = std::make_shared<std::atomic_bool>(false);
    auto started = std::make_shared<std::atomic_int>(0);
    const int threads = pool.maxThreadCount();
    for (int i = 0; i < threads + 3; ++i)
        pool.start([release, started] {
            ++*started;
            while (!release->load()) QThread::msleep(1);
        });
    EXPECT_FALSE(host::finishLeftoverWork(50ms));
    release->store(true);
    ASSERT_TRUE(pool.waitForDone(5000));
    EXPECT_EQ(started->load(), threads) << "the three queued behind the held ones never ran";
}

TEST(FinishLeftoverWorkTest, NothingLeftEndsAtOnce) { EXPECT_TRUE(host::finishLeftoverWork(0ms)); }

}  // namespace

}  // namespace host_start_test

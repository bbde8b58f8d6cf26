#pragma once
// Holds back the work of the global thread pool (where QtConcurrent runs) while a test acts on
// what a worker has still to answer: a result that comes back before the test looks would
// otherwise change what it sees whenever the machine is busy and the test's thread waits longer.

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace testing_support {

class HeldWorkers {
public:
    /// The pool runs one thread, taken by a task that waits for release(): work started from now
    /// on queues behind it.
    HeldWorkers()
        : _threads(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool &pool = *QThreadPool::globalInstance();
        pool.setMaxThreadCount(1);
        pool.start([held = _held] { held->acquire(); });
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    /// Lets the queued work run, waits until the pool has done it, and gives the pool its threads
    /// back. What the workers answer then arrives through the event loop.
    void release() {
        if (_released) return;
        _released = true;
        _held->release();
        QThreadPool &pool = *QThreadPool::globalInstance();
        pool.setMaxThreadCount(_threads);
        pool.waitForDone();
    }

private:
    std::shared_ptr<QSemaphore> _held = std::make_shared<QSemaphore>();
    int _threads;
    bool _released = false;
};

}  // namespace testing_support

#pragma once
// Waits for the first of several signals, or a time limit: each source calls `settle` (any number
// of times; the first call counts), and the awaiting coroutine resumes once.

#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <memory>

namespace platform {

class SettleOnce {
public:
    SettleOnce()
        : _promise(std::make_shared<QPromise<void>>()) {
        _promise->start();
    }
    /// A callable that settles the wait; safe to call after it settled or after the wait ended.
    auto settler() const {
        return [promise = _promise] {
            if (promise->future().isFinished()) return;
            promise->finish();
        };
    }
    /// Resumes when settled or after `limit`; true when settled by a source.
    QCoro::Task<bool> wait(std::chrono::milliseconds limit) const {
        auto promise = _promise;
        auto timedOut = std::make_shared<bool>(false);
        QTimer::singleShot(limit, [promise, timedOut] {
            if (promise->future().isFinished()) return;
            *timedOut = true;
            promise->finish();
        });
        co_await promise->future();
        co_return !*timedOut;
    }

    /// Resumes when settled, however long that takes.
    QCoro::Task<> wait() const {
        auto promise = _promise;
        co_await promise->future();
    }
    bool settled() const { return _promise->future().isFinished(); }

private:
    std::shared_ptr<QPromise<void>> _promise;
};

}  // namespace platform

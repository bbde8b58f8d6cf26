#pragma once
// The facade's serial decrypt queue: each job starts after the job queued before it has
// settled, whether it succeeded or failed, so that openings never interleave at their waits and
// a session's ratchet advances in order. A job's own errors reach its caller; the queue goes on.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>

/// The end of one queued job (or of any run others wait for): set once, announced once.
class SettledSignal : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return _settled; }
    /// Marks it settled now; waiters resume on a later turn of the event loop, so that a long
    /// chain of jobs that finish without waiting does not grow the stack.
    void settle();

Q_SIGNALS:
    void settled();

private:
    bool _settled = false;
};

/// Waits until `run` has settled; returns at once when it already has or is null.
QCoro::Task<> awaitSettled(std::shared_ptr<SettledSignal> run);

class DecryptQueue {
public:
    template <typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> job) {
        std::shared_ptr<SettledSignal> previous = std::exchange(_tail, std::make_shared<SettledSignal>());
        return _after<T>(std::move(previous), _tail, std::move(job));
    }

    /// No job is queued or running.
    bool isIdle() const { return !_tail || _tail->isSettled(); }

private:
    template <typename T>
    static QCoro::Task<T> _after(std::shared_ptr<SettledSignal> previous, std::shared_ptr<SettledSignal> mine,
                                 std::function<QCoro::Task<T>()> job) {
        struct Settle {
            std::shared_ptr<SettledSignal> turn;
            ~Settle() { turn->settle(); }
        } settle{std::move(mine)};
        co_await awaitSettled(std::move(previous));
        co_return co_await job();
    }

    std::shared_ptr<SettledSignal> _tail;
};

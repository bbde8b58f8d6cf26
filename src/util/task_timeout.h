#pragma once
// Awaiting a task for a limited time without cancelling it: the task runs on after the limit and
// its late result is dropped. Used where a slow platform answer must not hold up the caller.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

/// Tells a waiting coroutine that a raced task has settled.
class TaskSettledGate : public QObject {
    Q_OBJECT
public:
    void settle() { Q_EMIT settled(); }

Q_SIGNALS:
    void settled();
};

namespace task_timeout_detail {

struct Unit {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// Shared by the waiting coroutine and the one that awaits the task, so that whichever ends last
// frees it.
template <class T>
struct Race {
    TaskSettledGate gate;
    bool done = false;
    std::optional<Stored<T>> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race->value.emplace();
        } else {
            race->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    race->gate.settle();
}

}  // namespace task_timeout_detail

/// Awaits `task` for at most `limit`. Gives the task's value, or nothing when the limit passed
/// first (for a Task<> the value is an empty marker). A failure of the task within the limit is
/// rethrown; one after the limit is dropped with the late result.
template <class T>
QCoro::Task<std::optional<task_timeout_detail::Stored<T>>> awaitWithin(QCoro::Task<T> task,
                                                                       std::chrono::milliseconds limit) {
    auto race = std::make_shared<task_timeout_detail::Race<T>>();
    // Starts the task's awaiting at once; it runs on by itself when the limit passes.
    task_timeout_detail::awaitInto<T>(std::move(task), race);
    if (!race->done) co_await qCoro(&race->gate, &TaskSettledGate::settled, limit);
    if (!race->done) co_return std::nullopt;
    if (race->error) std::rethrow_exception(race->error);
    co_return std::move(race->value);
}

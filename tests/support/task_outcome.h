#pragma once
// Running a coroutine to its end from a test. QCoro::waitFor does not carry an exception out of a
// task (it waits forever), so the task runs inside one that catches and records the failure.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

namespace testing_support {

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

/// True when the task failed.
inline QCoro::Task<bool> failsVoid(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        co_return true;
    }
    co_return false;
}

/// Runs the task to its end, pumping the event loop.
template <typename T>
Outcome<T> run(QCoro::Task<T> task) {
    return QCoro::waitFor(capture(std::move(task)));
}

/// The outcome failed with an exception of type E.
template <typename E, typename T>
bool threw(const Outcome<T> &outcome) {
    try {
        if (outcome.error) std::rethrow_exception(outcome.error);
    } catch (const E &) {
        return true;
    } catch (...) {}
    return false;
}

}  // namespace testing_support

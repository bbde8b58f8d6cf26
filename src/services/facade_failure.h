#pragma once
// The failure conventions of the facade's RPC wrappers and its retry rule, as small helpers so
// that each wrapper states its style in one line:
//
//     co_return co_await logAndGiveNothing("getGuild", _guilds->unary(...), std::optional<Guild>());
//
// Every helper takes the call's task (already started) by value and runs on the UI thread.

#include "services/rpc_error.h"
#include "services/service_refused.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

/// The error's text for a log line: what() of a standard exception, else "unknown error".
QString errorText(const std::exception_ptr &error);

/// Writes "[TolvarService] <operation> failed: <error>".
void logFail(const QString &operation, const std::exception_ptr &error);

/// Status 2, 4 or 14, or a failure that is no RPC status error at all.
bool isTransientFailure(const std::exception_ptr &error);

/// Waits `delay` on the UI thread; the facade's tests put an instant wait in its place.
using RetryWait = std::function<QCoro::Task<>(std::chrono::milliseconds delay)>;
QCoro::Task<> realRetryWait(std::chrono::milliseconds delay);

/// Runs `job` up to four times in all: after a transient failure it waits 400, 800, then 1600 ms
/// and runs it again; any other failure, and the fourth transient one, reaches the caller.
template <typename T>
QCoro::Task<T> retryTransient(std::function<QCoro::Task<T>()> job, RetryWait wait) {
    std::chrono::milliseconds delay(400);
    for (int retries = 0;; ++retries) {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await job();
                co_return;
            } else {
                co_return co_await job();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (retries >= 3 || !isTransientFailure(failure)) std::rethrow_exception(failure);
        co_await wait(delay);
        delay = std::clamp(delay * 2, std::chrono::milliseconds(400), std::chrono::milliseconds(5000));
    }
}

/// One log line, then the same error reaches the caller.
template <typename T>
QCoro::Task<T> logAndRethrow(QString operation, QCoro::Task<T> call) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return;
        } else {
            co_return co_await std::move(call);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    logFail(operation, failure);
    std::rethrow_exception(failure);
}

/// One log line; the call completes normally.
template <typename T>
QCoro::Task<> logAndCarryOn(QString operation, QCoro::Task<T> call) {
    try {
        co_await std::move(call);
    } catch (...) {
        logFail(operation, std::current_exception());
    }
}

/// One log line; the result is `nothing` (none, false, an empty list).
template <typename T, typename R>
QCoro::Task<R> logAndGiveNothing(QString operation, QCoro::Task<T> call, R nothing) {
    try {
        co_return R(co_await std::move(call));
    } catch (...) {
        logFail(operation, std::current_exception());
    }
    co_return nothing;
}

/// No line; the result is `nothing` on any failure.
template <typename T, typename R>
QCoro::Task<R> silently(QCoro::Task<T> call, R nothing) {
    try {
        co_return R(co_await std::move(call));
    } catch (...) {}
    co_return nothing;
}

/// Whether the status may be the client's own: gRPC reports an unreachable host, a deadline and
/// a cancel with texts of its own (in English, for developers), which are no refusal to show.
inline bool isTransportStatus(RpcCode code) {
    return code == RpcCode::Unavailable || code == RpcCode::DeadlineExceeded || code == RpcCode::Cancelled;
}

/// An RPC status error that carries a message becomes ServiceRefused with that message, unless
/// its status is a transport one; every other failure reaches the caller unchanged.
template <typename T>
QCoro::Task<T> refusalFromStatus(QCoro::Task<T> call) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return;
        } else {
            co_return co_await std::move(call);
        }
    } catch (const RpcError &error) {
        if (!error.message.isEmpty() && !isTransportStatus(error.code)) throw ServiceRefused(error.message);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    std::rethrow_exception(failure);
}

/// None on success, else the code text that `textFor` gives for the status (a failure that is
/// no RPC status error is passed as RpcCode::Unknown).
template <typename T>
QCoro::Task<std::optional<QString>> statusToCodeText(QCoro::Task<T> call, std::function<QString(RpcCode)> textFor) {
    RpcCode code = RpcCode::Unknown;
    try {
        co_await std::move(call);
        co_return std::nullopt;
    } catch (const RpcError &error) {
        code = error.code;
    } catch (...) {}
    co_return textFor(code);
}

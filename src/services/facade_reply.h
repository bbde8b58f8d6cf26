#pragma once
// Small steps between a call and its wrapper's failure style: converting the reply inside the
// call's task, so that a failure to convert takes the same style as a failure of the call.

#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

/// The call's reply passed through `convert` (a plain function or a lambda without captures).
template <typename Reply, typename Convert>
QCoro::Task<std::invoke_result_t<Convert, const Reply &>> convertReply(QCoro::Task<Reply> call, Convert convert) {
    const Reply reply = co_await std::move(call);
    co_return convert(reply);
}

/// True once the call has completed; for calls whose reply carries nothing.
template <typename Reply>
QCoro::Task<bool> completes(QCoro::Task<Reply> call) {
    co_await std::move(call);
    co_return true;
}

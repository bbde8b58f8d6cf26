#pragma once
// Interceptors of backend calls: each client holds an ordered list of them, the first outermost.
// They see a call as it starts (and may change its options) and hear how it ended.

#include "services/rpc_call_options.h"
#include "services/rpc_error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rpc::detail {
class CallCore;
}

/// One call as its interceptors see it while it starts. Lives only during the interceptors' turn.
class RpcInvocation {
public:
    /// Hears the end of the call: no error for OK, else the error that the caller gets.
    using Listener = std::function<void(const std::optional<RpcError> &error)>;

    /// "/tolvar.<Service>/<Method>".
    const std::string &path() const;
    bool isStreaming() const;

    /// The options the call runs with so far: the client's defaults with the caller's laid over
    /// them, then the changes of the interceptors before this one. The deadline is computed from
    /// the timeout once every interceptor has had its turn.
    RpcCallOptions &options();

    /// Registers `listener` for the end of the call. Listeners run on the UI thread in reverse
    /// order of registration (the innermost interceptor first), before the caller resumes; they
    /// cannot change the result, and an exception thrown by one is logged and dropped.
    void onFinished(Listener listener);

private:
    friend class rpc::detail::CallCore;
    RpcInvocation(rpc::detail::CallCore &call, RpcCallOptions &options)
        : _call(call),
          _options(options) {}

    rpc::detail::CallCore &_call;
    RpcCallOptions &_options;
};

/// Base of every interceptor. The defaults change nothing. Called on the UI thread; must not throw.
class RpcInterceptor {
public:
    virtual ~RpcInterceptor() = default;

    virtual void interceptUnary(RpcInvocation &call) { (void)call; }
    virtual void interceptStreaming(RpcInvocation &call) { (void)call; }
};

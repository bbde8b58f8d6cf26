/*
 * Carries the untemplated half of the call bridge. A client joins the service and method names to
 * a path, and prepare runs the interceptors, fills the gRPC context and enters the call in the
 * client's registry before it starts. One detached thread takes finished steps off the shared
 * completion queue; their results are posted to the UI thread, where finish takes the call out of
 * the registry and tells the listeners. Registry, listeners and flags have no lock, so they must
 * stay on the UI thread.
 */
#include "services/rpc_bridge.h"
#include "services/rpc_shutdown.h"

#include "util/log.h"

#include <google/protobuf/descriptor.h>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#ifdef __linux__
#include <pthread.h>
#endif
#include <thread>
#include <unordered_map>

namespace rpc::detail {

/// The calls in flight of one client, so that its owner can cancel them. UI thread only.
class CallRegistry {
public:
    // The registry holds weak references, so an entry never keeps a call alive. A call that dies
    // without finish leaves an expired entry behind, which a new call at the same address
    // overwrites.
    void add(const std::shared_ptr<CallCore> &call) { _calls[call.get()] = call; }
    void remove(CallCore *call) { _calls.erase(call); }

    // Takes strong references first and cancels afterwards, so that no call dies midway and the
    // loop doesn't depend on the map staying unchanged. Expired entries are skipped.
    void cancelAll() {
        std::vector<std::shared_ptr<CallCore>> live;
        live.reserve(_calls.size());
        for (const auto &[key, weak] : _calls) {
            if (std::shared_ptr<CallCore> call = weak.lock()) live.push_back(std::move(call));
        }
        for (const std::shared_ptr<CallCore> &call : live) call->cancel();
    }

private:
    std::unordered_map<CallCore *, std::weak_ptr<CallCore>> _calls;
};

grpc::CompletionQueue *completionQueue() {
    // Made once and never destroyed: calls may still complete while the program ends, and the
    // thread blocked in Next must not find its queue gone.
    static grpc::CompletionQueue *const queue = [] {
        auto *made = new grpc::CompletionQueue();
        std::thread([made] {
#ifdef __linux__
            // Linux takes at most 15 characters here and refuses longer names; this one has 10.
            pthread_setname_np(pthread_self(), "hadrel-rpc");  // as tools that list threads show it
#endif
            // Each tag must point to a QueueStep that lives until its step is over, because done
            // runs through it.
            void *tag = nullptr;
            bool ok = false;
            // Next waits without a deadline: the thread sleeps until a step is over.
            while (made->Next(&tag, &ok)) static_cast<QueueStep *>(tag)->done(ok);
        }).detach();
        return made;
    }();
    return queue;
}

std::optional<RpcError> toError(const grpc::Status &status) {
    if (status.ok()) return std::nullopt;
    // The number is carried over as it is, so RpcCode has to use gRPC's numbering, in which
    // CANCELLED is 1.
    return RpcError(static_cast<RpcCode>(status.error_code()), QString::fromStdString(status.error_message()));
}

void checkMethod(const char *service, const char *method, const google::protobuf::Descriptor *request,
                 const google::protobuf::Descriptor *reply, bool isStreaming) {
#ifdef QT_DEBUG
    // The schema separates with dots where the call path uses slashes: "tolvar.ChatService" and
    // "MarkRead" give "tolvar.ChatService.MarkRead".
    const std::string fullName = std::string(service) + '.' + method;
    const google::protobuf::MethodDescriptor *descriptor =
        google::protobuf::DescriptorPool::generated_pool()->FindMethodByName(fullName);
    Q_ASSERT_X(descriptor, "RpcClient", "no such method in the schema");
    // Comparing pointers is enough, since the generated pool keeps one descriptor for each message
    // type.
    Q_ASSERT_X(descriptor->input_type() == request && descriptor->output_type() == reply, "RpcClient",
               "stub method and method name disagree on the request or reply type");
    Q_ASSERT_X(descriptor->server_streaming() == isStreaming && !descriptor->client_streaming(), "RpcClient",
               "unary call on a stream or stream call on a unary method");
#else
    (void)service;
    (void)method;
    (void)request;
    (void)reply;
    (void)isStreaming;
#endif
}

void logHandlerFailure(const char *what, const std::string &path) {
    try {
        // Raises the current exception again to sort it by type. With no exception being handled,
        // this would end the program.
        throw;
    } catch (const std::exception &e) {
        qCWarning(lcRpc) << what << "threw on" << path.c_str() << ":" << e.what();
    } catch (...) {
        qCWarning(lcRpc) << what << "threw on" << path.c_str();
    }
}

void CallCore::prepare(std::shared_ptr<grpc::Channel> channel, std::string path, bool isStreaming,
                       RpcCallOptions options, const RpcInterceptorList &interceptors,
                       const std::shared_ptr<CallRegistry> &registry) {
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    // Path and kind are set before the interceptors run, because they read both through the
    // invocation.
    _channel = std::move(channel);
    _path = std::move(path);
    _isStreaming = isStreaming;
    RpcInvocation invocation(*this, options);
    for (const std::shared_ptr<RpcInterceptor> &interceptor : interceptors) {
        if (isStreaming) {
            interceptor->interceptStreaming(invocation);
        } else {
            interceptor->interceptUnary(invocation);
        }
    }
    // gRPC reads headers and deadline when the call starts, so both must be in the context by
    // then. Without a timeout the call has no deadline.
    for (const RpcCallOptions::Header &header : options.headers())
        context.AddMetadata(header.first.toStdString(), header.second.toStdString());
    if (const std::optional<std::chrono::milliseconds> timeout = options.timeout())
        context.set_deadline(std::chrono::system_clock::now() + *timeout);
    registry->add(shared_from_this());
    _registry = registry;
}

void CallCore::finish(const std::optional<RpcError> &error) {
    // Only the first end counts; a second one would run the listeners again.
    if (std::exchange(_isFinished, true)) return;
    // The registry belongs to the client, which may be gone before its calls are over. Leaving it
    // before the listeners run means that a cancelAll made by one of them no longer reaches this
    // call.
    if (std::shared_ptr<CallRegistry> registry = _registry.lock()) registry->remove(this);
    // A call this side ended (a stream closed at exit, calls cancelled at sign-out) ended as asked.
    const bool endedAsAsked = error && error->code == RpcCode::Cancelled && _isCancelledHere;
    // Only the log line is left out for an end that was asked for; the listeners still get the
    // CANCELLED error. A call cancelled here that fails with another code is logged.
    if (error && !endedAsAsked) qCDebug(lcRpc) << _path.c_str() << "failed:" << error->code;
    // If interceptor A registered before B, B's listener runs first. One that throws is logged and
    // doesn't keep the rest from running.
    for (auto listener = _listeners.rbegin(); listener != _listeners.rend(); ++listener) {
        try {
            (*listener)(error);
        } catch (...) {
            logHandlerFailure("interceptor listener", _path);
        }
    }
    _listeners.clear();
}

}  // namespace rpc::detail

const std::string &RpcInvocation::path() const { return _call._path; }

bool RpcInvocation::isStreaming() const { return _call._isStreaming; }

RpcCallOptions &RpcInvocation::options() { return _options; }

void RpcInvocation::onFinished(Listener listener) { _call._listeners.push_back(std::move(listener)); }

// The stream held so far is cancelled before the new one takes its place. Without the check,
// assigning a handle to itself would cancel its own stream.
RpcStream &RpcStream::operator=(RpcStream &&other) noexcept {
    if (this != &other) {
        cancel();
        _call = std::move(other._call);
    }
    return *this;
}

RpcStream::~RpcStream() { cancel(); }

void RpcStream::cancel() {
    if (_call && _call->isActive()) _call->cancel();
}

RpcClientCore::RpcClientCore(std::shared_ptr<grpc::Channel> channel, RpcCallOptions defaults,
                             RpcInterceptorList interceptors)
    : _channel(std::move(channel)),
      _defaults(std::move(defaults)),
      _interceptors(std::move(interceptors)),
      _registry(std::make_shared<rpc::detail::CallRegistry>()) {}

RpcClientCore::~RpcClientCore() = default;

void RpcClientCore::cancelAll() { _registry->cancelAll(); }

void RpcClientCore::_prepare(rpc::detail::CallCore &call, const char *service, const char *method, bool isStreaming,
                             RpcCallOptions options) const {
    std::string path;
    // The 2 stands for the slashes: "/tolvar.ChatService/MarkRead" takes 18 + 8 + 2 = 28
    // characters.
    path.reserve(std::char_traits<char>::length(service) + std::char_traits<char>::length(method) + 2);
    path.append(1, '/').append(service).append(1, '/').append(method);
    call.prepare(_channel, std::move(path), isStreaming, options.mergedOver(_defaults), _interceptors, _registry);
}

// Must run on the UI thread, since the count falls only when its event loop delivers the posted
// results. It counts the calls of all clients and cancels none; false means some were still
// unfinished when the budget ran out.
bool rpc::finishCallsInFlight(std::chrono::milliseconds budget) {
    using namespace std::chrono_literals;
    const QDeadlineTimer deadline(budget);
    while (detail::unfinishedCalls.load() > 0 && !deadline.hasExpired()) {
        // A result posted from gRPC's thread wakes the loop; the timer bounds each wait.
        QEventLoop loop;
        // The deadline is checked between waits only, so a budget of 12 ms can take three waits of
        // 5 ms, about 15 ms. A budget of 3 ms shortens the wait to 3 ms.
        QTimer::singleShot(std::min<std::chrono::milliseconds>(5ms, budget), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return detail::unfinishedCalls.load() == 0;
}

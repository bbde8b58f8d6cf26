#pragma once
// The RPC bridge: awaitable unary calls and server streams on one completion queue, delivered on
// the UI thread. RpcClient<Service> holds one service's stub, default options and interceptors;
// the service wrappers in services/ make each method one line on top of it. Include only from
// .cpp files in services/ (and tests): it pulls in gRPC.

#include "services/rpc_call_options.h"
#include "services/rpc_error.h"
#include "services/rpc_interceptor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QCoro/QCoroTask>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/completion_queue.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/support/client_callback.h>
#include <grpcpp/support/status.h>

#include <atomic>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace google::protobuf {
class Descriptor;
}

using RpcInterceptorList = std::vector<std::shared_ptr<RpcInterceptor>>;

namespace rpc::detail {

class CallRegistry;

/// One step of a call that waits on the completion queue (its start, a read, a write, its end).
/// The queue's thread runs `done` with the step's outcome.
class QueueStep {
public:
    virtual void done(bool ok) = 0;

protected:
    ~QueueStep() = default;
};

/// The completion queue every call of the process completes on. Its one thread, started with the
/// first call, waits without a deadline: it wakes only when a step of some call is over, never to
/// poll, so an idle window costs no CPU. Kept for the rest of the process, as gRPC itself is.
grpc::CompletionQueue *completionQueue();

/// Runs `fn(ok)` for one step on the queue's thread; the step object is the tag.
template <typename F>
class Step final : public QueueStep {
public:
    explicit Step(F fn)
        : _fn(std::move(fn)) {}
    void done(bool ok) override { _fn(ok); }

private:
    F _fn;
};

/// The error for a final status; none for OK.
std::optional<RpcError> toError(const grpc::Status &status);

/// Debug builds: asserts that `service`/`method` exists with these request and reply types and
/// this streaming kind, so that a wrapper's name cannot drift from its stub method.
void checkMethod(const char *service, const char *method, const google::protobuf::Descriptor *request,
                 const google::protobuf::Descriptor *reply, bool isStreaming);

/// Tests only: called on the gRPC thread right after a unary call's completion went to the UI
/// thread, while gRPC still holds the callback that carried it.
inline std::atomic<void (*)()> afterUnaryPostedHook{nullptr};

/// Calls not over yet on the UI thread (see rpc::finishCallsInFlight): unary calls whose result
/// has not reached their caller, and streams that gRPC has not handed back.
inline std::atomic<int> unfinishedCalls{0};

/// A functor that found no application to run it, kept for the rest of the process. It is neither
/// run nor destroyed: its captures may hold a call's last reference, which must not go on the
/// thread that runs gRPC's callbacks (see `UnaryCall::onStatus`). The list keeps it reachable, so
/// that leak checks at exit do not count it.
struct ParkedPost {
    virtual ~ParkedPost() = default;
    ParkedPost *next = nullptr;
};
inline std::atomic<ParkedPost *> parkedPosts{nullptr};

template <typename F>
void park(F &&fn) {
    struct Held final : ParkedPost {
        explicit Held(F &&f)
            : fn(std::forward<F>(f)) {}
        std::decay_t<F> fn;
    };
    auto *held = new Held(std::forward<F>(fn));
    held->next = parkedPosts.load(std::memory_order_relaxed);
    while (!parkedPosts.compare_exchange_weak(held->next, held, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

/// Queues `fn` for `app`'s thread; without an application (the program is ending) `fn` is parked.
template <typename F>
void postTo(QCoreApplication *app, F &&fn) {
    if (app) QMetaObject::invokeMethod(app, std::forward<F>(fn), Qt::QueuedConnection);
    else park(std::forward<F>(fn));
}

/// Queues `fn` for the UI thread (the application's thread). Safe from any thread; once the
/// application object is gone, `fn` never runs (see `park`). Qt may destroy the queued functor on
/// the posting thread, after the UI thread ran it: a functor that must let something go on the UI
/// thread takes it out of its captures and lets it go in its body (see `UnaryCall::onStatus`).
template <typename F>
void postToUi(F &&fn) {
    postTo(QCoreApplication::instance(), std::forward<F>(fn));
}

/// What every call keeps, unary or stream: its context, its path and its interceptors' listeners.
/// Owned through shared pointers by the gRPC callback, the awaiting side and the client's registry.
class CallCore : public std::enable_shared_from_this<CallCore> {
public:
    CallCore() = default;
    CallCore(const CallCore &) = delete;
    CallCore &operator=(const CallCore &) = delete;
    virtual ~CallCore() = default;

    /// UI thread, before the call starts: lets the interceptors (first outermost) see `options`,
    /// then applies the headers and the deadline (now + timeout) and joins `registry`.
    void prepare(std::shared_ptr<grpc::Channel> channel, std::string path, bool isStreaming, RpcCallOptions options,
                 const RpcInterceptorList &interceptors, const std::shared_ptr<CallRegistry> &registry);

    /// UI thread: the call ended; runs the listeners innermost first and leaves the registry.
    void finish(const std::optional<RpcError> &error);

    /// UI thread: asks gRPC to cancel the call; a unary caller then gets CANCELLED.
    virtual void cancel() {
        _isCancelledHere = true;
        context.TryCancel();
    }

    const std::string &path() const { return _path; }

    grpc::ClientContext context;

private:
    friend class ::RpcInvocation;

    std::shared_ptr<grpc::Channel> _channel;  // kept until the call is over, whoever owns the client
    std::string _path;
    bool _isStreaming = false;
    bool _isFinished = false;
    bool _isCancelledHere = false;  // this side asked for the end: a CANCELLED status is no failure
    std::vector<RpcInvocation::Listener> _listeners;
    std::weak_ptr<CallRegistry> _registry;
};

template <typename Req, typename Reply>
class UnaryCall final : public CallCore {
public:
    explicit UnaryCall(Req request)
        : request(std::move(request)) {
        ++unfinishedCalls;
    }
    ~UnaryCall() override {
        if (!isDone) --unfinishedCalls;
    }

    /// UI thread: sends the request; the reply or the failure comes back through the queue. The
    /// queue's step holds the call until then.
    void start(const std::shared_ptr<grpc::Channel> &channel) {
        _self = std::static_pointer_cast<UnaryCall>(shared_from_this());
        grpc::TemplatedGenericStub<Req, Reply> stub(channel);
        _reader = stub.PrepareUnaryCall(&context, path(), request, completionQueue());
        _reader->StartCall();
        _reader->Finish(&reply, &_status, &_finished);
    }

    /// Queue thread: the call ended; hands it, with its status, to the UI thread. The reference
    /// the queue's step held moves on rather than being let go here: it may be the call's last,
    /// and the call holds the channel, which must not go on the thread that completes calls.
    static void onStatus(std::shared_ptr<UnaryCall> self, grpc::Status status) {
        self->_status = std::move(status);
        postToUi([self = std::move(self)]() mutable {
            const std::shared_ptr<UnaryCall> call = std::move(self);
            call->_complete();
        });
    }

    // gRPC reads the request and writes the reply while the call runs.
    Req request;
    Reply reply;

    // UI thread only.
    bool isDone = false;
    std::optional<RpcError> error;
    std::coroutine_handle<> waiter;

private:
    void _complete() {
        isDone = true;
        --unfinishedCalls;
        error = toError(_status);
        finish(error);
        if (std::coroutine_handle<> handle = std::exchange(waiter, {})) handle.resume();
    }

    void _onFinished() {
        onStatus(std::move(_self), _status);
        if (void (*hook)() = afterUnaryPostedHook.load()) hook();
    }

    struct Finished {
        UnaryCall *call;
        void operator()(bool) const { call->_onFinished(); }
    };

    grpc::Status _status;
    std::unique_ptr<grpc::ClientAsyncResponseReader<Reply>> _reader;
    std::shared_ptr<UnaryCall> _self;  // while the queue holds the call
    Step<Finished> _finished{Finished{this}};
};

template <typename Call>
struct UnaryAwaiter {
    Call *call;
    bool await_ready() const noexcept { return call->isDone; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { call->waiter = handle; }
    void await_resume() const noexcept {}
};

/// The awaiting half of a unary call: resumes on the UI thread with the reply or throws RpcError.
template <typename Req, typename Reply>
QCoro::Task<Reply> awaitUnary(std::shared_ptr<UnaryCall<Req, Reply>> call) {
    co_await UnaryAwaiter<UnaryCall<Req, Reply>>{call.get()};
    if (call->error) throw *call->error;
    co_return std::move(call->reply);
}

/// The part of a stream that its handle sees.
class StreamCallBase : public CallCore {
public:
    void cancel() override {
        _isCancelled = true;
        CallCore::cancel();
    }
    bool isActive() const { return !_isCancelled && !_isEnded; }

protected:
    // UI thread only.
    bool _isCancelled = false;
    bool _isEnded = false;
};

/// A server stream: the queue's thread reads into a queue; the UI thread drains it in order. One
/// drain is queued at a time, so a burst of messages costs one hand-over. The steps run one after
/// another: the start, then the request (sent as the only message) beside the reads, and once a
/// read finds no more, the end with its status.
template <typename Req, typename Reply>
class StreamCall final : public StreamCallBase {
public:
    using OnMessage = std::function<void(Reply &&)>;
    using OnEnd = std::function<void(const std::optional<RpcError> &)>;

    StreamCall(Req request, QObject *context, OnMessage onMessage, OnEnd onEnd)
        : _request(std::move(request)),
          _context(context),
          _onMessage(std::move(onMessage)),
          _onEnd(std::move(onEnd)) {}

    /// UI thread: starts the call; the queue's steps hold it until its end.
    void start(const std::shared_ptr<grpc::Channel> &channel) {
        _self = std::static_pointer_cast<StreamCall>(shared_from_this());
        ++unfinishedCalls;
        grpc::TemplatedGenericStub<Req, Reply> stub(channel);
        _stream = stub.PrepareCall(&context, path(), completionQueue());
        _stream->StartCall(&_started);
    }

private:
    enum class Op { started, written, read, ended };
    struct OnStep {
        StreamCall *call;
        Op op;
        void operator()(bool ok) const { call->_onStep(op, ok); }
    };

    // Queue thread.
    void _onStep(Op op, bool ok) {
        switch (op) {
        case Op::started:
            if (!ok) return _stream->Finish(&_finalStatus, &_ended);
            _stream->WriteLast(_request, grpc::WriteOptions(), &_written);
            _stream->Read(&_incoming, &_read);
            return;
        case Op::written: return;  // a failed write ends the reads as well
        case Op::read:
            if (!ok) return _stream->Finish(&_finalStatus, &_ended);  // no more messages
            _onMessageRead();
            _stream->Read(&_incoming, &_read);
            return;
        case Op::ended: return _onDone();
        }
    }

    void _onMessageRead() {
        bool mustPost = false;
        {
            std::lock_guard lock(_mutex);
            _pending.push_back(std::move(_incoming));
            mustPost = !std::exchange(_isDrainQueued, true);
        }
        _incoming = Reply();
        if (mustPost) _postDrain();
    }

    void _onDone() {
        bool mustPost = false;
        {
            std::lock_guard lock(_mutex);
            _status = _finalStatus;
            mustPost = !std::exchange(_isDrainQueued, true);
        }
        // The queue is done with the call. Its reference goes to the UI thread, with the drain
        // or alone: let go here, it could be the call's last (see UnaryCall::onStatus).
        std::shared_ptr<StreamCall> self = std::move(_self);
        postToUi([self = std::move(self), mustPost]() mutable {
            const std::shared_ptr<StreamCall> call = std::move(self);
            if (mustPost) call->_drain();
            --unfinishedCalls;
        });
    }

private:
    void _postDrain() {
        postToUi([self = std::static_pointer_cast<StreamCall>(shared_from_this())]() mutable {
            const std::shared_ptr<StreamCall> call = std::move(self);
            call->_drain();
        });
    }

    bool _canDeliver() const { return !_isCancelled && _context; }

    // UI thread.
    void _drain() {
        std::deque<Reply> batch;
        std::optional<grpc::Status> status;
        {
            std::lock_guard lock(_mutex);
            batch.swap(_pending);
            if (_status && !_isEnded) status = _status;
            _isDrainQueued = false;
        }
        for (Reply &message : batch) {
            if (!_canDeliver()) break;
            _deliver(std::move(message));
        }
        if (!status) return;
        _isEnded = true;
        const std::optional<RpcError> error = toError(*status);
        finish(error);
        if (_canDeliver() && _onEnd) _deliverEnd(error);
    }

    void _deliver(Reply &&message);
    void _deliverEnd(const std::optional<RpcError> &error);

    Req _request;
    Reply _incoming;                    // queue thread
    grpc::Status _finalStatus;          // queue thread
    std::shared_ptr<StreamCall> _self;  // keeps the call alive until its end
    std::unique_ptr<grpc::ClientAsyncReaderWriter<Req, Reply>> _stream;
    Step<OnStep> _started{OnStep{this, Op::started}};
    Step<OnStep> _written{OnStep{this, Op::written}};
    Step<OnStep> _read{OnStep{this, Op::read}};
    Step<OnStep> _ended{OnStep{this, Op::ended}};

    std::mutex _mutex;
    std::deque<Reply> _pending;
    std::optional<grpc::Status> _status;
    bool _isDrainQueued = false;

    QPointer<QObject> _context;  // UI thread
    OnMessage _onMessage;
    OnEnd _onEnd;
};

/// Called inside a catch block: logs the exception that a consumer callback threw, so that it
/// never reaches the event loop.
void logHandlerFailure(const char *what, const std::string &path);

template <typename Req, typename Reply>
void StreamCall<Req, Reply>::_deliver(Reply &&message) {
    if (!_onMessage) return;
    try {
        _onMessage(std::move(message));
    } catch (...) {
        logHandlerFailure("stream message handler", path());
    }
}

template <typename Req, typename Reply>
void StreamCall<Req, Reply>::_deliverEnd(const std::optional<RpcError> &error) {
    try {
        _onEnd(error);
    } catch (...) {
        logHandlerFailure("stream end handler", path());
    }
}

}  // namespace rpc::detail

/// Handle of a server stream in flight. Destroying it cancels the stream.
class RpcStream {
public:
    RpcStream() = default;
    explicit RpcStream(std::shared_ptr<rpc::detail::StreamCallBase> call)
        : _call(std::move(call)) {}
    RpcStream(RpcStream &&other) noexcept = default;
    RpcStream &operator=(RpcStream &&other) noexcept;
    ~RpcStream();

    /// Cancels the call: the server sees it cancelled, and from now on nothing is delivered, no
    /// message and no end. Does nothing on a stream that has ended.
    void cancel();

    /// The stream may still deliver: it has neither ended nor been cancelled.
    bool isActive() const { return _call && _call->isActive(); }

private:
    std::shared_ptr<rpc::detail::StreamCallBase> _call;
};

/// What every service client shares: the channel, the default options, the interceptors and the
/// calls in flight. All calls start on the UI thread and complete there.
class RpcClientCore {
public:
    RpcClientCore(std::shared_ptr<grpc::Channel> channel, RpcCallOptions defaults, RpcInterceptorList interceptors);
    RpcClientCore(const RpcClientCore &) = delete;
    RpcClientCore &operator=(const RpcClientCore &) = delete;
    /// Calls in flight run on and complete as usual; owners that close call cancelAll() first.
    ~RpcClientCore();

    /// Cancels every call in flight: unary callers get CANCELLED, streams deliver nothing more.
    void cancelAll();

    const std::shared_ptr<grpc::Channel> &channel() const { return _channel; }

protected:
    void _prepare(rpc::detail::CallCore &call, const char *service, const char *method, bool isStreaming,
                  RpcCallOptions options) const;

    std::shared_ptr<grpc::Channel> _channel;

private:
    RpcCallOptions _defaults;
    RpcInterceptorList _interceptors;
    std::shared_ptr<rpc::detail::CallRegistry> _registry;
};

/// The client of one generated service (`tolvar::ChatService` and the others). Each call names the
/// generated stub method and the method's name; the name gives the path "/tolvar.<Service>/<Method>"
/// that interceptors and logs see:
///
///     co_await client.unary(&ChatAsync::MarkRead, "MarkRead", std::move(request));
///
/// No call sets a deadline, header or retry of its own: only the options merged here apply.
template <typename Service>
class RpcClient : public RpcClientCore {
public:
    using Async = typename Service::StubInterface::async_interface;
    template <typename Req, typename Reply>
    using UnaryMethod = void (Async::*)(grpc::ClientContext *, const Req *, Reply *, std::function<void(grpc::Status)>);
    template <typename Req, typename Reply>
    using StreamMethod = void (Async::*)(grpc::ClientContext *, const Req *, grpc::ClientReadReactor<Reply> *);

    explicit RpcClient(std::shared_ptr<grpc::Channel> channel, RpcCallOptions defaults = {},
                       RpcInterceptorList interceptors = {})
        : RpcClientCore(std::move(channel), std::move(defaults), std::move(interceptors)) {}

    /// Starts a unary call now. The task resumes on the UI thread with the reply, or throws
    /// RpcError (status other than OK, transport failure, deadline, cancel).
    template <typename Req, typename Reply>
    QCoro::Task<Reply> unary(UnaryMethod<Req, Reply> method, const char *name, std::type_identity_t<Req> request,
                             RpcCallOptions options = {}) {
        rpc::detail::checkMethod(Service::service_full_name(), name, Req::descriptor(), Reply::descriptor(), false);
        auto call = std::make_shared<rpc::detail::UnaryCall<Req, Reply>>(std::move(request));
        _prepare(*call, Service::service_full_name(), name, false, std::move(options));
        (void)method;  // the name gives the path; debug builds check that it names this method
        call->start(_channel);
        return rpc::detail::awaitUnary(std::move(call));
    }

    /// Starts a server stream now: sends `request` as the only message, then delivers each reply
    /// to `onMessage` on the UI thread in order and finally calls `onEnd` once, with no error
    /// when the server ended the call with OK. Nothing is delivered once `context` is destroyed
    /// or the returned handle has cancelled the stream.
    template <typename Req, typename Reply>
    RpcStream serverStream(StreamMethod<Req, Reply> method, const char *name, std::type_identity_t<Req> request,
                           RpcCallOptions options, QObject *context,
                           std::function<void(std::type_identity_t<Reply> &&)> onMessage,
                           std::function<void(const std::optional<RpcError> &)> onEnd) {
        Q_ASSERT(context);
        rpc::detail::checkMethod(Service::service_full_name(), name, Req::descriptor(), Reply::descriptor(), true);
        auto call = std::make_shared<rpc::detail::StreamCall<Req, Reply>>(std::move(request), context,
                                                                          std::move(onMessage), std::move(onEnd));
        _prepare(*call, Service::service_full_name(), name, true, std::move(options));
        (void)method;
        call->start(_channel);
        return RpcStream(std::move(call));
    }
};

/// A call's task with its reply dropped, for the calls whose answer the caller does not read; the
/// call's failure still reaches the awaiter.
template <typename Reply>
QCoro::Task<> asVoid(QCoro::Task<Reply> call) {
    co_await std::move(call);
}

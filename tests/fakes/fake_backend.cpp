/*
 * Runs a gRPC server inside the test process that accepts any method and answers as the test has
 * scripted. Each call gets a CallReactor, which reads one request, records it in the shared State
 * and then sends the handler's reply or, for a method the schema marks as server-streaming, hands
 * the test a FakeStream. The test's threads and gRPC's callbacks meet in State and in
 * FakeStream::Channel, each with its own mutex and condition variable. Handlers are looked up when
 * the request arrives, so they must be set before the client calls.
 */
#include "fake_backend.h"

#include "test_certificate.h"

#include <google/protobuf/descriptor.h>
#include <grpcpp/alarm.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>
#include <grpcpp/support/byte_buffer.h>
#include <grpcpp/support/channel_arguments.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fakes {

namespace {

// A received buffer may be split into several slices, which are joined here; a failed dump gives
// an empty string.
std::string toBytes(const grpc::ByteBuffer &buffer) {
    std::vector<grpc::Slice> slices;
    std::string bytes;
    if (!buffer.Dump(&slices).ok()) return bytes;
    for (const grpc::Slice &slice : slices) bytes.append(reinterpret_cast<const char *>(slice.begin()), slice.size());
    return bytes;
}

// The slice copies the bytes, so the buffer does not depend on the argument staying alive.
grpc::ByteBuffer toBuffer(const std::string &bytes) {
    grpc::Slice slice(bytes);
    return grpc::ByteBuffer(&slice, 1);
}

// "/tolvar.ChatService/Subscribe" is server-streaming in the schema.
bool isServerStreaming(const std::string &path) {
    if (path.size() < 2 || path[0] != '/') return false;
    std::string fullName = path.substr(1);
    const size_t slash = fullName.find('/');
    if (slash == std::string::npos) return false;
    // Turns the path into a descriptor name: "tolvar.ChatService/Subscribe" becomes
    // "tolvar.ChatService.Subscribe".
    fullName[slash] = '.';
    // The generated pool knows only the schemas linked into the program; a method it does not find
    // counts as unary and goes to the handlers.
    const google::protobuf::MethodDescriptor *method =
        google::protobuf::DescriptorPool::generated_pool()->FindMethodByName(fullName);
    return method && method->server_streaming();
}

}  // namespace

// Returns the first match. The comparison is exact, and gRPC delivers metadata keys in lower case.
std::optional<std::string> FakeCall::header(std::string_view key) const {
    for (const auto &[name, value] : metadata) {
        if (name == key) return value;
    }
    return std::nullopt;
}

// Serialises at once, so the message may change or go away afterwards.
FakeReply FakeReply::of(const google::protobuf::Message &reply, std::chrono::milliseconds delay) {
    FakeReply result;
    result.body = reply.SerializeAsString();
    result.delay = delay;
    return result;
}

FakeReply FakeReply::failure(grpc::StatusCode code, std::string message, std::chrono::milliseconds delay) {
    FakeReply result;
    result.status = grpc::Status(code, std::move(message));
    result.delay = delay;
    return result;
}

// Owned jointly by the backend, its service and every reactor, so a late callback still finds it.
struct FakeBackend::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    // The transparent comparison lets handlerOf() look up a string_view without building a string.
    std::map<std::string, Handler, std::less<>> handlers;
    // Used for paths without a handler of their own; while it is empty such calls fail as
    // UNIMPLEMENTED.
    Handler unscripted;
    std::vector<FakeCall> calls;
    std::deque<std::shared_ptr<FakeStream>> openedStreams;

    // Returns a copy, so the handler runs without the lock and may itself call on() or calls()
    // without a deadlock.
    Handler handlerFor(const std::string &path) {
        std::lock_guard lock(mutex);
        const auto it = handlers.find(path);
        return it == handlers.end() ? unscripted : it->second;
    }

    void record(const FakeCall &call) {
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
        }
        // Notifies after the lock is released, so a woken waiter does not run straight into it.
        changed.notify_all();
    }

    void addStream(std::shared_ptr<FakeStream> stream) {
        {
            std::lock_guard lock(mutex);
            openedStreams.push_back(std::move(stream));
        }
        changed.notify_all();
    }
};

// What a stream's reactor and the test's FakeStream share. The reactor pointer is cleared when
// gRPC is done with the call; every reactor operation starts outside the lock, since gRPC may run
// the reaction on the calling thread.
struct FakeStream::Channel {
    FakeCall call;
    mutable std::mutex mutex;
    mutable std::condition_variable closedChanged;
    grpc::ServerGenericBidiReactor *reactor = nullptr;
    // Serialised messages waiting their turn, since gRPC allows only one write in flight per call.
    std::deque<std::string> queue;
    // Must stay untouched until OnWriteDone, because gRPC may read it until then.
    grpc::ByteBuffer writing;  // the message in flight
    bool isWriting = false;
    std::optional<grpc::Status> finishWith;  // end or break requested
    // Set when Finish is claimed; a reactor may be finished only once.
    bool isFinishing = false;
    bool isCancelled = false;
    bool isClosed = false;

    enum class Step { None, Write, Finish };

    // Under the lock: decides what the reactor does next.
    Step nextStep(grpc::Status &status) {
        // Nothing may start while a write is in flight; OnWriteDone calls advance() again and
        // picks up whatever was requested meanwhile.
        if (!reactor || isFinishing || isWriting) return Step::None;
        // Cancellation comes first and abandons messages still in the queue.
        if (isCancelled) {
            isFinishing = true;
            status = grpc::Status::CANCELLED;
            return Step::Finish;
        }
        if (!queue.empty()) {
            writing = toBuffer(queue.front());
            queue.pop_front();
            isWriting = true;
            return Step::Write;
        }
        // Reached only with an empty queue, so pushed messages go out before the end. With push A,
        // push B and end(), A is written at once, B follows when A is done, and the finish comes
        // after B.
        if (finishWith) {
            isFinishing = true;
            status = *finishWith;
            return Step::Finish;
        }
        return Step::None;
    }

    // Claims a step under the lock and starts it outside. The flags set by nextStep() keep two
    // threads from starting the same step.
    void advance() {
        grpc::Status status;
        grpc::ServerGenericBidiReactor *target = nullptr;
        Step step = Step::None;
        {
            std::lock_guard lock(mutex);
            step = nextStep(status);
            target = reactor;
        }
        // The reactor still exists here: gRPC calls OnDone only after Finish, and the step claimed
        // above keeps other threads from finishing it first.
        if (step == Step::Write) target->StartWrite(&writing);
        if (step == Step::Finish) target->Finish(status);
    }
};

namespace {

// One call of any method. Unary calls answer from the test's script; server-streaming calls
// hand a FakeStream to the test.
class CallReactor final : public grpc::ServerGenericBidiReactor {
public:
    CallReactor(std::shared_ptr<FakeBackend::State> state, grpc::GenericCallbackServerContext *context)
        : _state(std::move(state)) {
        _call.path = context->method();
        for (const auto &[key, value] : context->client_metadata())
            _call.metadata.emplace_back(std::string(key.data(), key.size()), std::string(value.data(), value.size()));
        // The maximum time point means that the client set no deadline. Otherwise the timeout is
        // what remains on arrival, a little less than the client asked for.
        if (const auto deadline = context->deadline(); deadline != std::chrono::system_clock::time_point::max())
            _call.timeout =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::system_clock::now());
        _isStream = isServerStreaming(_call.path);
        // The only read of the call; everything else follows from its completion.
        StartRead(&_in);
    }

    void OnReadDone(bool ok) override {
        if (!ok) {
            // The client closed its side without a request.
            if (!_hasRequest) _finishOnce(grpc::Status(grpc::StatusCode::INTERNAL, "no request"));
            return;
        }
        if (_hasRequest.exchange(true)) return;  // one request per call
        _call.request = toBytes(_in);
        // Recorded before any answer, so a client that has its reply can already find the call in
        // calls().
        _state->record(_call);
        if (_isStream) {
            _openStream();
            return;
        }
        _answer();
    }

    void OnWriteDone(bool ok) override {
        if (_stream) {
            {
                std::lock_guard lock(_stream->mutex);
                _stream->isWriting = false;
                // A failed write means the peer is gone, so it is handled like a cancellation and
                // the next step finishes the call.
                if (!ok) _stream->isCancelled = true;
            }
            _stream->advance();
        }
    }

    // What must be done depends on the stage: a stream finishes through its channel, a delayed
    // reply through its alarm, and a call without a request right here. In the remaining case the
    // request has arrived and _answer() finishes the call itself.
    void OnCancel() override {
        if (_stream) {
            {
                std::lock_guard lock(_stream->mutex);
                _stream->isCancelled = true;
            }
            _stream->advance();
            return;
        }
        bool hasAlarm = false;
        {
            std::lock_guard lock(_mutex);
            hasAlarm = _isWaiting;
        }
        if (hasAlarm) {
            _alarm.Cancel();
        } else if (!_hasRequest) {
            _finishOnce(grpc::Status::CANCELLED);
        }
    }

    // The last callback of the call. The test may hold its FakeStream longer than the reactor
    // lives, so the pointer is cleared before the reactor deletes itself; later pushes are then
    // dropped.
    void OnDone() override {
        if (_stream) {
            {
                std::lock_guard lock(_stream->mutex);
                _stream->reactor = nullptr;
                _stream->isClosed = true;
            }
            _stream->closedChanged.notify_all();
        }
        delete this;
    }

private:
    void _openStream() {
        _stream = std::make_shared<FakeStream::Channel>();
        _stream->call = _call;
        _stream->reactor = this;
        // Published last, because a waiting test may push as soon as it sees the stream and needs
        // the reactor pointer in place.
        _state->addStream(std::make_shared<FakeStream>(_stream));
    }

    // The path's own handler comes first, then the one for unscripted calls, then UNIMPLEMENTED.
    // The handler runs on gRPC's thread, and a standard exception becomes an INTERNAL status the
    // client can see.
    void _answer() {
        FakeReply reply;
        const FakeBackend::Handler handler = _state->handlerFor(_call.path);
        if (!handler) {
            reply = FakeReply::failure(grpc::StatusCode::UNIMPLEMENTED, "not scripted: " + _call.path);
        } else {
            try {
                reply = handler(_call);
            } catch (const std::exception &e) {
                reply = FakeReply::failure(grpc::StatusCode::INTERNAL, std::string("handler threw: ") + e.what());
            }
        }
        if (reply.delay.count() <= 0) {
            _send(reply);
            return;
        }
        {
            std::lock_guard lock(_mutex);
            // Kept as a member because the alarm fires after this method has returned.
            _delayed = std::move(reply);
            _isWaiting = true;
        }
        // The callback gets true when the time is reached and false when OnCancel() stopped the
        // alarm; either way it finishes the call.
        _alarm.Set(std::chrono::system_clock::now() + _delayed.delay, [this](bool fired) {
            {
                std::lock_guard lock(_mutex);
                _isWaiting = false;
            }
            if (fired) {
                _send(_delayed);
            } else {
                _finishOnce(grpc::Status::CANCELLED);
            }
        });
    }

    void _send(const FakeReply &reply) {
        if (!reply.status.ok()) {
            _finishOnce(reply.status);
            return;
        }
        {
            std::lock_guard lock(_mutex);
            // Claims the end of the call before touching _out, so a reply that comes after a
            // cancellation is dropped.
            if (std::exchange(_isFinished, true)) return;
            _out = toBuffer(reply.body);
        }
        // Sends message and status together, so no separate Finish may follow; _out is a member
        // because it must outlive this call.
        StartWriteAndFinish(&_out, grpc::WriteOptions(), grpc::Status::OK);
    }

    // Replies and cancellations can compete to end a call; the first one wins and later ones do
    // nothing.
    void _finishOnce(const grpc::Status &status) {
        {
            std::lock_guard lock(_mutex);
            if (std::exchange(_isFinished, true)) return;
        }
        Finish(status);
    }

    std::shared_ptr<FakeBackend::State> _state;
    FakeCall _call;
    bool _isStream = false;
    std::atomic<bool> _hasRequest = false;
    grpc::ByteBuffer _in;
    grpc::ByteBuffer _out;

    std::mutex _mutex;
    bool _isFinished = false;
    bool _isWaiting = false;
    FakeReply _delayed;
    grpc::Alarm _alarm;

    std::shared_ptr<FakeStream::Channel> _stream;
};

}  // namespace

class FakeBackend::Service final : public grpc::CallbackGenericService {
public:
    explicit Service(std::shared_ptr<State> state)
        : _state(std::move(state)) {}

    // The reactor is not owned here; it deletes itself in OnDone().
    grpc::ServerGenericBidiReactor *CreateReactor(grpc::GenericCallbackServerContext *context) override {
        return new CallReactor(_state, context);
    }

private:
    std::shared_ptr<State> _state;
};

const FakeCall &FakeStream::call() const { return _channel->call; }

void FakeStream::push(const google::protobuf::Message &message) {
    {
        std::lock_guard lock(_channel->mutex);
        // Messages pushed after end() or breakOff(), or once the call is over, are dropped
        // silently.
        if (_channel->isFinishing || _channel->finishWith || !_channel->reactor) return;
        _channel->queue.push_back(message.SerializeAsString());
    }
    _channel->advance();
}

void FakeStream::end() { breakOff(grpc::Status::OK); }

void FakeStream::breakOff(grpc::Status status) {
    {
        std::lock_guard lock(_channel->mutex);
        // The first request decides the status: end() followed by breakOff() still finishes with
        // OK.
        if (_channel->finishWith) return;
        _channel->finishWith = std::move(status);
    }
    _channel->advance();
}

// Also true after a failed write, not only after the client's own cancellation.
bool FakeStream::isCancelled() const {
    std::lock_guard lock(_channel->mutex);
    return _channel->isCancelled;
}

bool FakeStream::isClosed() const {
    std::lock_guard lock(_channel->mutex);
    return _channel->isClosed;
}

// Returns at once if the call is already over, and false if the timeout passes before gRPC has
// released it.
bool FakeStream::waitUntilClosed(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_channel->mutex);
    return _channel->closedChanged.wait_for(lock, timeout, [this] { return _channel->isClosed; });
}

FakeBackend::FakeBackend(Transport transport)
    : _transport(transport),
      _state(std::make_shared<State>()),
      _service(std::make_unique<Service>(_state)) {
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (transport == Transport::Tls) {
        const TestCertificate &certificate = sharedTestCertificate();
        grpc::SslServerCredentialsOptions options;
        options.pem_key_cert_pairs.push_back({certificate.privateKeyPem, certificate.certificatePem});
        credentials = grpc::SslServerCredentials(options);
    } else {
        credentials = grpc::InsecureServerCredentials();
    }
    grpc::ServerBuilder builder;
    // Port 0 lets the system pick a free port, so several backends can run side by side; _port is
    // filled in when the server starts.
    builder.AddListeningPort("127.0.0.1:0", credentials, &_port);
    builder.RegisterCallbackGenericService(_service.get());
    _server = builder.BuildAndStart();
    if (!_server || _port == 0) throw std::runtime_error("fake backend: could not listen on 127.0.0.1");
}

// Stops the server while the service is still alive, since gRPC holds only a raw pointer to it.
FakeBackend::~FakeBackend() { shutdown(); }

FakeBackend::Transport FakeBackend::transport() const { return _transport; }

int FakeBackend::port() const { return _port; }

std::string FakeBackend::address() const { return "127.0.0.1:" + std::to_string(_port); }

std::shared_ptr<grpc::Channel> FakeBackend::channel() const {
    grpc::ChannelArguments arguments;
    // A connection of its own, so that one test's broken connection never leaks into another's.
    arguments.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    if (_transport == Transport::Plaintext)
        return grpc::CreateCustomChannel(address(), grpc::InsecureChannelCredentials(), arguments);
    grpc::SslCredentialsOptions options;
    // The server's own certificate is the only root given, so the client accepts this backend
    // without any system certificates.
    options.pem_root_certs = sharedTestCertificate().certificatePem;
    return grpc::CreateCustomChannel(address(), grpc::SslCredentials(options), arguments);
}

// Can be called again without effect. Calls still open after 200 ms are cancelled, which finishes
// streams the test never ended, and Wait() returns once the calls are done.
void FakeBackend::shutdown() {
    if (!_server) return;
    _server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
    _server->Wait();
    _server.reset();
}

// Replaces any earlier handler for the path; a call that has already looked up its handler keeps
// the old one.
void FakeBackend::on(std::string path, Handler handler) {
    std::lock_guard lock(_state->mutex);
    _state->handlers[std::move(path)] = std::move(handler);
}

// Returns a copy, empty when the path has no handler; the one for unscripted calls is not
// considered.
FakeBackend::Handler FakeBackend::handlerOf(std::string_view path) const {
    std::lock_guard lock(_state->mutex);
    const auto it = _state->handlers.find(path);
    return it == _state->handlers.end() ? Handler() : it->second;
}

void FakeBackend::onUnscripted(Handler handler) {
    std::lock_guard lock(_state->mutex);
    _state->unscripted = std::move(handler);
}

// The answer is built once here and repeated for each call until the path gets another handler.
void FakeBackend::reply(std::string path, const google::protobuf::Message &reply, std::chrono::milliseconds delay) {
    on(std::move(path), [answer = FakeReply::of(reply, delay)](const FakeCall &) { return answer; });
}

void FakeBackend::fail(std::string path, grpc::StatusCode code, std::string message, std::chrono::milliseconds delay) {
    on(std::move(path),
       [answer = FakeReply::failure(code, std::move(message), delay)](const FakeCall &) { return answer; });
}

// Hands over the oldest stream not yet taken, or null without waiting when there is none.
std::shared_ptr<FakeStream> FakeBackend::takeStream() {
    std::lock_guard lock(_state->mutex);
    if (_state->openedStreams.empty()) return nullptr;
    std::shared_ptr<FakeStream> stream = std::move(_state->openedStreams.front());
    _state->openedStreams.pop_front();
    return stream;
}

std::shared_ptr<FakeStream> FakeBackend::nextStream(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_state->mutex);
    // The same condition is signalled for recorded calls, so the wait checks the queue again at
    // each wake-up.
    if (!_state->changed.wait_for(lock, timeout, [this] { return !_state->openedStreams.empty(); })) return nullptr;
    std::shared_ptr<FakeStream> stream = std::move(_state->openedStreams.front());
    _state->openedStreams.pop_front();
    return stream;
}

// A copy, so the caller can go through it while further calls arrive.
std::vector<FakeCall> FakeBackend::calls() const {
    std::lock_guard lock(_state->mutex);
    return _state->calls;
}

std::vector<FakeCall> FakeBackend::calls(std::string_view path) const {
    std::lock_guard lock(_state->mutex);
    std::vector<FakeCall> matching;
    for (const FakeCall &call : _state->calls) {
        if (call.path == path) matching.push_back(call);
    }
    return matching;
}

// Counts calls to all methods, streams included, since the last clearCalls(); returns false if
// fewer than `count` arrived in time.
bool FakeBackend::waitForCalls(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(_state->mutex);
    return _state->changed.wait_for(lock, timeout, [&] { return _state->calls.size() >= count; });
}

// Leaves the handlers and any streams not yet taken in place.
void FakeBackend::clearCalls() {
    std::lock_guard lock(_state->mutex);
    _state->calls.clear();
}

}  // namespace fakes

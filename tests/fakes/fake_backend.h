#pragma once
// The fake backend: an in-process gRPC server on 127.0.0.1 (a free port) that answers any method of
// the six services by its path as the test scripts it, opens a test-driven stream for every
// server-streaming method, and records every call with its metadata. A fixture, not a service:
// it has no state or behaviour of its own beyond what the test scripts.

#include <google/protobuf/message.h>
#include <grpcpp/channel.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakes {

/// One call as the server received it.
struct FakeCall {
    std::string path;                                           // "/tolvar.ChatService/MarkRead"
    std::vector<std::pair<std::string, std::string>> metadata;  // client metadata as received
    std::string request;                                        // the request's bytes
    std::optional<std::chrono::milliseconds> timeout;           // what was left of the client's deadline

    /// The first value of metadata `key` (lower case), or none.
    std::optional<std::string> header(std::string_view key) const;

    template <typename Message>
    Message requestAs() const {
        Message message;
        message.ParseFromString(request);
        return message;
    }
};

/// The answer to one unary call: a reply or a status, after an optional delay.
struct FakeReply {
    grpc::Status status;  // OK unless a failure
    std::string body;     // the reply's bytes when the status is OK
    std::chrono::milliseconds delay{0};

    static FakeReply of(const google::protobuf::Message &reply, std::chrono::milliseconds delay = {});
    static FakeReply failure(grpc::StatusCode code, std::string message, std::chrono::milliseconds delay = {});
};

/// One open server stream, driven by the test from any thread. Messages go out in push order.
class FakeStream {
public:
    struct Channel;
    explicit FakeStream(std::shared_ptr<Channel> channel)
        : _channel(std::move(channel)) {}

    const FakeCall &call() const;

    /// Queues `message` for the client; dropped once the stream is closed.
    void push(const google::protobuf::Message &message);

    /// Ends the call with OK once every pushed message has been written.
    void end();

    /// Breaks the call with `status` once every pushed message has been written.
    void breakOff(grpc::Status status = grpc::Status(grpc::StatusCode::UNAVAILABLE, "stream broken"));

    /// The client cancelled the call (or went away).
    bool isCancelled() const;

    /// The call is over on the server's side.
    bool isClosed() const;

    /// Waits until the call is over; returns whether it is.
    bool waitUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    std::shared_ptr<Channel> _channel;
};

class FakeBackend {
public:
    enum class Transport { Tls, Plaintext };
    using Handler = std::function<FakeReply(const FakeCall &)>;

    /// Starts serving at once. TLS uses the process's test certificate (test_certificate.h).
    explicit FakeBackend(Transport transport = Transport::Tls);
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    Transport transport() const;
    int port() const;
    std::string address() const;  // "127.0.0.1:<port>"

    /// A new channel to this server with its own connection: TLS trusting the test certificate,
    /// or plaintext, as the server speaks.
    std::shared_ptr<grpc::Channel> channel() const;

    /// Stops serving: calls in flight end cancelled, new calls fail as UNAVAILABLE.
    void shutdown();

    /// Scripts the unary method `path`; `handler` runs on a gRPC thread for every call and must be
    /// thread-safe. Replaces an earlier script. Unscripted methods answer UNIMPLEMENTED.
    void on(std::string path, Handler handler);
    /// Scripts every unary method that has no script of its own (instead of UNIMPLEMENTED).
    void onUnscripted(Handler handler);
    /// The script of `path`, or an empty handler when it has none (a wrapper may call it).
    Handler handlerOf(std::string_view path) const;
    /// Answers every call of `path` with `reply`.
    void reply(std::string path, const google::protobuf::Message &reply, std::chrono::milliseconds delay = {});
    /// Fails every call of `path` with `code` and `message`.
    void fail(std::string path, grpc::StatusCode code, std::string message, std::chrono::milliseconds delay = {});

    /// Streams opened by clients and not yet taken, oldest first.
    std::shared_ptr<FakeStream> takeStream();
    /// Waits for the next stream that a client opens and takes it; null on timeout.
    std::shared_ptr<FakeStream> nextStream(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    /// Every call received so far, in arrival order (unary and stream calls alike).
    std::vector<FakeCall> calls() const;
    std::vector<FakeCall> calls(std::string_view path) const;
    /// Waits until at least `count` calls have arrived; returns whether they have.
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clearCalls();

    struct State;

private:
    class Service;

    Transport _transport;
    int _port = 0;
    std::shared_ptr<State> _state;
    std::unique_ptr<Service> _service;
    std::unique_ptr<grpc::Server> _server;
};

}  // namespace fakes

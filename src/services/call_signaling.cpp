/*
 * Turns each operation of the call engine into one unary gRPC request. A method copies its
 * arguments into a protobuf message and hands it to the client that `_client()` builds at the
 * first request and reuses after that. The bearer token is supplied through that client's
 * interceptor, while the client id is written into the message itself, by `start` or by `_ref`.
 * Replies come back as the service's own message, as a bare success through `asVoid`, or as a list
 * through `callsOf`.
 */
#include "services/call_signaling.h"

#include "services/auth_interceptor.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "services/rpc_clients.h"

#include "calls.grpc.pb.h"

namespace call_signaling {

using CallAsync = tolvar::CallService::StubInterface::async_interface;

/// The options of every request, made once for the process.
const RpcCallOptions &opts() {
    // A function-local static is built at the first request, once even when two threads arrive
    // together; afterwards all requests share it by const reference.
    static const RpcCallOptions options = [] {
        RpcCallOptions o;
        o.setTimeout(std::chrono::milliseconds(GrpcCallSignaling::kTimeoutMs));
        return o;
    }();
    return options;
}

// Gives UTF-8, the encoding protobuf requires of its string fields.
std::string str(const QString &text) { return text.toStdString(); }

// Takes the task by value, so the coroutine's frame owns it while waiting. A failure of the
// request leaves through the co_await unchanged; a reply without calls gives an empty list.
QCoro::Task<QList<tolvar::CallInfo>> callsOf(QCoro::Task<tolvar::ActiveCallsResponse> call) {
    const tolvar::ActiveCallsResponse reply = co_await std::move(call);
    co_return QList<tolvar::CallInfo>(reply.calls().begin(), reply.calls().end());
}

}  // namespace call_signaling

// The header only declares this type, so the destructor, which deletes it through `_rpc`, has to
// be defined below this point.
struct GrpcCallSignaling::Client {
    CallServiceClient rpc;
};

// Each of the three functions may be empty; every use below tests for that before calling it.
GrpcCallSignaling::GrpcCallSignaling(ChannelFn channel, TokenFn token, ClientIdFn clientId)
    : _channel(std::move(channel)),
      _token(std::move(token)),
      _clientId(std::move(clientId)) {}

GrpcCallSignaling::~GrpcCallSignaling() {
    // `_rpc` is null when no request was ever made. The cancelling happens here because the
    // members still exist while the destructor's body runs.
    if (_rpc) _rpc->rpc.cancelAll();
}

GrpcCallSignaling::Client &GrpcCallSignaling::_client() {
    // The client is kept for this object's life, so `_channel` is not asked again once it is
    // built. No lock guards this test: requests must be started from one thread at a time.
    if (!_rpc) {
        std::shared_ptr<grpc::Channel> channel = _channel ? _channel() : nullptr;
        // Covers both an empty `_channel` and one that returns null.
        if (!channel) channel = grpcChannel();
        // The interceptor gets its own copy of the function, so that its lambda does not capture
        // `this`.
        TokenFn token = _token;
        RpcInterceptorList interceptors{std::make_shared<AuthInterceptor>(
            [token] { return token ? token() : std::nullopt; }, [] { return QString(); })};
        // The client itself gets default options; the time limit comes with each request, from
        // `opts()`.
        _rpc.reset(new Client{CallServiceClient(std::move(channel), RpcCallOptions(), std::move(interceptors))});
    }
    return *_rpc;
}

// Builds the message shared by join, accept, decline and hangup. The client id is asked for at
// each call, so a changed id shows in the next request.
tolvar::CallRef GrpcCallSignaling::_ref(const QString &callId) const {
    tolvar::CallRef ref;
    ref.set_call_id(call_signaling::str(callId));
    ref.set_client_id(call_signaling::str(_clientId ? _clientId() : QString()));
    return ref;
}

QCoro::Task<tolvar::CallJoin> GrpcCallSignaling::start(QString chatId, bool video) {
    // There is no call id yet, so `_ref` does not fit and the client id is set by hand.
    tolvar::StartCallRequest request;
    request.set_chat_id(call_signaling::str(chatId));
    request.set_video(video);
    request.set_client_id(call_signaling::str(_clientId ? _clientId() : QString()));
    return _client().rpc.unary(&call_signaling::CallAsync::StartCall, "StartCall", std::move(request),
                               call_signaling::opts());
}

QCoro::Task<tolvar::CallJoin> GrpcCallSignaling::join(QString callId) {
    return _client().rpc.unary(&call_signaling::CallAsync::JoinCall, "JoinCall", _ref(callId), call_signaling::opts());
}

QCoro::Task<tolvar::CallJoin> GrpcCallSignaling::accept(QString callId) {
    return _client().rpc.unary(&call_signaling::CallAsync::AcceptCall, "AcceptCall", _ref(callId),
                               call_signaling::opts());
}

QCoro::Task<> GrpcCallSignaling::decline(QString callId) {
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::DeclineCall, "DeclineCall", _ref(callId),
                                      call_signaling::opts()));
}

QCoro::Task<> GrpcCallSignaling::hangup(QString callId) {
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::HangupCall, "HangupCall", _ref(callId),
                                      call_signaling::opts()));
}

QCoro::Task<> GrpcCallSignaling::invite(QString callId, QStringList userIds) {
    tolvar::InviteToCallRequest request;
    request.set_call_id(call_signaling::str(callId));
    // Ids are added in list order, duplicates included. std::as_const keeps the loop from
    // detaching the implicitly shared list, which would copy it.
    for (const QString &id : std::as_const(userIds)) request.add_user_ids(call_signaling::str(id));
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::InviteToCall, "InviteToCall", std::move(request),
                                      call_signaling::opts()));
}

QCoro::Task<> GrpcCallSignaling::mute(QString callId, QString userId) {
    // The same message type serves `kick`; the stub method and its name alone tell the two
    // requests apart.
    tolvar::ModerateRequest request;
    request.set_user_id(call_signaling::str(userId));
    request.set_call_id(call_signaling::str(callId));
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::MuteParticipant, "MuteParticipant",
                                      std::move(request), call_signaling::opts()));
}

QCoro::Task<> GrpcCallSignaling::kick(QString callId, QString userId) {
    tolvar::ModerateRequest request;
    request.set_user_id(call_signaling::str(userId));
    request.set_call_id(call_signaling::str(callId));
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::KickParticipant, "KickParticipant",
                                      std::move(request), call_signaling::opts()));
}

QCoro::Task<QList<tolvar::CallInfo>> GrpcCallSignaling::active() {
    return call_signaling::callsOf(_client().rpc.unary(&call_signaling::CallAsync::ActiveCalls, "ActiveCalls",
                                                       tolvar::ActiveCallsRequest(), call_signaling::opts()));
}

QCoro::Task<> GrpcCallSignaling::registerVoipToken(QString token, QString platform) {
    (void)platform;  // the service stores every token as an "ios" device
    // Neither a client id nor a user id is written into this message.
    tolvar::VoipTokenRequest request;
    request.set_token(call_signaling::str(token));
    request.set_device("ios");
    return asVoid(_client().rpc.unary(&call_signaling::CallAsync::RegisterVoipToken, "RegisterVoipToken",
                                      std::move(request), call_signaling::opts()));
}

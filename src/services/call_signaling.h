#pragma once
// The requests of the call service that the call engine makes: ten unary calls, each with the
// window's connection id and a 15 s limit. `CallSignaling` is the engine's seam (tests script it);
// `GrpcCallSignaling` sends them. This header needs no gRPC, so the state can hold one.

#include "calls.pb.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace grpc {
class Channel;
}

class CallSignaling {
public:
    virtual ~CallSignaling() = default;

    // Every operation fails with the call's own RpcError (or a transport failure), unchanged.
    virtual QCoro::Task<tolvar::CallJoin> start(QString chatId, bool video) = 0;
    virtual QCoro::Task<tolvar::CallJoin> join(QString callId) = 0;
    virtual QCoro::Task<tolvar::CallJoin> accept(QString callId) = 0;
    virtual QCoro::Task<> decline(QString callId) = 0;
    virtual QCoro::Task<> hangup(QString callId) = 0;
    virtual QCoro::Task<> invite(QString callId, QStringList userIds) = 0;
    virtual QCoro::Task<> mute(QString callId, QString userId) = 0;
    virtual QCoro::Task<> kick(QString callId, QString userId) = 0;
    virtual QCoro::Task<QList<tolvar::CallInfo>> active() = 0;
    /// The service knows one kind of push device: "ios" is sent whatever `platform` says.
    virtual QCoro::Task<> registerVoipToken(QString token, QString platform) = 0;
};

class GrpcCallSignaling final : public CallSignaling {
public:
    using TokenFn = std::function<std::optional<QString>()>;
    using ClientIdFn = std::function<QString()>;
    using ChannelFn = std::function<std::shared_ptr<grpc::Channel>()>;

    /// Sends on the channel `channel` gives at the first request (the process's grpcChannel()
    /// when it gives none), with the bearer token `token` gives and the client id `clientId`
    /// gives, both read anew for every request.
    GrpcCallSignaling(ChannelFn channel, TokenFn token, ClientIdFn clientId);
    ~GrpcCallSignaling() override;

    QCoro::Task<tolvar::CallJoin> start(QString chatId, bool video) override;
    QCoro::Task<tolvar::CallJoin> join(QString callId) override;
    QCoro::Task<tolvar::CallJoin> accept(QString callId) override;
    QCoro::Task<> decline(QString callId) override;
    QCoro::Task<> hangup(QString callId) override;
    QCoro::Task<> invite(QString callId, QStringList userIds) override;
    QCoro::Task<> mute(QString callId, QString userId) override;
    QCoro::Task<> kick(QString callId, QString userId) override;
    QCoro::Task<QList<tolvar::CallInfo>> active() override;
    QCoro::Task<> registerVoipToken(QString token, QString platform) override;

    /// The limit every request runs under.
    static constexpr int kTimeoutMs = 15000;

private:
    struct Client;
    Client &_client();
    tolvar::CallRef _ref(const QString &callId) const;

    ChannelFn _channel;
    TokenFn _token;
    ClientIdFn _clientId;
    std::unique_ptr<Client> _rpc;
};

#include "services/tolvar_service_impl.h"

#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "util/log.h"

#include "chat.grpc.pb.h"
#include "guilds.grpc.pb.h"
#include "stories.grpc.pb.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

qint64 systemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

double systemRandom() { return QRandomGenerator::global()->generateDouble(); }

}  // namespace

TolvarServiceImpl::TolvarServiceImpl(bool ownsDeviceKeys, TokenProvider tokenProvider,
                                     TolvarServiceCallbacks callbacks, TolvarServiceEnv env, QObject *parent)
    : QObject(parent), ownsDeviceKeys(ownsDeviceKeys), tokenProvider(std::move(tokenProvider)),
      _callbacks(std::move(callbacks)), _env(std::move(env)), _connectionId(_genClientId()) {
    if (!_env.channel) _env.channel = grpcChannel();
    if (!_env.nowMs) _env.nowMs = systemNowMs;
    if (!_env.random) _env.random = systemRandom;
    if (!_env.retryWait) _env.retryWait = realRetryWait;
    // Each client gets its own interceptor over the one token provider.
    auto interceptors = [this] {
        return RpcInterceptorList{std::make_shared<AuthInterceptor>(this->tokenProvider, _env.installId, _env.ban)};
    };
    _chat = std::make_unique<ChatServiceClient>(_env.channel, RpcCallOptions(), interceptors());
    _guilds = std::make_unique<GuildServiceClient>(_env.channel, RpcCallOptions(), interceptors());
    _stories = std::make_unique<StoriesServiceClient>(_env.channel, RpcCallOptions(), interceptors());
}

TolvarServiceImpl::~TolvarServiceImpl() {
    _cancelSubscription();
    delete std::exchange(_retryTimer, nullptr);
    _chat->cancelAll();
    _guilds->cancelAll();
    _stories->cancelAll();
}

QString TolvarServiceImpl::_genClientId() {
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Not a secret: it only tells this connection's own echoes apart.
    const quint32 random = QRandomGenerator::global()->bounded(2147483647u);
    return QString::number(micros, 16) + QLatin1Char('-') + QString::number(random, 16);
}

std::chrono::milliseconds TolvarServiceImpl::reconnectDelay(int attempt, double r) {
    const double baseSeconds = std::min(std::pow(2.0, std::min(attempt, 5)), 30.0);
    return std::chrono::milliseconds(std::llround(baseSeconds * 1000.0 * (0.5 + 0.5 * r)));
}

QCoro::Task<> TolvarServiceImpl::setMyUserId(QString userId) {
    if (_myUserId.value_or(QString()) == userId) co_return;
    const qint64 generation = ++_generation;
    _myUserId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    _resetStoryState();
    // The end-to-end state of the account (cache, vault, recovery) joins here with encryption.
    if (_generation == generation && !userId.isEmpty()) co_await _ensureDeviceOwner();
}

QCoro::Task<> TolvarServiceImpl::_ensureDeviceOwner() {
    // Without the key store the facade never takes the lease, like a sub-window.
    co_return;
}

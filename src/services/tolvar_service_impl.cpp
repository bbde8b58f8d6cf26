/*
 * Builds the chat, guild, story and gift clients on one channel, binds them to one account at a
 * time and tears them down. The constructor fills unset surroundings with real defaults before
 * anything uses them. An account switch raises the generation, which work started earlier compares
 * to notice that its account is gone, then replaces the message cache and resets the encryption
 * state. The old device-key lease is closed before a new one is requested.
 */
#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_message_cache.h"
#include "crypto/e2ee_service.h"
#include "crypto/ratchet_lease.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"
#include "services/e2ee_directory_http.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "util/log.h"

#include "chat.grpc.pb.h"
#include "gifts.grpc.pb.h"
#include "guilds.grpc.pb.h"
#include "stories.grpc.pb.h"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace {

qint64 systemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

double systemRandom() { return QRandomGenerator::global()->generateDouble(); }

// Closes a lease the facade no longer holds; its running operations end first.
QCoro::Task<> releaseLease(std::shared_ptr<OwnedKeyStore> lease) {
    // The destructor starts this task without awaiting it, so an error must end here: no caller
    // would receive it.
    try {
        co_await lease->close();
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] closing the device-key lease failed:" << e.what();
    }
}

}  // namespace

TolvarServiceImpl::TolvarServiceImpl(bool ownsDeviceKeys, TokenProvider tokenProvider, TolvarServiceCallbacks callbacks,
                                     TolvarServiceEnv env, QObject *parent)
    : QObject(parent),
      ownsDeviceKeys(ownsDeviceKeys),
      tokenProvider(std::move(tokenProvider)),
      _callbacks(std::move(callbacks)),
      _env(std::move(env)),
      _connectionId(_genClientId()) {
    if (!_env.channel) _env.channel = grpcChannel();
    if (!_env.nowMs) _env.nowMs = systemNowMs;
    if (!_env.random) _env.random = systemRandom;
    if (!_env.retryWait) _env.retryWait = realRetryWait;
    if (!_env.secureStore) _env.secureStore = &platform::SecureStore::instance();
    if (!_env.preferences) _env.preferences = &platform::PreferencesStore::instance();
    // A cache exists even before an account is bound, because the destructor and setMyUserId close
    // it without a null check.
    _messageCache = E2eeMessageCache::create(QString(), *_env.secureStore, *_env.preferences);
    // Each client gets its own interceptor over the one token provider.
    auto interceptors = [this] {
        // The member is named through this-> because the constructor parameter of the same name
        // has already been moved from.
        return RpcInterceptorList{std::make_shared<AuthInterceptor>(this->tokenProvider, _env.installId, _env.ban)};
    };
    _chat = std::make_unique<ChatServiceClient>(_env.channel, RpcCallOptions(), interceptors());
    _guilds = std::make_unique<GuildServiceClient>(_env.channel, RpcCallOptions(), interceptors());
    _stories = std::make_unique<StoriesServiceClient>(_env.channel, RpcCallOptions(), interceptors());
    RpcCallOptions giftOptions;
    giftOptions.setTimeout(_env.giftCallLimit);
    _gifts = std::make_unique<GiftsServiceClient>(_env.channel, giftOptions, interceptors());
}

TolvarServiceImpl::~TolvarServiceImpl() {
    _cancelSubscription();
    // Deleted here rather than left to the QObject parent, which would delete it only after this
    // class's members are gone.
    delete std::exchange(_retryTimer, nullptr);
    _chat->cancelAll();
    _guilds->cancelAll();
    _stories->cancelAll();
    _gifts->cancelAll();
    _messageCache->close();
    // The lease ends once its running operations have; nothing of it calls back into the facade.
    if (_ownedKeys) releaseLease(std::exchange(_ownedKeys, nullptr));
}

QString TolvarServiceImpl::_genClientId() {
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    // Not a secret: it only tells this connection's own echoes apart.
    const quint32 random = QRandomGenerator::global()->bounded(2147483647u);
    return QString::number(micros, 16) + QLatin1Char('-') + QString::number(random, 16);
}

std::chrono::milliseconds TolvarServiceImpl::reconnectDelay(int attempt, double r) {
    // Attempt 0 gives 1 s and attempt 3 gives 8 s; from attempt 5 on, 32 s is cut to 30 s.
    const double baseSeconds = std::min(std::pow(2.0, std::min(attempt, 5)), 30.0);
    // The random factor spreads clients out: attempt 3 with r = 0.5 waits 8000 * 0.75 = 6000 ms,
    // and r = 0 halves the base.
    return std::chrono::milliseconds(std::llround(baseSeconds * 1000.0 * (0.5 + 0.5 * r)));
}

QCoro::Task<> TolvarServiceImpl::setMyUserId(QString userId) {
    // Unbound and an empty id count as equal, so a repeated sign-out changes nothing.
    if (_myUserId.value_or(QString()) == userId) co_return;
    QPointer<TolvarServiceImpl> self(this);
    std::shared_ptr<OwnedKeyStore> previousLease = std::exchange(_ownedKeys, nullptr);
    // Raised before the first suspension, so older work that resumes later sees a different
    // generation.
    const qint64 generation = ++_generation;
    _myUserId = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    _resetStoryState();
    // Everything end-to-end belongs to one account: the cache, the service, the bookkeeping.
    _messageCache->close();
    _messageCache = E2eeMessageCache::create(userId, *_env.secureStore, *_env.preferences);
    _resetVaultState();
    _restoreFuture.reset();
    _devicePublished = false;
    _repaintPending = false;
    _undecryptable.clear();
    _e2eeService.reset();
    if (previousLease) {
        co_await releaseLease(std::move(previousLease));
        // The facade may have been destroyed during the wait; no member may be touched before this
        // check.
        if (!self) co_return;
    }
    // Another switch may have run while the old lease closed; then the generations differ and only
    // the later call asks for a lease.
    if (_generation == generation && !userId.isEmpty()) co_await _ensureDeviceOwner();
}

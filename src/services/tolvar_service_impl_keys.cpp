// Key publication of the bound account, the history exchange with the key vault while it is
// unlocked (debounced pushes, one at a time, and rate-limited refetches) and device pairing.

#include "services/facade_wire_helpers.h"
#include "services/tolvar_service_impl.h"

#include "crypto/e2ee_core.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/e2ee_service.h"
#include "crypto/key_manager.h"
#include "crypto/ratchet_lease.h"
#include "crypto/vault_pairing.h"
#include "crypto/vault_recovery.h"
#include "services/e2ee_directory_http.h"
#include "services/grpc_channel.h"
#include "services/rpc_bridge.h"
#include "services/rpc_error.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>

namespace {

// The registration's trusted roots: the given ones, else the system's; a development build adds
// the local backend's own certificate (scripts/run).
QList<QSslCertificate> directoryRoots(const QList<QSslCertificate> &given) {
    // Given roots win outright: when the list is not empty, neither the system's certificates nor
    // a development one is added to it.
    if (!given.isEmpty()) return given;
#ifndef NDEBUG
    const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
    if (!caPath.isEmpty()) {
        // A path that yields no certificate falls through to the empty list below, the same result
        // as no path at all. Certificates that do load are added to the system's, so public hosts
        // still verify.
        const QList<QSslCertificate> development = QSslCertificate::fromPath(caPath);
        if (!development.isEmpty()) return QSslConfiguration::systemCaCertificates() + development;
    }
#endif
    return {};
}

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
using e2ee::StateError;
using namespace std::chrono_literals;

constexpr auto kPushDelay = 4s;
// With these two values a refetch accepted at 0 s runs at 0.8 s, a request at 5 s is dropped, and
// the next one can be accepted from 12 s on.
constexpr auto kRefetchDelay = 800ms;
constexpr qint64 kRefetchSpacingMs = 12'000;

using facade_wire::wireBytes;
// A missing or non-string field gives empty bytes rather than an error, because toString() returns
// an empty string for it.
std::string decoded(const QJsonValue &value) { return wireBytes(QByteArray::fromBase64(value.toString().toLatin1())); }

}  // namespace

// Built on first use and kept in the member. Throws StateError in a window without its own keys,
// so callers need that case covered before they rely on the reference.
E2eeService &TolvarServiceImpl::e2ee() {
    if (!_ownedKeys) throw StateError("This window does not own device keys");
    if (!_e2eeService) {
        // The user id bound now: a later account switch replaces the service.
        const QString boundUser = _myUserId.value_or(QString());
        _e2eeService = std::make_shared<E2eeService>(E2eeKeyManager(_ownedKeys), [boundUser] { return boundUser; });
    }
    return *_e2eeService;
}

QCoro::Task<> TolvarServiceImpl::publishE2eeKeys() {
    QPointer<TolvarServiceImpl> self(this);
    if (!_myUserId) co_return;
    // A caller that arrives during a running publication waits for that one and returns. It is not
    // told whether the publication succeeded.
    if (_publication && !_publication->isSettled()) {
        co_await awaitSettled(_publication);
        co_return;
    }
    // Stays false until the run reaches the end of _publishRestoredDevice, so a failed publication
    // leaves the device marked as unpublished.
    _devicePublished = false;
    const auto run = std::make_shared<SettledSignal>();
    _publication = run;
    _restoreFuture = run;
    // Settles the signal from the destructor, so waiters are released on every way out of the
    // coroutine, exceptions included. It holds its own shared pointer and therefore does not need
    // the service to be alive.
    struct Settle {
        std::shared_ptr<SettledSignal> run;
        ~Settle() { run->settle(); }
    } settle{run};
    std::function<QCoro::Task<bool>(qint64)> action = [self](qint64 generation) {
        return self->_runPublishE2eeKeys(generation);
    };
    try {
        co_await _queueVault<bool>(std::move(action));
    } catch (const StateError &) {
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] key publication failed:" << e.what();
    }
    // Cleared only while the member still holds this run, so a signal put there in the meantime is
    // not dropped.
    if (self && _publication == run) _publication.reset();
}

// Runs as a queued vault action: device owner first, then binding the keys to the user, then the
// vault inspection, and the upload only if the stage is ready after that. The generation is
// checked again after the waits because the account can change during them. True means the steps
// ran to the end, not that keys were uploaded: a stage other than ready also gives true.
QCoro::Task<bool> TolvarServiceImpl::_runPublishE2eeKeys(qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    bool failed = false;
    try {
        co_await _ensureDeviceOwner();
        if (!self || !_ownsAt(generation)) co_return false;
        E2eeKeyManager keys(_ownedKeys);
        const QString userId = _myUserId.value_or(QString());
        co_await keys.bindOwner(userId);
        if (!self || !_ownsAt(generation)) co_return false;
        co_await _inspectVault(generation);
        if (!self) co_return false;
        if (_ownsAt(generation) && _recoveryStage == RecoveryStage::ready) co_await _publishRestoredDevice(generation);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcRpc).noquote() << "[TolvarService] publishing the device keys failed:" << e.what();
        failed = true;
    }
    // A failure moves the stage to unavailable only for the account the run began with. A stage
    // that is already unavailable with the history locked is left as it is, so it is not set a
    // second time.
    if (failed && self && _ownsAt(generation) && !(_recoveryStage == RecoveryStage::unavailable && _historyLocked)) {
        _setRecoveryStage(RecoveryStage::unavailable);
    }
    co_return false;
}

// Turns the JSON bundle, whose keys and signature are base64 text, into raw bytes for the wire. A
// missing id becomes 0 and a missing key becomes empty bytes; nothing is validated here.
tolvar::E2eeKeyBundle TolvarServiceImpl::_bundleToPb(const QJsonObject &bundle) {
    tolvar::E2eeKeyBundle pb;
    pb.set_identity_sign_pub(decoded(bundle.value(QLatin1String("identitySignPub"))));
    pb.set_identity_dh_pub(decoded(bundle.value(QLatin1String("identityDhPub"))));
    pb.set_signed_pre_key_id(bundle.value(QLatin1String("signedPreKeyId")).toInt());
    pb.set_signed_pre_key_pub(decoded(bundle.value(QLatin1String("signedPreKeyPub"))));
    pb.set_signed_pre_key_sig(decoded(bundle.value(QLatin1String("signedPreKeySig"))));
    for (const QJsonValue &value : bundle.value(QLatin1String("oneTimePreKeys")).toArray()) {
        tolvar::E2eeOneTimePreKey *key = pb.add_one_time_pre_keys();
        key->set_id(value.toObject().value(QLatin1String("id")).toInt());
        key->set_pub(decoded(value.toObject().value(QLatin1String("pub"))));
    }
    return pb;
}

QCoro::Task<> TolvarServiceImpl::uploadKeyBundle(QJsonObject bundle) {
    if (!_myUserId) throw StateError("Account changed");
    tolvar::UploadKeysRequest request;
    *request.mutable_bundle() = _bundleToPb(bundle);
    // The request names the account it is meant for, read in the same step as the check above,
    // with no wait between them.
    request.set_expected_owner_uid(_myUserId->toStdString());
    RpcCallOptions options;
    options.setTimeout(_env.vaultCallLimit);
    co_await _chat->unary(&ChatAsync::UploadKeys, "UploadKeys", std::move(request), std::move(options));
}

QCoro::Task<> TolvarServiceImpl::_publishRestoredDevice(qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    E2eeKeyManager keys(_ownedKeys);
    const QJsonObject bundle = co_await keys.localPublicBundleForUpload();
    if (!self) co_return;
    _checkOwner(generation);
    const QString deviceId = co_await keys.ensureDeviceId();
    if (!self) co_return;
    _checkOwner(generation);
    const QString userId = _myUserId.value_or(QString());
    // Identifies what was last published: user id, device id and the bundle as compact JSON, one
    // after another with line breaks between. QJsonObject keeps its keys sorted, so an equal
    // bundle gives equal text, and a repeat with nothing changed skips both the upload and the
    // registration.
    const QString keysNow = userId + QLatin1Char('\n') + deviceId + QLatin1Char('\n') +
                            QString::fromUtf8(QJsonDocument(bundle).toJson(QJsonDocument::Compact));
    if (keysNow != _publishedKeys) {
        co_await uploadKeyBundle(bundle);
        if (!self) co_return;
        _checkOwner(generation);
        // The directory client is created at the first publication and reused, so the base address
        // and the roots are fixed from then on. The token is asked for through a callback instead
        // of being stored, and the callback yields nothing once the service is gone.
        if (!_directory) {
            QPointer<TolvarServiceImpl> owner(this);
            _directory = std::make_unique<E2eeDirectoryHttp>(
                _env.httpBase.isEmpty() ? serverHttpBase() : _env.httpBase, directoryRoots(_env.httpRoots),
                [owner]() { return owner ? owner->tokenProvider() : std::nullopt; }, _env.vaultCallLimit);
        }
        // Lets the registration ask, while it is under way, whether the service still exists and
        // still owns this generation.
        const std::function<bool()> stillCurrent = [self, generation] { return self && self->_ownsAt(generation); };
        co_await _directory->registerDevice(bundle, deviceId, userId, stillCurrent);
        if (!self) co_return;
        _checkOwner(generation);
        // Remembered only after both calls succeeded. If the upload passes and the registration
        // fails, the next publication does both again.
        _publishedKeys = keysNow;
    }
    // Also reached when nothing had to be sent, since publishE2eeKeys cleared the flag at its
    // start.
    _devicePublished = true;
    _undecryptable.clear();
    // Started but not awaited: publication does not wait for the history push, which catches and
    // logs its own errors.
    _pushHistoryDelta();
    // The flag is cleared before the callback runs, so one pending repaint leads to one call, and
    // a repaint requested from inside the callback is kept.
    if (std::exchange(_repaintPending, false) && _callbacks.onReconnected) _callbacks.onReconnected();
}

// Binds the owner and sets the published state without touching the vault, the upload or the
// directory. It compares the generation directly because it does not run as a queued vault action.
QCoro::Task<> TolvarServiceImpl::_finishPublicationForTest() {
    QPointer<TolvarServiceImpl> self(this);
    const qint64 generation = _generation;
    E2eeKeyManager keys = e2ee().keyManager();
    co_await keys.bindOwner(_myUserId.value_or(QString()));
    if (!self || _generation != generation) co_return;
    _devicePublished = true;
    _undecryptable.clear();
    if (std::exchange(_repaintPending, false)) _needsE2eeRepaint();
}

void TolvarServiceImpl::_scheduleVaultPush() {
    // Recorded before the checks, so the list also holds requests that are then declined.
    vaultRequests.append(QStringLiteral("push"));
    if (!_vaultUnlocked() || !_messageCache->active()) return;
    if (!_pushTimer) {
        _pushTimer = new QTimer(this);
        _pushTimer->setSingleShot(true);
        QObject::connect(_pushTimer, &QTimer::timeout, this, [this] { _pushHistoryDelta(); });
    }
    // Starting a running timer restarts it. Requests at 0 s and 3 s give one push at 7 s, and
    // requests that keep coming less than 4 s apart keep postponing it.
    _pushTimer->start(kPushDelay);
}

QCoro::Task<> TolvarServiceImpl::_pushHistoryDelta() {
    QPointer<TolvarServiceImpl> self(this);
    // Two pushes at once would both send the same delta, and the server adds what it is sent.
    if (_pushRunning) {
        // Any number of requests during a running push collapse into one more pass of the loop
        // below.
        _pushAgain = true;
        co_return;
    }
    _pushRunning = true;
    do {
        // Cleared before the pass, not after it: a request that arrives while the pass is waiting
        // must survive to the loop condition.
        _pushAgain = false;
        // The result is not used, so a failed push is not repeated by this loop. Its entries stay
        // unsent until a later push.
        co_await _pushOnce();
        if (!self) co_return;
    } while (_pushAgain);
    _pushRunning = false;
}

QCoro::Task<bool> TolvarServiceImpl::_pushOnce() {
    QPointer<TolvarServiceImpl> self(this);
    // Holds the cache across the waits, so this push works on one cache even if the member is
    // replaced meanwhile.
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    try {
        if (!_vaultUnlocked() || !cache->active() || !_vaultSecret) co_return false;
        const qint64 generation = _generation;
        const QByteArray secret = *_vaultSecret;
        const QHash<QString, QString> texts = co_await cache->exportAll();
        if (!self || !_ownsAt(generation) || !_vaultUnlocked()) co_return false;
        QHash<QString, QString> delta;
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            // Only ids the vault is not known to hold are sent. With texts a, b and c cached and a
            // and b known, the delta is c.
            if (!_vaultKnown.contains(it.key())) delta.insert(it.key(), it.value());
        }
        if (delta.isEmpty()) co_return false;
        tolvar::E2eeBackupPutRequest put;
        for (const auto &[name, blob] : _sealEntries(delta, secret, generation)) {
            tolvar::E2eeHistoryEntry *entry = put.add_history();
            entry->set_msg_id(name.toStdString());
            entry->set_blob(wireBytes(blob));
        }
        put.set_vault_version(2);
        put.set_write_proof(wireBytes(_writeProof(secret, _myUserId.value_or(QString()))));
        // Last check before the request leaves. The entries and the proof were made with the
        // copied secret, so a different current secret stops the push.
        if (!_ownsAt(generation) || !_vaultUnlocked() || _vaultSecret != secret) co_return false;
        RpcCallOptions options = _vaultOptions();
        co_await _chat->unary(&ChatAsync::PutE2eeVault, "PutE2eeVault", std::move(put), std::move(options));
        if (!self || !_ownsAt(generation)) co_return false;
        // Marked as known only after the server accepted them, so a failed push leaves them in the
        // next delta. The ids come from the delta, not from the cache, which may have gained
        // messages during the call.
        for (auto it = delta.cbegin(); it != delta.cend(); ++it) _vaultKnown.insert(it.key());
        _vaultFull = false;
        co_return true;
    } catch (const RpcError &e) {
        // The flag stays set until a later push goes through and clears it.
        if (self && e.code == RpcCode::ResourceExhausted && cache->active()) _vaultFull = true;
        qCInfo(lcRpc) << "[TolvarService] history push failed, status" << rpcCodeName(e.code);
    } catch (const std::exception &e) {
        qCInfo(lcRpc).noquote() << "[TolvarService] history push failed:" << e.what();
    }
    // False covers both a failure and having nothing to send.
    co_return false;
}

void TolvarServiceImpl::_scheduleVaultRefetch() {
    vaultRequests.append(QStringLiteral("refetch"));
    if (!_vaultUnlocked() || !_messageCache->active()) return;
    // Unlike the push, a repeated request does not restart the timer: the refetch already waiting
    // serves it too.
    if (_refetchTimer && _refetchTimer->isActive()) return;
    const qint64 now = _env.nowMs();
    if (_lastRefetchMs && now - *_lastRefetchMs < kRefetchSpacingMs) return;
    // The spacing counts from the accepted request, not from the answer, so a refetch that fails
    // still uses up its 12 seconds.
    _lastRefetchMs = now;
    const qint64 generation = _generation;
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    delete _refetchTimer;
    // A new timer each time, because its handler captures the generation and cache of this request
    // and an old connection would pass on the earlier ones.
    _refetchTimer = new QTimer(this);
    _refetchTimer->setSingleShot(true);
    QObject::connect(_refetchTimer, &QTimer::timeout, this,
                     [this, generation, cache] { _refetchVault(generation, cache); });
    _refetchTimer->start(kRefetchDelay);
}

QCoro::Task<> TolvarServiceImpl::_refetchVault(qint64 generation, std::shared_ptr<E2eeMessageCache> cache) {
    QPointer<TolvarServiceImpl> self(this);
    try {
        if (!_vaultUnlocked() || !cache->active() || !_vaultSecret) co_return;
        const QByteArray secret = *_vaultSecret;
        const tolvar::E2eeBackupResponse vault = co_await _fetchVault(generation);
        // Only an answer in version 2, the version _pushOnce writes, is opened. Any other is
        // ignored without a log line.
        if (!self || !_vaultUnlocked() || !_ownsAt(generation) || vault.vault_version() != 2) co_return;
        const QHash<QString, QString> texts = _openHistory(vault, generation, secret, _vaultKnown);
        if (!_ownsAt(generation) || !_vaultUnlocked()) co_return;
        const int added = co_await _importEntries(texts, generation);
        // The callback runs only when the import added something, so a refetch that brings nothing
        // new causes no reload.
        if (self && cache->active() && added > 0 && _callbacks.onReconnected) _callbacks.onReconnected();
    } catch (const std::exception &e) {
        qCInfo(lcRpc).noquote() << "[TolvarService] vault refetch failed:" << e.what();
    }
}

QCoro::Task<QString> TolvarServiceImpl::makeDeviceRequest() {
    const qint64 generation = _generation;
    cancelDeviceRequest();
    // Read after the cancel above, which raises the number. Read earlier, it would never match and
    // every request would end as cancelled.
    const qint64 request = _pairingGeneration;
    if (!_ownsAt(generation) || _recoveryStage != RecoveryStage::locked) {
        throw StateError("Device approval unavailable");
    }
    const std::function<qint64()> now = _env.nowMs;
    auto session = std::make_shared<VaultPairingSession>(VaultPairingSession::create(*_myUserId, now));
    if (!_ownsAt(generation) || _pairingGeneration != request || _recoveryStage != RecoveryStage::locked) {
        session->cancel();
        throw StateError("Device request cancelled");
    }
    _pairingSession = session;
    _pairingTimer = new QTimer(this);
    _pairingTimer->setSingleShot(true);
    QObject::connect(_pairingTimer, &QTimer::timeout, this, [this] { cancelDeviceRequest(); });
    // Clamped at zero: with 1,000 ms left the timer runs 1,000 ms, while an expiry already past
    // fires at the next turn of the event loop instead of passing a negative interval.
    _pairingTimer->start(std::max<qint64>(0, session->request.expiresAt.toMSecsSinceEpoch() - now()));
    // A copy: returning the member itself would move it out of the kept session.
    const QString token = session->request.token;
    co_return token;
}

// The approving side: needs the history unlocked and the vault secret at hand, since the approval
// is made from that secret. There is no wait in the body. If the account or the secret no longer
// matches at the end, the finished approval is discarded and StateError is thrown.
QCoro::Task<QString> TolvarServiceImpl::approveDeviceRequest(QString token, QString fingerprint) {
    if (!_ownedKeys || _recoveryStage != RecoveryStage::ready || !_vaultSecret) {
        throw StateError("Unlock history before approving a device");
    }
    const qint64 generation = _generation;
    const QByteArray secret = *_vaultSecret;
    const std::function<qint64()> now = _env.nowMs;
    const VaultPairingRequest request = VaultPairingRequest::parse(token, _myUserId.value_or(QString()), now);
    const QString approval = request.approve(secret, fingerprint, now);
    if (!_ownsAt(generation) || _vaultSecret != secret) throw StateError("Trusted device changed");
    co_return approval;
}

QCoro::Task<bool> TolvarServiceImpl::_acceptApproval(qint64 generation, std::shared_ptr<VaultPairingSession> session,
                                                     qint64 requestGeneration, QString token) {
    // The action may have waited in the queue. If the request was cancelled or replaced by then,
    // the token is not even opened.
    if (_pairingGeneration != requestGeneration) co_return false;
    const QByteArray secret = session->receive(token, _myUserId.value_or(QString()));
    if (!_ownsAt(generation) || _pairingGeneration != requestGeneration) co_return false;
    // Both numbers go along: one belongs to the account, the other to this pairing request, and
    // either can go stale without the other.
    co_return co_await _unlockVault(secret, generation, requestGeneration);
}

QCoro::Task<bool> TolvarServiceImpl::acceptDeviceApproval(QString token) {
    QPointer<TolvarServiceImpl> self(this);
    if (!_pairingSession) co_return false;
    const std::shared_ptr<VaultPairingSession> session = _pairingSession;
    const qint64 request = _pairingGeneration;
    std::function<QCoro::Task<bool>(qint64)> action = [self, session, request, token](qint64 generation) {
        return self->_acceptApproval(generation, session, request, token);
    };
    const bool unlocked = co_await _runVaultAction(std::move(action));
    // Ends the session after a refusal as well as a success, but only if it is still the current
    // one, so a request made during the wait keeps running. An exception from the action skips
    // this line and leaves the session open until its timer expires.
    if (self && _pairingSession == session) cancelDeviceRequest();
    co_return unlocked;
}

void TolvarServiceImpl::cancelDeviceRequest() {
    // Raised even when nothing is pending. It makes every number taken earlier stale, which is how
    // makeDeviceRequest and _acceptApproval notice a cancellation.
    ++_pairingGeneration;
    delete std::exchange(_pairingTimer, nullptr);
    if (const std::shared_ptr<VaultPairingSession> session = std::exchange(_pairingSession, nullptr)) session->cancel();
}

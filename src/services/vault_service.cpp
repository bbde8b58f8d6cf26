// The key vault of the bound account: fetching and checking the server vault, deciding the
// recovery stage, adopting a vault (identity and history), committing a new one under a
// recovery code, and opening the legacy password vault. Every action runs on the facade's
// serial vault queue and re-checks the account generation and the device-key lease after each
// wait; results for an account that is no longer bound are dropped.

#include "services/facade_wire_helpers.h"
#include "services/tolvar_service_impl.h"

#include "crypto/account_backup.h"
#include "crypto/e2ee_core.h"
#include "crypto/e2ee_message_cache.h"
#include "crypto/key_manager.h"
#include "crypto/ratchet_lease.h"
#include "crypto/vault_pairing.h"
#include "crypto/vault_recovery.h"
#include "services/rpc_bridge.h"
#include "services/rpc_error.h"
#include "util/log.h"

#include "chat.grpc.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;
using e2ee::FormatError;
using e2ee::StateError;

// Base64 of the version 2 secret. _adoptVault writes it only after the vault has opened with it,
// so _inspectVault takes its presence as proof that this device once adopted such a vault.
const QString kRecoverySecretName = QStringLiteral("backup.recovery.v2");
// Holds a JSON object: "uid" names the account, "k" is the 32-byte legacy key in base64.
// _adoptVault removes it once the version 2 secret is stored.
const QString kLegacyKeyName = QStringLiteral("backup.kek");

QByteArray bytesOf(const std::string &bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }
using facade_wire::wireBytes;

/// After a wait: the facade is still there, on the same account, with its lease.
void recheck(const QPointer<TolvarServiceImpl> &self, qint64 generation) {
    if (!self) throw StateError("Device key ownership changed");
    self->_checkOwner(generation);
}

// A decoding error becomes false, so _identity reports each bad seed with the same error.
bool seedIs32(const QJsonValue &value) {
    if (!value.isString()) return false;
    try {
        return e2ee::_unb64(value.toString()).size() == 32;
    } catch (const FormatError &) {
        return false;
    }
}

// Takes its arguments by value and never touches the facade, so it may outlive the call that
// started it. The result goes into shared storage that _readLegacy picks up once done has settled.
QCoro::Task<> deriveInto(QString password, QString userId, std::shared_ptr<std::optional<QByteArray>> result,
                         std::shared_ptr<SettledSignal> done) {
    try {
        *result = co_await AccountBackup::deriveKey(std::move(password), std::move(userId));
    } catch (const std::exception &e) {
        qCWarning(lcStore).noquote() << "[Vault] deriving the legacy backup key failed:" << e.what();
    }
    // Settles after a failure too, with the result still empty; otherwise _readLegacy would wait
    // forever for a key that never comes.
    done->settle();
}

}  // namespace

// Throws rather than returning a flag, so a stale action unwinds through its callers before it
// touches the state of the account now bound. It needs a live object; after a wait, recheck tests
// that first.
void TolvarServiceImpl::_checkOwner(qint64 generation) const {
    if (generation != _generation || !_ownedKeys) throw StateError("Device key ownership changed");
}

QByteArray TolvarServiceImpl::_vaultOwnerHeader(const QString &userId) {
    // Header values must be printable ASCII (gRPC aborts the process on anything else): other
    // bytes, and "%" itself, travel percent-encoded; a plain ASCII id passes unchanged.
    static const QByteArray printable = [] {
        QByteArray bytes;
        for (char c = 0x20; c < 0x7F; ++c)
            if (c != '%') bytes += c;
        return bytes;
    }();
    // The bytes 0x20 to 0x7E stay as they are, apart from "%". A space passes, "a%b" becomes
    // "a%25b" and "é" becomes "%C3%A9"; escaping "%" keeps the encoding reversible.
    return userId.toUtf8().toPercentEncoding(printable);
}

RpcCallOptions TolvarServiceImpl::_vaultOptions() const {
    RpcCallOptions options;
    options.setHeader("x-tolvar-vault-owner", _vaultOwnerHeader(_myUserId.value_or(QString())));
    options.setTimeout(_env.vaultCallLimit);
    return options;
}

// Turns each std::exception from the action into false, so the reason is only in the log. A stage
// change the action made before it failed stays in force.
QCoro::Task<bool> TolvarServiceImpl::_runVaultAction(std::function<QCoro::Task<bool>(qint64)> action) {
    QPointer<TolvarServiceImpl> self(this);
    // The owner is checked when the action's turn comes, not when it is queued, since the account
    // may change while it waits.
    std::function<QCoro::Task<bool>(qint64)> owned = [self, action = std::move(action)](qint64 generation) {
        self->_checkOwner(generation);
        return action(generation);
    };
    try {
        co_return co_await _queueVault<bool>(std::move(owned));
    } catch (const std::exception &e) {
        qCInfo(lcStore).noquote() << "[Vault] action failed:" << e.what();
    }
    co_return false;
}

// Callers can branch on the version alone, because the other fields have been checked against it.
// A failed call leaves the stage as it is; an inconsistent answer sets unavailable before
// throwing.
QCoro::Task<tolvar::E2eeBackupResponse> TolvarServiceImpl::_fetchVault(qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    tolvar::E2eeBackupGetRequest request;
    RpcCallOptions options = _vaultOptions();
    tolvar::E2eeBackupResponse vault =
        co_await _chat->unary(&ChatAsync::GetE2eeBackup, "GetE2eeBackup", std::move(request), std::move(options));
    recheck(self, generation);
    const quint32 version = vault.vault_version();
    const bool hasBlob = !vault.identity_blob().empty();
    // Version 0 must be empty, version 1 must hold an identity, history or both, and version 2
    // must hold an identity. So version 0 with one history entry is refused, while version 2
    // without history passes. The revision may not be empty because _commitVault sends it back as
    // the expected one.
    const bool valid = vault.supported_version() >= 2 && !vault.revision().empty() && version <= 2 &&
                       vault.identity_present() == hasBlob &&
                       (version != 0 || (!vault.identity_present() && vault.history().empty())) &&
                       (version != 1 || vault.identity_present() || !vault.history().empty()) &&
                       (version != 2 || vault.identity_present());
    if (!valid) {
        _setRecoveryStage(RecoveryStage::unavailable);
        throw FormatError("Incompatible encrypted vault");
    }
    co_return vault;
}

// Sets the stage from the server vault and the locally stored secret. True means that the
// inspection reached a result, not that the vault is open: locked and unavailable return true as
// well.
QCoro::Task<bool> TolvarServiceImpl::_inspectVault(qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    tolvar::E2eeBackupResponse vault = co_await _fetchVault(generation);
    recheck(self, generation);
    const std::optional<QString> stored = co_await _ownedKeys->read(kRecoverySecretName);
    recheck(self, generation);
    const quint32 version = vault.vault_version();
    // An older vault on the server contradicts the stored secret, so neither setup nor the legacy
    // password is offered; setup could end in replacing the vault.
    if (version < 2 && stored) {
        _setRecoveryStage(RecoveryStage::unavailable);
        co_return true;
    }
    if (version == 2) {
        _clearLegacyProgress();
        bool adopted = false;
        if (stored) {
            // A failed adoption is caught so that it ends in locked, where a code can still be
            // entered. If the account changed meanwhile, the recheck below throws before the stage
            // is touched.
            try {
                const QByteArray secret = e2ee::_unb64(*stored);
                AdoptExpectations none;
                adopted = co_await _adoptVault(vault, secret, generation, std::move(none));
            } catch (const std::exception &e) {
                qCInfo(lcStore).noquote() << "[Vault] the stored secret does not open the vault:" << e.what();
            }
        }
        if (adopted) co_return true;
        recheck(self, generation);
        _setRecoveryStage(RecoveryStage::locked);
        co_return true;
    }
    if (version == 1) {
        const std::shared_ptr<LegacyVaultProgress> progress = co_await _readLegacy(vault, generation);
        recheck(self, generation);
        _pendingLegacyKey.reset();
        _pendingLegacyKeyDone.reset();
        if (!progress->complete()) {
            _setRecoveryStage(RecoveryStage::legacyPassword);
        } else {
            // Set before the stage, whose change runs the callback. _commitVault compares this
            // version with the server's before it writes.
            _setupVaultVersion = 1;
            _setRecoveryStage(RecoveryStage::setup);
        }
        co_return true;
    }
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    E2eeKeyManager keys(_ownedKeys);
    // Either an identity or a cached message counts as local history; the cache is asked only when
    // there is no identity.
    bool local = co_await keys.hasIdentity();
    recheck(self, generation);
    if (!local) local = co_await cache->hasEntries();
    recheck(self, generation);
    _hasLocalHistory = local;
    _clearLegacyProgress();
    _setupVaultVersion = 0;
    _setRecoveryStage(RecoveryStage::setup);
    co_return true;
}

// Both seeds are required, counters are optional. The bundle is returned whole, so fields not
// checked here pass through unchanged.
QJsonObject TolvarServiceImpl::_identity(const QJsonValue &value) {
    const QJsonObject bundle = value.toObject();
    if (!value.isObject() || !seedIs32(bundle.value(QLatin1String("sign"))) ||
        !seedIs32(bundle.value(QLatin1String("dh")))) {
        throw FormatError("Invalid backup identity");
    }
    if (bundle.contains(QLatin1String("counters"))) {
        const QJsonValue counters = bundle.value(QLatin1String("counters"));
        if (!counters.isObject()) throw FormatError("Invalid backup counters");
        for (const QJsonValue &count : counters.toObject()) {
            // The fallback 0.5 makes a non-number fail the whole-number test too. The limit is
            // 2^53 - 1, up to which a double holds every integer exactly: 3 passes, 2.5 and
            // 9007199254740992 do not.
            const double number = count.toDouble(0.5);
            if (!count.isDouble() || std::floor(number) != number || std::abs(number) > 9007199254740991.0) {
                throw FormatError("Invalid backup counters");
            }
        }
    }
    return bundle;
}

// All or nothing: an empty or repeated message id throws and no texts are returned. Account and
// message id go into the opening, the same pair that _sealEntries seals with.
QHash<QString, QString> TolvarServiceImpl::_openHistory(const tolvar::E2eeBackupResponse &vault, qint64 generation,
                                                        const QByteArray &secret, const QSet<QString> &skip) const {
    const QString account = _myUserId.value_or(QString());
    QHash<QString, QString> texts;
    QSet<QString> seen;
    for (const tolvar::E2eeHistoryEntry &entry : vault.history()) {
        _checkOwner(generation);
        const QString name = QString::fromStdString(entry.msg_id());
        if (name.isEmpty() || seen.contains(name)) throw FormatError("Invalid backup history index");
        // Recorded before the skip test, so a duplicate is caught even among skipped entries.
        seen.insert(name);
        if (skip.contains(name)) continue;
        texts.insert(name, VaultRecovery::openHistory(secret, account, name, bytesOf(entry.blob())));
    }
    _checkOwner(generation);
    return texts;
}

QList<std::pair<QString, QByteArray>> TolvarServiceImpl::_sealEntries(const QHash<QString, QString> &texts,
                                                                      const QByteArray &secret,
                                                                      qint64 generation) const {
    const QString account = _myUserId.value_or(QString());
    QStringList names = texts.keys();
    // QHash has no fixed order; sorting makes the order of the entries depend on their names
    // alone.
    std::sort(names.begin(), names.end());
    QList<std::pair<QString, QByteArray>> sealed;
    sealed.reserve(names.size());
    for (const QString &name : names) {
        _checkOwner(generation);
        sealed.append({name, VaultRecovery::sealHistory(secret, account, name, texts.value(name))});
    }
    _checkOwner(generation);
    return sealed;
}

// Names are marked only after the cache has finished, so a failed import leaves _vaultKnown and
// _undecryptable as they were.
QCoro::Task<int> TolvarServiceImpl::_importEntries(QHash<QString, QString> texts, qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
    QStringList names = texts.keys();
    std::sort(names.begin(), names.end());
    QList<std::pair<QString, QString>> entries;
    entries.reserve(names.size());
    for (const QString &name : names) entries.append({name, texts.value(name)});
    const int added = co_await cache->importEntries(std::move(entries));
    recheck(self, generation);
    for (const QString &name : names) {
        _vaultKnown.insert(name);
        _undecryptable.remove(name);
    }
    co_return added;
}

QByteArray TolvarServiceImpl::_writeProof(const QByteArray &secret, const QString &userId) {
    return VaultRecovery::writeProof(secret, userId);
}

// Sessions are cleared before the new identity goes in, so none made under the old one is left
// beside it. The result is always true; failures are thrown.
QCoro::Task<bool> TolvarServiceImpl::_replaceIdentity(qint64 generation, QJsonObject identity) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    E2eeKeyManager keys(_ownedKeys);
    co_await keys.clearAllSessions();
    recheck(self, generation);
    co_await keys.importIdentityBundle(identity);
    co_return true;
}

// Works in two halves: first everything is opened and compared, then local state changes. A
// failure in the first half leaves identity, cache and stored secret untouched, so new checks
// belong before the import.
QCoro::Task<bool> TolvarServiceImpl::_adoptVault(tolvar::E2eeBackupResponse vault, QByteArray secret, qint64 generation,
                                                 AdoptExpectations expect) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    const QString account = _myUserId.value_or(QString());
    const QJsonObject identity =
        _identity(VaultRecovery::openIdentity(secret, account, bytesOf(vault.identity_blob())));
    const QHash<QString, QString> texts = _openHistory(vault, generation, secret);
    // _commitVault passes the texts it sealed, to be compared with those read back. The check is
    // one way: with a and b expected, a vault holding a, b and c passes, one with only a or with a
    // changed b does not.
    if (expect.entries) {
        for (auto it = expect.entries->cbegin(); it != expect.entries->cend(); ++it) {
            const auto opened = texts.constFind(it.key());
            if (opened == texts.cend() || *opened != it.value())
                throw StateError("Published vault verification failed");
        }
    }
    if (expect.identity && (expect.identity->value(QLatin1String("sign")) != identity.value(QLatin1String("sign")) ||
                            expect.identity->value(QLatin1String("dh")) != identity.value(QLatin1String("dh")))) {
        throw StateError("Published vault verification failed");
    }
    // The last point at which a cancelled request can stop the adoption; after it local state
    // begins to change.
    if (expect.requestGeneration && *expect.requestGeneration != _pairingGeneration) {
        throw StateError("Request cancelled");
    }
    E2eeKeyManager keys(_ownedKeys);
    const std::optional<QJsonObject> current = co_await keys.exportIdentityBundle();
    recheck(self, generation);
    if (current && current->value(QLatin1String("sign")) == identity.value(QLatin1String("sign")) &&
        current->value(QLatin1String("dh")) == identity.value(QLatin1String("dh"))) {
        co_await keys.importIdentityBundle(identity);
    } else {
        // Sessions of another identity never open again; nothing may be opened meanwhile.
        std::function<QCoro::Task<bool>()> job = [self, generation, identity]() {
            // The job may wait in the decrypt queue, so the facade is tested here and the
            // generation again inside _replaceIdentity.
            if (!self) throw StateError("Device key ownership changed");
            return self->_replaceIdentity(generation, identity);
        };
        co_await _onDecryptQueue<bool>(std::move(job));
    }
    recheck(self, generation);
    // Names known from before may not be in this vault; the import below fills the set from its
    // entries.
    _vaultKnown.clear();
    co_await _importEntries(texts, generation);
    recheck(self, generation);
    const QString storedSecret = e2ee::_b64(secret);
    // Written only after identity and history are in place. Earlier, a failure in between would
    // leave a secret that claims an adoption which never finished.
    co_await _ownedKeys->write(kRecoverySecretName, storedSecret);
    recheck(self, generation);
    co_await _ownedKeys->remove(kLegacyKeyName);
    recheck(self, generation);
    _vaultSecret = secret;
    // Tests whether a version is set, not its value, so a setup begun from version 0 counts too.
    // It must run before the change to ready, which resets the version.
    if (_setupVaultVersion) _vaultFull = false;
    _clearLegacyProgress();
    _preparedSecret.reset();
    cancelDeviceRequest();
    _setRecoveryStage(RecoveryStage::ready);
    co_return true;
}

// Separates two failures: a vault that does not open or verify ends in locked with false, while a
// failed device publication ends in unavailable but still returns true as long as the account is
// bound.
QCoro::Task<bool> TolvarServiceImpl::_finishRecovery(tolvar::E2eeBackupResponse vault, QByteArray secret,
                                                     qint64 generation, AdoptExpectations expect) {
    QPointer<TolvarServiceImpl> self(this);
    bool adopted = false;
    try {
        adopted = co_await _adoptVault(std::move(vault), secret, generation, std::move(expect));
    } catch (const std::exception &e) {
        qCInfo(lcStore).noquote() << "[Vault] adoption failed:" << e.what();
    }
    recheck(self, generation);
    if (!adopted) {
        _setRecoveryStage(RecoveryStage::locked);
        co_return false;
    }
    bool published = false;
    try {
        co_await _publishRestoredDevice(generation);
        published = true;
    } catch (const std::exception &e) {
        qCWarning(lcStore).noquote() << "[Vault] publishing the restored device failed:" << e.what();
    }
    if (!self) co_return false;
    // The vault is adopted and its secret stored: a retry ("Проверить снова") adopts it again.
    if (!published && _ownsAt(generation) && !(_recoveryStage == RecoveryStage::unavailable && _historyLocked)) {
        _setRecoveryStage(RecoveryStage::unavailable);
    }
    co_return _ownsAt(generation);
}

// Replaces an empty or legacy vault with a version 2 one under the prepared secret, then adopts
// what the server returns rather than its own copy. A wrong stage, a missing secret or a code that
// does not match returns false before anything is fetched or changed.
QCoro::Task<bool> TolvarServiceImpl::_commitVault(QString code, qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    if (_recoveryStage != RecoveryStage::setup || !_preparedSecret) co_return false;
    // A copy, because stage changes can reset _preparedSecret during the waits below.
    const QByteArray prepared = *_preparedSecret;
    if (!e2ee::_bytesEq(VaultRecovery::decodeCode(code), prepared)) co_return false;
    const QString account = _myUserId.value_or(QString());
    tolvar::E2eeBackupResponse vault = co_await _fetchVault(generation);
    recheck(self, generation);
    // A version 2 vault already exists, perhaps from an earlier commit whose answer was lost. It
    // is adopted if the prepared secret opens it; otherwise the stage becomes locked.
    if (vault.vault_version() == 2) {
        AdoptExpectations none;
        co_return co_await _finishRecovery(vault, prepared, generation, std::move(none));
    }
    // The vault changed since setup was offered, for example from version 0 to 1. Replacing it
    // could lose records that were never read, so the stage is worked out again.
    if (!_setupVaultVersion || int(vault.vault_version()) != *_setupVaultVersion) {
        co_await _inspectVault(generation);
        co_return false;
    }
    std::shared_ptr<LegacyVaultProgress> progress;
    if (vault.vault_version() == 1) {
        progress = co_await _readLegacy(vault, generation);
        recheck(self, generation);
        if (!progress->complete()) {
            _setRecoveryStage(RecoveryStage::legacyPassword);
            co_return false;
        }
    }
    QJsonObject identity;
    // An identity recovered from the legacy vault wins over the local one. Without it the local
    // identity is used, and created if absent.
    if (progress && progress->identity) {
        identity = *progress->identity;
    } else {
        E2eeKeyManager keys(_ownedKeys);
        co_await keys.ensureIdentity();
        recheck(self, generation);
        const std::optional<QJsonObject> bundle = co_await keys.exportIdentityBundle();
        recheck(self, generation);
        identity = _identity(bundle ? QJsonValue(*bundle) : QJsonValue());
    }
    const QHash<QString, QString> entries = progress ? progress->openedTexts : QHash<QString, QString>();
    tolvar::E2eeBackupPutRequest put;
    put.set_identity_blob(wireBytes(VaultRecovery::sealIdentity(prepared, account, identity)));
    for (const auto &[name, blob] : _sealEntries(entries, prepared, generation)) {
        tolvar::E2eeHistoryEntry *entry = put.add_history();
        entry->set_msg_id(name.toStdString());
        entry->set_blob(wireBytes(blob));
    }
    put.set_vault_version(2);
    put.set_replace_vault(true);
    put.set_expected_revision(vault.revision());
    put.set_write_proof(wireBytes(_writeProof(prepared, account)));
    _checkOwner(generation);
    // The refusal is only noted, because an error such as a timeout does not tell whether the
    // server stored the vault. The fetch below decides: version 2 goes on to verification,
    // anything else returns false.
    std::optional<RpcError> refused;
    try {
        RpcCallOptions options = _vaultOptions();
        co_await _chat->unary(&ChatAsync::PutE2eeVault, "PutE2eeVault", std::move(put), std::move(options));
    } catch (const RpcError &e) {
        refused = e;
    }
    recheck(self, generation);
    if (refused && refused->code == RpcCode::ResourceExhausted) _vaultFull = true;
    tolvar::E2eeBackupResponse written = co_await _fetchVault(generation);
    recheck(self, generation);
    if (written.vault_version() != 2) co_return false;
    AdoptExpectations committedEntries{.entries = entries, .identity = identity};
    co_return co_await _finishRecovery(written, prepared, generation, std::move(committedEntries));
}

// Works only from locked. A requestGeneration lets _adoptVault refuse when the pairing request was
// cancelled during the waits; a typed code passes none.
QCoro::Task<bool> TolvarServiceImpl::_unlockVault(QByteArray secret, qint64 generation,
                                                  std::optional<qint64> requestGeneration) {
    QPointer<TolvarServiceImpl> self(this);
    if (_recoveryStage != RecoveryStage::locked) co_return false;
    tolvar::E2eeBackupResponse vault = co_await _fetchVault(generation);
    recheck(self, generation);
    if (vault.vault_version() == 2) {
        AdoptExpectations request{.requestGeneration = requestGeneration};
        co_return co_await _finishRecovery(vault, secret, generation, std::move(request));
    }
    _setRecoveryStage(RecoveryStage::unavailable);
    co_return false;
}

void TolvarServiceImpl::_setRecoveryStage(RecoveryStage stage) {
    // Only setup keeps its version. unavailable keeps the prepared secret, so the same code can be
    // shown again if setup returns.
    if (stage != RecoveryStage::setup) _setupVaultVersion.reset();
    if (stage == RecoveryStage::locked || stage == RecoveryStage::ready) _preparedSecret.reset();
    if (stage == RecoveryStage::locked) _clearLegacyProgress();
    _recoveryStage = stage;
    _historyLocked = stage != RecoveryStage::ready;
    // What follows is for a vault that is not open: the secret leaves memory and the device counts
    // as unpublished.
    if (stage == RecoveryStage::ready) return;
    _vaultSecret.reset();
    _devicePublished = false;
    if (_onRecoveryStage) _onRecoveryStage();
}

// Sets the stage directly instead of through _setRecoveryStage, so no stage callback runs and
// _historyLocked ends false rather than true.
void TolvarServiceImpl::_resetVaultState() {
    delete std::exchange(_pushTimer, nullptr);
    delete std::exchange(_refetchTimer, nullptr);
    cancelDeviceRequest();
    _vaultQueue = DecryptQueue();  // actions still queued for the old account fail on their own
    _vaultSecret.reset();
    _preparedSecret.reset();
    _clearLegacyProgress();
    _vaultKnown.clear();
    _publication.reset();
    _publishedKeys.clear();
    _lastRefetchMs.reset();
    _pushAgain = false;
    _recoveryStage = RecoveryStage::unavailable;
    _historyLocked = false;
    _vaultFull = false;
    _setupVaultVersion.reset();
    _hasLocalHistory = false;
}

void TolvarServiceImpl::_clearLegacyProgress() {
    _legacyProgress.reset();
    _legacyKeys.clear();
    _pendingLegacyKey.reset();
    _pendingLegacyKeyDone.reset();
}

// Malformed JSON, another account's uid, bad base64 and a length other than 32 all count as no
// key, so a damaged entry does not stop recovery by password.
QCoro::Task<std::optional<QByteArray>> TolvarServiceImpl::_storedLegacyKey(qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    const std::optional<QString> stored = co_await _ownedKeys->read(kLegacyKeyName);
    recheck(self, generation);
    if (!stored) co_return std::nullopt;
    const QJsonObject value = QJsonDocument::fromJson(stored->toUtf8()).object();
    if (value.value(QLatin1String("uid")).toString() != _myUserId.value_or(QString()) ||
        !value.value(QLatin1String("k")).isString()) {
        co_return std::nullopt;
    }
    try {
        QByteArray key = e2ee::_unb64(value.value(QLatin1String("k")).toString());
        if (key.size() == 32) co_return key;
    } catch (const FormatError &) {}
    co_return std::nullopt;
}

// Opens what the known keys allow and keeps the result across calls, so several passwords can each
// open their share. Of ten records, one key may open six and a later one the other four; callers
// must check complete().
QCoro::Task<std::shared_ptr<LegacyVaultProgress>> TolvarServiceImpl::_readLegacy(tolvar::E2eeBackupResponse vault,
                                                                                 qint64 generation) {
    QPointer<TolvarServiceImpl> self(this);
    _checkOwner(generation);
    const QString account = _myUserId.value_or(QString());
    if (!_legacyProgress || !_legacyProgress->matches(account, vault)) {
        _legacyProgress = std::make_shared<LegacyVaultProgress>(account, vault);
    }
    const std::shared_ptr<LegacyVaultProgress> progress = _legacyProgress;
    if (progress->complete()) co_return progress;
    std::optional<QByteArray> pending;
    // Both pointers are copied before the wait, as setE2eeAccountKey may put a new pair in place
    // meanwhile.
    if (const std::shared_ptr<SettledSignal> done = _pendingLegacyKeyDone) {
        const std::shared_ptr<std::optional<QByteArray>> result = _pendingLegacyKey;
        co_await awaitSettled(done);
        recheck(self, generation);
        if (result) pending = *result;
    }
    const std::optional<QByteArray> stored = co_await _storedLegacyKey(generation);
    recheck(self, generation);
    // Keys that have already opened something come first, then the stored one, then the one just
    // derived, without repeats.
    QList<QByteArray> candidates = _legacyKeys;
    for (const std::optional<QByteArray> &key : {stored, pending}) {
        if (key && !candidates.contains(*key)) candidates.append(*key);
    }
    QList<std::pair<QString, QString>> newlyOpened;
    for (const QByteArray &key : candidates) {
        if (progress->hasTried(key)) continue;
        const int before = progress->opened();
        // A key that opens the blob but yields an invalid bundle leaves the identity unset, so a
        // later key can still supply it.
        if (!progress->identity && !progress->identityBlob.isEmpty()) {
            if (const std::optional<QJsonValue> value = AccountBackup::openJson(key, progress->identityBlob)) {
                try {
                    progress->identity = _identity(*value);
                } catch (const FormatError &) {}
            }
        }
        for (const QString &id : progress->order) {
            if (progress->openedTexts.contains(id)) continue;
            _checkOwner(generation);
            const std::optional<QByteArray> plain = AccountBackup::open(key, progress->entries.value(id));
            if (!plain) continue;
            // Bytes that are not valid UTF-8 leave the record closed rather than storing damaged
            // text.
            const std::optional<QString> text = VaultRecovery::_strictUtf8(*plain);
            if (!text) continue;
            progress->openedTexts.insert(id, *text);
            newlyOpened.append({id, *text});
        }
        _checkOwner(generation);
        // A key is remembered once it raises the opened count; one that opened nothing is not
        // kept. A key from _legacyKeys is marked as tried even without a gain, so the next call
        // skips it.
        if (progress->opened() > before || _legacyKeys.contains(key)) {
            progress->triedKeys.append(key);
            if (!_legacyKeys.contains(key)) _legacyKeys.append(key);
        }
        if (progress->complete()) break;
    }
    // Opened texts go to the cache at once, even while other records stay closed.
    if (!newlyOpened.isEmpty()) {
        const std::shared_ptr<E2eeMessageCache> cache = _messageCache;
        co_await cache->importEntries(newlyOpened);
        recheck(self, generation);
        for (const auto &entry : newlyOpened) _undecryptable.remove(entry.first);
    }
    co_return progress;
}

// Starts the derivation and returns without waiting for it; _readLegacy does the waiting. In ready
// and locked a legacy key has no use, so nothing is started.
void TolvarServiceImpl::setE2eeAccountKey(QString password, QString userId) {
    if (password.isEmpty() || userId.isEmpty() || userId != _myUserId.value_or(QString())) return;
    if (_recoveryStage == RecoveryStage::ready || _recoveryStage == RecoveryStage::locked) return;
    auto result = std::make_shared<std::optional<QByteArray>>();
    auto done = std::make_shared<SettledSignal>();
    _pendingLegacyKey = result;
    _pendingLegacyKeyDone = done;
    deriveInto(std::move(password), std::move(userId), std::move(result), std::move(done));
}

int TolvarServiceImpl::legacyTotalRecords() const { return _legacyProgress ? _legacyProgress->total() : 0; }
int TolvarServiceImpl::legacyOpenedRecords() const { return _legacyProgress ? _legacyProgress->opened() : 0; }

QCoro::Task<QString> TolvarServiceImpl::prepareRecoveryCode() {
    if (!_ownedKeys || _recoveryStage != RecoveryStage::setup) throw StateError("Recovery setup unavailable");
    // Asking again returns the same code until the secret is reset, so a code already written down
    // can still be confirmed.
    if (!_preparedSecret) _preparedSecret = VaultRecovery::generateSecret();
    co_return VaultRecovery::encodeCode(*_preparedSecret);
}

QCoro::Task<bool> TolvarServiceImpl::confirmRecoveryCode(QString code) {
    QPointer<TolvarServiceImpl> self(this);
    std::function<QCoro::Task<bool>(qint64)> action = [self, code](qint64 generation) {
        return self->_commitVault(code, generation);
    };
    co_return co_await _runVaultAction(std::move(action));
}

QCoro::Task<bool> TolvarServiceImpl::_unlockByCode(qint64 generation, QString code) {
    const QByteArray secret = VaultRecovery::decodeCode(code);
    const std::optional<qint64> noRequest;
    co_return co_await _unlockVault(secret, generation, noRequest);
}

QCoro::Task<bool> TolvarServiceImpl::unlockWithRecoveryCode(QString code) {
    QPointer<TolvarServiceImpl> self(this);
    std::function<QCoro::Task<bool>(qint64)> action = [self, code](qint64 generation) {
        return self->_unlockByCode(generation, code);
    };
    co_return co_await _runVaultAction(std::move(action));
}

// True means progress, not a full unlock: either the stage reached setup or more records are open
// than before.
QCoro::Task<bool> TolvarServiceImpl::_unlockLegacy(qint64 generation, QString password) {
    QPointer<TolvarServiceImpl> self(this);
    if (_recoveryStage != RecoveryStage::legacyPassword || password.isEmpty()) co_return false;
    const std::shared_ptr<LegacyVaultProgress> before = _legacyProgress;
    const int openedBefore = before ? before->opened() : 0;
    setE2eeAccountKey(password, _myUserId.value_or(QString()));
    co_await _inspectVault(generation);
    if (!self || !_ownsAt(generation)) co_return false;
    if (_recoveryStage == RecoveryStage::setup) co_return true;
    if (_recoveryStage != RecoveryStage::legacyPassword || !_legacyProgress) co_return false;
    // Progress is updated in place, hence the count copied earlier. On the same object, 4 then 7
    // gives true and 4 then 4 gives false; if the vault changed, the new object is counted from 0.
    const int baseline = _legacyProgress == before ? openedBefore : 0;
    co_return _legacyProgress->opened() > baseline;
}

QCoro::Task<bool> TolvarServiceImpl::unlockE2eeBackup(QString password) {
    QPointer<TolvarServiceImpl> self(this);
    std::function<QCoro::Task<bool>(qint64)> action = [self, password](qint64 generation) {
        return self->_unlockLegacy(generation, password);
    };
    co_return co_await _runVaultAction(std::move(action));
}

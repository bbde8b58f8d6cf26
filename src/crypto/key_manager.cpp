/*
 * Turns the receiving side's keys, sessions and counts into small text records under fixed or
 * prefixed names in one shared store, and rebuilds them from there on each call. The manager's
 * methods hand their arguments to free coroutines, which parse, change and write back whole
 * records. Key pairs are stored as seeds, and the signed pre-key depends on the identity because
 * the identity signs it. Saving a session also enters its key in an index, which both clearing
 * operations walk to find what to delete. Counters, index and pre-key list are read, changed and
 * rewritten across suspensions, so overlapping calls on one store could lose an update.
 */
#include "crypto/key_manager.h"

#include "crypto/ratchet_lease.h"
#include "services/secure_random.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

// Every operation is a free coroutine over its own reference to the store, so that nothing
// touches the manager after a suspension.
namespace {

using Store = std::shared_ptr<OwnedKeyStore>;

// These texts are the storage layout. Changing one makes records already written under the old
// name unreachable, so an existing device would look new to that operation.
const QString kDeviceId = QStringLiteral("e2ee.device.id");
const QString kSignSeed = QStringLiteral("e2ee.ik.sign.seed");
const QString kDhSeed = QStringLiteral("e2ee.ik.dh.seed");
const QString kSpk = QStringLiteral("e2ee.spk");
const QString kCounters = QStringLiteral("e2ee.counters");
const QString kOpks = QStringLiteral("e2ee.opks");
// Names ending in a dot are prefixes. Session, initiator and failure records are completed with a
// session key, established and pin records with a user id.
const QString kSessionPrefix = QStringLiteral("e2ee.sess.");
const QString kSessionIndex = QStringLiteral("e2ee.sess.peers");
const QString kInitiatorPrefix = QStringLiteral("e2ee.sessinit.");
const QString kEstablishedPrefix = QStringLiteral("e2ee.encon.");
const QString kPinPrefix = QStringLiteral("e2ee.pin.");
const QString kFailurePrefix = QStringLiteral("e2ee.fail.");
const QString kOwner = QStringLiteral("e2ee.owner");
// Each byte becomes two hexadecimal digits, so 16 bytes give the 32-digit device id.
constexpr int kDeviceIdBytes = 16;

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
QString compact(const QJsonArray &array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The error carries the record's name but not its text, because some of these records hold private
// seeds.
QJsonDocument parseStrict(const QString &text, const QString &name) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw e2ee::FormatError("stored " + name.toStdString() + " is not JSON");
    return document;
}

// Valid JSON is not enough here: a stored "[1]" passes parseStrict and is refused by this second
// check, instead of being read as an object without members.
QJsonObject objectStrict(const QString &text, const QString &name) {
    const QJsonDocument document = parseStrict(text, name);
    if (!document.isObject()) throw e2ee::FormatError("stored " + name.toStdString() + " is not a JSON object");
    return document.object();
}

// JSON numbers arrive as doubles, so whole numbers must be told apart from fractions: 5 is
// accepted, 5.5 and the text "5" are not.
std::optional<qint64> integerOf(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // Up to 2 to the power 53 a double represents every integer exactly. The limit also keeps the
    // cast below within the range of qint64, where a larger value could be undefined behaviour.
    if (std::floor(number) != number || std::abs(number) > 9007199254740992.0) return std::nullopt;
    return qint64(number);
}

// A missing member fails in the same way as one of the wrong type, since looking it up yields an
// undefined value that is not a number.
qint64 requiredInteger(const QJsonObject &object, const char *member, const QString &name) {
    const std::optional<qint64> value = integerOf(object.value(QLatin1String(member)));
    if (!value) throw e2ee::FormatError("stored " + name.toStdString() + ": \"" + member + "\" must be an integer");
    return *value;
}

QByteArray requiredSeed(const QJsonObject &object, const QString &name) {
    const QJsonValue seed = object.value(QStringLiteral("seed"));
    if (!seed.isString()) throw e2ee::FormatError("stored " + name.toStdString() + ": \"seed\" must be a text");
    return e2ee::_unb64(seed.toString());
}

// Parameters of these coroutines are taken by value on purpose: they live in the coroutine frame,
// while a reference could dangle once the caller has gone on after a suspension.
QCoro::Task<QJsonObject> loadCounters(Store store) {
    const std::optional<QString> stored = co_await store->read(kCounters);
    if (!stored) {
        QJsonObject defaults;
        // Starting at zero makes the first signed pre-key id 1, as rotation adds one before use.
        defaults.insert(QStringLiteral("spk"), 0);
        defaults.insert(QStringLiteral("opk"), 0);
        co_return defaults;
    }
    const QJsonObject counters = objectStrict(*stored, kCounters);
    // One bad value fails the whole record, including counters this code does not use by name, so
    // a damaged record is not rewritten with a plausible new count.
    for (auto it = counters.begin(); it != counters.end(); ++it) {
        if (!integerOf(it.value())) throw e2ee::FormatError("stored counters hold a value that is not an integer");
    }
    co_return counters;
}

// An empty stored id counts as missing. The new id is returned only after its write has succeeded,
// so the caller does not get an id that the next call would replace.
QCoro::Task<QString> ensureDeviceId(Store store) {
    const std::optional<QString> stored = co_await store->read(kDeviceId);
    if (stored && !stored->isEmpty()) co_return *stored;
    const QString id = QString::fromLatin1(secureRandomBytes(kDeviceIdBytes).toHex());
    co_await store->write(kDeviceId, id);
    co_return id;
}

QCoro::Task<LocalIdentity> ensureIdentity(Store store) {
    const std::optional<QString> sign = co_await store->read(kSignSeed);
    const std::optional<QString> dh = co_await store->read(kDhSeed);
    // The identity is reused only when both seeds are there. With either one missing, both pairs
    // are made anew and both records are overwritten, so a lone remaining seed is not kept.
    if (sign && dh)
        co_return LocalIdentity{e2ee::ed25519FromSeed(e2ee::_unb64(*sign)), e2ee::x25519FromSeed(e2ee::_unb64(*dh))};
    LocalIdentity identity{e2ee::newEd25519KeyPair(), e2ee::newX25519KeyPair()};
    co_await store->write(kSignSeed, e2ee::_b64(e2ee::privateKeyBytes(identity.signKeys)));
    co_await store->write(kDhSeed, e2ee::_b64(e2ee::privateKeyBytes(identity.dhKeys)));
    co_return identity;
}

// Unlike ensureIdentity, this only looks and creates nothing. It tests that both seeds are
// present, not that they decode.
QCoro::Task<bool> hasIdentity(Store store) {
    const bool sign = (co_await store->read(kSignSeed)).has_value();
    const bool dh = (co_await store->read(kDhSeed)).has_value();
    co_return sign &&dh;
}

// Replaces the single stored signed pre-key, so the previous private half is no longer available
// from the store afterwards.
QCoro::Task<qint64> rotateSignedPreKey(Store store, LocalIdentity identity) {
    QJsonObject counters = co_await loadCounters(store);
    // With a stored counter of 4 the new key gets id 5. A record without "spk" counts as 0 and
    // gives 1.
    const qint64 id = integerOf(counters.value(QStringLiteral("spk"))).value_or(0) + 1;
    counters.insert(QStringLiteral("spk"), id);
    const e2ee::KeyPair pair = e2ee::newX25519KeyPair();
    // The signature covers the raw public key bytes, so it holds only for this identity's signing
    // key. importIdentityBundle drops the record for that reason when the identity changes.
    const QByteArray signature = e2ee::ed25519Sign(identity.signKeys, e2ee::publicKeyBytes(pair));
    QJsonObject record;
    record.insert(QStringLiteral("id"), id);
    record.insert(QStringLiteral("seed"), e2ee::_b64(e2ee::privateKeyBytes(pair)));
    record.insert(QStringLiteral("sig"), e2ee::_b64(signature));
    co_await store->write(kSpk, compact(record));
    co_await store->write(kCounters, compact(counters));
    co_return id;
}

// The stored signed pre-key record, made when none is stored.
QCoro::Task<QJsonObject> loadSpk(Store store, LocalIdentity identity) {
    std::optional<QString> stored = co_await store->read(kSpk);
    if (!stored) {
        co_await rotateSignedPreKey(store, identity);
        // Reading the record back sends a fresh key through the same checks as an old one, and
        // turns a write that left nothing behind into an error.
        stored = co_await store->read(kSpk);
        if (!stored) throw e2ee::StateError("the signed pre-key was not stored");
    }
    const QJsonObject record = objectStrict(*stored, kSpk);
    // The results of these two calls are discarded; they run for their exceptions, so callers can
    // use "id" and "seed" of the returned record without testing them again.
    requiredInteger(record, "id", kSpk);
    requiredSeed(record, kSpk);
    if (!record.value(QStringLiteral("sig")).isString())
        throw e2ee::FormatError("stored signed pre-key: \"sig\" must be a text");
    co_return record;
}

QCoro::Task<e2ee::KeyPair> signedPreKeyPair(Store store, LocalIdentity identity) {
    const QJsonObject record = co_await loadSpk(store, identity);
    co_return e2ee::x25519FromSeed(requiredSeed(record, kSpk));
}

QCoro::Task<std::optional<e2ee::KeyPair>> consumeOneTimePreKey(Store store, qint64 id) {
    // A negative id matches no key, so the list is neither read nor parsed for it.
    if (id < 0) co_return std::nullopt;
    const std::optional<QString> stored = co_await store->read(kOpks);
    if (!stored) co_return std::nullopt;
    const QJsonDocument document = parseStrict(*stored, kOpks);
    if (!document.isArray()) throw e2ee::FormatError("stored one-time pre-keys are not a JSON array");
    QJsonArray list = document.array();
    // The search checks records only as far as the match. A malformed entry before it fails the
    // call, one after it goes unnoticed.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) throw e2ee::FormatError("stored one-time pre-key is not an object");
        const QJsonObject record = list.at(i).toObject();
        if (requiredInteger(record, "id", kOpks) != id) continue;
        // The pair is rebuilt before the entry is removed, so a seed that does not parse throws
        // while the stored list is still unchanged.
        const e2ee::KeyPair pair = e2ee::x25519FromSeed(requiredSeed(record, kOpks));
        list.removeAt(i);
        // The shortened list is written before the pair is handed out. If the write fails the
        // caller gets an error and no key, and after success a second call with the same id finds
        // nothing.
        co_await store->write(kOpks, compact(list));
        co_return pair;
    }
    co_return std::nullopt;
}

// The session index, read leniently: a missing or malformed list is empty, non-texts are dropped.
QCoro::Task<QStringList> loadIndex(Store store) {
    const std::optional<QString> stored = co_await store->read(kSessionIndex);
    QStringList keys;
    if (!stored) co_return keys;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8());
    // A failed parse, or JSON that is not an array, gives an empty array here, so neither needs
    // its own branch.
    for (const QJsonValue &value : document.array()) {
        if (value.isString()) keys.append(value.toString());
    }
    co_return keys;
}

QCoro::Task<> indexPeer(Store store, QString key) {
    QStringList keys = co_await loadIndex(store);
    // Every save of a session comes through here, so this test keeps the index free of duplicates
    // and spares a write once the key is listed.
    if (keys.contains(key)) co_return;
    keys.append(key);
    co_await store->write(kSessionIndex, compact(QJsonArray::fromStringList(keys)));
}

// Both writes matter: a session missing from the index would still load by its key, but
// clearAllSessions and bindOwner would pass over it.
QCoro::Task<> saveSession(Store store, QString key, e2ee::RatchetState state) {
    co_await store->write(kSessionPrefix + key, state.toJson());
    co_await indexPeer(store, key);
}

QCoro::Task<std::optional<e2ee::RatchetState>> loadSession(Store store, QString key) {
    const std::optional<QString> stored = co_await store->read(kSessionPrefix + key);
    if (!stored) co_return std::nullopt;
    co_return e2ee::RatchetState::fromJson(*stored);
}

// Leaving the key in the index is harmless to a later save, which finds it listed and does not add
// it again.
QCoro::Task<> deleteSession(Store store, QString key) {
    co_await store->remove(kSessionPrefix + key);
    co_await store->remove(kInitiatorPrefix + key);
}

QCoro::Task<> markSessionInitiator(Store store, QString key) {
    // The marker "0" is what sessionInitiatedByMe reports as false, meaning that the peer started
    // the session.
    co_await store->write(kInitiatorPrefix + key, QStringLiteral("0"));
}

QCoro::Task<std::optional<bool>> sessionInitiatedByMe(Store store, QString key) {
    const std::optional<QString> stored = co_await store->read(kInitiatorPrefix + key);
    if (!stored) co_return std::nullopt;
    co_return *stored == QLatin1String("1");
}

QCoro::Task<> markEncryptionEstablished(Store store, QString userId) {
    co_await store->write(kEstablishedPrefix + userId, QStringLiteral("1"));
}

// The first key seen for a user becomes the reference. A different key later gives false and
// leaves the old pin in place, so the mismatch is reported again on the next call until the pin
// itself changes.
QCoro::Task<std::optional<bool>> pinPeerIdentity(Store store, QString userId, QByteArray identitySignPub) {
    const QString text = e2ee::_b64(identitySignPub);
    const std::optional<QString> stored = co_await store->read(kPinPrefix + userId);
    if (!stored) {
        co_await store->write(kPinPrefix + userId, text);
        co_return std::nullopt;
    }
    co_return *stored == text;
}

QCoro::Task<qint64> bumpDecryptFailure(Store store, QString key) {
    const std::optional<QString> stored = co_await store->read(kFailurePrefix + key);
    bool ok = false;
    const qint64 current = stored ? stored->toLongLong(&ok) : 0;
    // The flag stays false for a missing record and for text that is no number, and both then
    // count from zero: "2" becomes 3, while "x" or nothing becomes 1.
    const qint64 count = (ok ? current : 0) + 1;
    co_await store->write(kFailurePrefix + key, QString::number(count));
    co_return count;
}

QCoro::Task<> resetDecryptFailure(Store store, QString key) { co_await store->remove(kFailurePrefix + key); }

// Identity, pre-keys, pins and established marks are left alone; only what belongs to the sessions
// goes.
QCoro::Task<> clearAllSessions(Store store) {
    const QStringList keys = co_await loadIndex(store);
    for (const QString &key : keys) {
        co_await deleteSession(store, key);
        co_await store->remove(kFailurePrefix + key);
    }
}

QCoro::Task<> bindOwner(Store store, QString userId) {
    if (userId.isEmpty()) co_return;
    const std::optional<QString> owner = co_await store->read(kOwner);
    // The same owner returning costs one read and changes nothing, so binding can be repeated at
    // each start.
    if (owner && *owner == userId) co_return;
    // A store without an owner is claimed as it stands: keys made before the first binding are
    // kept for that user.
    if (owner) {
        const QStringList keys = co_await loadIndex(store);
        for (const QString &key : keys) {
            co_await deleteSession(store, key);
            co_await store->remove(kFailurePrefix + key);
            co_await store->remove(kEstablishedPrefix + key);
        }
        // The index goes only after the loop has used it. If clearing stops inside the loop, the
        // list is still there for the next attempt.
        const QStringList names{kSessionIndex, kSignSeed, kDhSeed, kSpk, kOpks, kCounters};
        for (const QString &name : names) co_await store->remove(name);
    }
    // The new owner is recorded last. Should a removal above fail, the old owner's name remains,
    // and the next call sees the difference and clears again.
    co_await store->write(kOwner, userId);
}

// The seeds leave in their stored text form, which is what importIdentityBundle compares and
// writes, so exporting and importing on the same device reports no change. No identity is created
// here.
QCoro::Task<std::optional<QJsonObject>> exportIdentityBundle(Store store) {
    const std::optional<QString> sign = co_await store->read(kSignSeed);
    const std::optional<QString> dh = co_await store->read(kDhSeed);
    if (!sign || !dh) co_return std::nullopt;
    const QJsonObject counters = co_await loadCounters(store);
    QJsonObject bundle;
    bundle.insert(QStringLiteral("sign"), *sign);
    bundle.insert(QStringLiteral("dh"), *dh);
    bundle.insert(QStringLiteral("counters"), counters);
    co_return bundle;
}

QCoro::Task<bool> importIdentityBundle(Store store, QJsonObject bundle) {
    const QJsonValue sign = bundle.value(QStringLiteral("sign"));
    const QJsonValue dh = bundle.value(QStringLiteral("dh"));
    // Both members are checked before the first write, so a bundle with only one usable seed
    // cannot leave a mixed identity.
    if (!sign.isString() || !dh.isString()) co_return false;
    // A device without a stored identity has not changed; otherwise either seed that differs counts.
    const std::optional<QString> storedSign = co_await store->read(kSignSeed);
    bool changed = storedSign && *storedSign != sign.toString();
    if (!changed) {
        const std::optional<QString> storedDh = co_await store->read(kDhSeed);
        changed = storedDh && *storedDh != dh.toString();
    }
    // The old signed pre-key carries a signature by the previous identity; without it loadSpk
    // makes one for the adopted identity. It is removed before the seeds are written because a
    // repeat after a failure would find equal seeds, report no change and keep the outdated
    // record.
    if (changed) co_await store->remove(kSpk);
    co_await store->write(kSignSeed, sign.toString());
    co_await store->write(kDhSeed, dh.toString());
    const QJsonValue imported = bundle.value(QStringLiteral("counters"));
    if (imported.isObject()) {
        QJsonObject counters = co_await loadCounters(store);
        const QJsonObject incoming = imported.toObject();
        for (auto it = incoming.begin(); it != incoming.end(); ++it) {
            const std::optional<qint64> value = integerOf(it.value());
            if (!value) continue;
            const std::optional<qint64> local = integerOf(counters.value(it.key()));
            // Taking the larger value keeps ids from going backwards and being given out twice.
            // With local spk 3 and opk 10, and incoming spk 5 and opk 7, the result is spk 5 and
            // opk 10, and the next rotation uses 6. Counters known only locally stay, and incoming
            // values that are not integers are skipped.
            if (!local || *value > *local) counters.insert(it.key(), *value);
        }
        co_await store->write(kCounters, compact(counters));
    }
    co_return changed;
}

QCoro::Task<QJsonObject> localPublicBundleForUpload(Store store) {
    // The identity comes first because loadSpk may have to sign a new pre-key with it.
    const LocalIdentity identity = co_await ensureIdentity(store);
    const QJsonObject record = co_await loadSpk(store, identity);
    // The record stores only the seed, so the public half is derived again here. The bundle takes
    // that half, and the seed stays behind.
    const e2ee::KeyPair preKey = e2ee::x25519FromSeed(requiredSeed(record, kSpk));
    QJsonObject bundle;
    bundle.insert(QStringLiteral("identitySignPub"), e2ee::_b64(identity.signPub()));
    bundle.insert(QStringLiteral("identityDhPub"), e2ee::_b64(identity.dhPub()));
    bundle.insert(QStringLiteral("signedPreKeyId"), record.value(QStringLiteral("id")));
    bundle.insert(QStringLiteral("signedPreKeyPub"), e2ee::_b64(e2ee::publicKeyBytes(preKey)));
    bundle.insert(QStringLiteral("signedPreKeySig"), record.value(QStringLiteral("sig")));
    // The list is sent empty even when the store holds one-time pre-keys.
    bundle.insert(QStringLiteral("oneTimePreKeys"), QJsonArray());
    co_return bundle;
}

}  // namespace

E2eeKeyManager::E2eeKeyManager(std::shared_ptr<OwnedKeyStore> store)
    : _store(std::move(store)) {}

QString E2eeKeyManager::sessionKey(const QString &userId, const QString &deviceId) {
    if (deviceId.isEmpty()) return userId;
    // The separator keeps the two ids apart: without it, user "ab" with device "c" and user "a"
    // with device "bc" would share one session.
    return userId + QChar(0x1E) + deviceId;
}

// The leading :: is required in these forwarders. Inside a member the plain name finds the member
// itself, which hides the free coroutine. Passing _store copies the shared pointer into the
// coroutine's frame, which keeps the store alive until the task ends.
QCoro::Task<QString> E2eeKeyManager::ensureDeviceId() { return ::ensureDeviceId(_store); }
QCoro::Task<LocalIdentity> E2eeKeyManager::ensureIdentity() { return ::ensureIdentity(_store); }
QCoro::Task<bool> E2eeKeyManager::hasIdentity() { return ::hasIdentity(_store); }
QCoro::Task<e2ee::KeyPair> E2eeKeyManager::signedPreKeyPair(LocalIdentity identity) {
    return ::signedPreKeyPair(_store, std::move(identity));
}
QCoro::Task<qint64> E2eeKeyManager::rotateSignedPreKey(LocalIdentity identity) {
    return ::rotateSignedPreKey(_store, std::move(identity));
}
QCoro::Task<std::optional<e2ee::KeyPair>> E2eeKeyManager::consumeOneTimePreKey(qint64 id) {
    return ::consumeOneTimePreKey(_store, id);
}
QCoro::Task<std::optional<e2ee::RatchetState>> E2eeKeyManager::loadSession(QString key) {
    return ::loadSession(_store, std::move(key));
}
QCoro::Task<> E2eeKeyManager::saveSession(QString key, e2ee::RatchetState state) {
    return ::saveSession(_store, std::move(key), std::move(state));
}
QCoro::Task<> E2eeKeyManager::deleteSession(QString key) { return ::deleteSession(_store, std::move(key)); }
QCoro::Task<> E2eeKeyManager::markSessionInitiator(QString key) {
    return ::markSessionInitiator(_store, std::move(key));
}
QCoro::Task<std::optional<bool>> E2eeKeyManager::sessionInitiatedByMe(QString key) {
    return ::sessionInitiatedByMe(_store, std::move(key));
}
QCoro::Task<> E2eeKeyManager::markEncryptionEstablished(QString userId) {
    return ::markEncryptionEstablished(_store, std::move(userId));
}
QCoro::Task<std::optional<bool>> E2eeKeyManager::pinPeerIdentity(QString userId, QByteArray identitySignPub) {
    return ::pinPeerIdentity(_store, std::move(userId), std::move(identitySignPub));
}
QCoro::Task<qint64> E2eeKeyManager::bumpDecryptFailure(QString key) {
    return ::bumpDecryptFailure(_store, std::move(key));
}
QCoro::Task<> E2eeKeyManager::resetDecryptFailure(QString key) { return ::resetDecryptFailure(_store, std::move(key)); }
QCoro::Task<> E2eeKeyManager::bindOwner(QString userId) { return ::bindOwner(_store, std::move(userId)); }
QCoro::Task<std::optional<QJsonObject>> E2eeKeyManager::exportIdentityBundle() {
    return ::exportIdentityBundle(_store);
}
QCoro::Task<bool> E2eeKeyManager::importIdentityBundle(QJsonObject bundle) {
    return ::importIdentityBundle(_store, std::move(bundle));
}
QCoro::Task<> E2eeKeyManager::clearAllSessions() { return ::clearAllSessions(_store); }
QCoro::Task<QJsonObject> E2eeKeyManager::localPublicBundleForUpload() { return ::localPublicBundleForUpload(_store); }

#pragma once
// E2eeKeyManager: everything the receiving side of end-to-end encryption keeps for one account
// on this device (device id, identity keys, signed and one-time pre-keys, counters, ratchet
// sessions and their index, initiator markers, pinned peer keys, failure counts, the owner
// binding), read and written through the window's OwnedKeyStore on every call; nothing is kept
// in memory. Used by the envelope opening and the key vault, one call at a time on the
// facade's serial decrypt queue.

#include "crypto/e2ee_core.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

class OwnedKeyStore;

struct LocalIdentity {
    e2ee::KeyPair signKeys;  // Ed25519
    e2ee::KeyPair dhKeys;    // X25519
    QByteArray signPub() const { return e2ee::publicKeyBytes(signKeys); }
    QByteArray dhPub() const { return e2ee::publicKeyBytes(dhKeys); }
};

/// Every operation fails when the store does (including "Device key owner changed" once it is
/// closed), and with e2ee::FormatError when a strictly read record (session, signed pre-key,
/// counters, one-time pre-keys, identity seeds) does not parse; only the session index is read
/// leniently. The returned tasks keep the store alive; the manager itself may go away sooner.
class E2eeKeyManager {
public:
    explicit E2eeKeyManager(std::shared_ptr<OwnedKeyStore> store);

    /// The user id alone for an empty device id, else user id, U+001E, device id.
    static QString sessionKey(const QString &userId, const QString &deviceId);

    /// 32 lower-case hexadecimal digits, made from the secure random source on first use.
    QCoro::Task<QString> ensureDeviceId();
    QCoro::Task<LocalIdentity> ensureIdentity();
    QCoro::Task<bool> hasIdentity();
    QCoro::Task<e2ee::KeyPair> signedPreKeyPair(LocalIdentity identity);
    QCoro::Task<qint64> rotateSignedPreKey(LocalIdentity identity);
    /// The pair of that one-time pre-key, removed from the store; nothing for a negative or unknown id.
    QCoro::Task<std::optional<e2ee::KeyPair>> consumeOneTimePreKey(qint64 id);

    QCoro::Task<std::optional<e2ee::RatchetState>> loadSession(QString key);
    QCoro::Task<> saveSession(QString key, e2ee::RatchetState state);
    /// Deletes the session and its initiator marker; the index keeps the key.
    QCoro::Task<> deleteSession(QString key);
    QCoro::Task<> markSessionInitiator(QString key);
    /// True for a stored "1", false for another stored value, nothing when none is stored.
    QCoro::Task<std::optional<bool>> sessionInitiatedByMe(QString key);
    QCoro::Task<> markEncryptionEstablished(QString userId);
    /// Nothing when no key was pinned yet (this one is pinned now); else whether it equals the pin.
    QCoro::Task<std::optional<bool>> pinPeerIdentity(QString userId, QByteArray identitySignPub);
    QCoro::Task<qint64> bumpDecryptFailure(QString key);
    QCoro::Task<> resetDecryptFailure(QString key);

    /// Binds the store to `userId`; when another owner was bound, first clears its sessions,
    /// identity, pre-keys and counters (the device id and the pins stay). Empty does nothing.
    QCoro::Task<> bindOwner(QString userId);
    /// {"sign", "dh", "counters"}, or nothing when either seed is missing.
    QCoro::Task<std::optional<QJsonObject>> exportIdentityBundle();
    /// Adopts the bundle's seeds and raises the local counters to its larger ones; true when
    /// the identity changed (the signed pre-key is then dropped). False, writing nothing,
    /// when "sign" or "dh" is not a text.
    QCoro::Task<bool> importIdentityBundle(QJsonObject bundle);
    /// Deletes every indexed session with its failure count.
    QCoro::Task<> clearAllSessions();
    /// The device's public bundle for the server; makes the identity and signed pre-key when missing.
    QCoro::Task<QJsonObject> localPublicBundleForUpload();

private:
    std::shared_ptr<OwnedKeyStore> _store;
};

#pragma once
// Device pairing: a new device of an account shows a request token ("HDQ1") with its
// fingerprint; a trusted device checks the fingerprint and answers with an approval ("HDT1")
// that carries the vault secret sealed under a key only the two devices derive (X25519 of two
// ephemeral keys, HKDF over the transcript). VaultPairingRequest is a parsed request, used on
// both devices; VaultPairingSession is the requesting side and owns the ephemeral key pair.
// Synchronous, UI thread; the clock is injected so that tests can move it.

#include "crypto/e2ee_core.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

/// Milliseconds since the epoch.
using PairingClock = std::function<qint64()>;
/// The system clock.
qint64 pairingSystemNowMs();

class VaultPairingRequest {
public:
    static constexpr qint64 kValidityMs = 600'000;
    static constexpr qsizetype kMaxTokenLength = 768;

    QString token;
    QString requestId;
    QByteArray publicKey;  // the requester's 32-byte X25519 key
    QDateTime expiresAt;   // UTC

    /// Validates a request token for `account`; every failure is an e2ee::FormatError with its
    /// fixed text, an expired request or one more than 600 s ahead included.
    static VaultPairingRequest parse(const QString &token, const QString &account,
                                     const PairingClock &now = pairingSystemNowMs);

    /// 20 upper-case hexadecimal digits of the token's hash in 5 groups of 4.
    QString fingerprint() const;

    /// The approval token carrying `secret`, on the trusted device. FormatError for an expired
    /// request, a secret that is not 32 bytes or a fingerprint that differs from fingerprint().
    QString approve(const QByteArray &secret, const QString &fingerprint,
                    const PairingClock &now = pairingSystemNowMs) const;

    /// FormatError "Pairing request outside validity period" unless 0 < expiry - now <= 600 s.
    void _checkTime(const PairingClock &now) const;
};

class VaultPairingSession {
public:
    /// A new key pair and request token for `account`.
    static VaultPairingSession create(const QString &account, const PairingClock &now = pairingSystemNowMs);

    /// The vault secret of an approval of this request. The key pair is used once: a second
    /// call fails with StateError "Pairing session unavailable". FormatError for an approval
    /// of another request or account, an expired request or a box that does not open.
    QByteArray receive(const QString &approvalToken, const QString &account);
    /// Destroys the key pair; a second call does nothing.
    void cancel() { keyPair.reset(); }
    bool isCancelled() const { return !keyPair; }

    VaultPairingRequest request;
    QString account;
    std::optional<e2ee::KeyPair> keyPair;
    PairingClock now = pairingSystemNowMs;

private:
    bool _receiving = false;
};

namespace vault_pairing {

/// Unpadded Base64url.
QString _encode(const QByteArray &bytes);
/// Exactly `length` bytes from a canonical unpadded Base64url field; FormatError "Invalid
/// pairing token field" for a wrong length or alphabet, "Noncanonical pairing token field" otherwise.
QByteArray _decode(const QString &text, qsizetype length);
/// The account field: unpadded Base64url of 1 to 256 UTF-8 bytes ("Invalid pairing account").
QString _account(const QString &userId);
/// The fields of a token with `tag` and `count` fields.
QStringList _fields(const QString &token, const QString &tag, int count);
/// A canonical X25519 public key of full order ("Invalid pairing public key").
QByteArray _publicKey(const QString &text);
QByteArray _transcript(const QString &requestToken, const QString &approverKey);
QByteArray _transferKey(const std::optional<e2ee::KeyPair> &keyPair, const QByteArray &peerKey,
                        const QByteArray &transcript);

}  // namespace vault_pairing

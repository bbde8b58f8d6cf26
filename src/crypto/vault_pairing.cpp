/*
 * Carries the vault secret between two devices of an account in two dot-separated tokens.
 * VaultPairingSession::create publishes an ephemeral public key in a request; approve answers with
 * its own ephemeral public key and the secret sealed under a derived key; receive derives the same
 * key and opens the box. Both sides feed one transcript into the key derivation and the cipher, so
 * they must hold the same request token and approver key to agree.
 */
#include "crypto/vault_pairing.h"

#include "crypto/e2ee_labels.h"
#include "crypto/offline_snapshot_cipher.h"
#include "crypto/vault_recovery.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <openssl/crypto.h>

using e2ee::FormatError;
using e2ee::StateError;

namespace {

constexpr qsizetype kRequestIdBytes = 16;
// The nonce travels in front of the sealed secret and its tag: 12 + 32 + 16 = 60 bytes, or 80
// Base64url characters.
constexpr qsizetype kBoxBytes = e2ee::kNonceBytes + VaultRecovery::kSecretBytes + e2ee::kTagBytes;

/// Overwrites a secret's bytes before it is released.
void wipe(QByteArray &bytes) {
    // data() detaches a shared array, so the overwrite reaches the original bytes only if this
    // array is their sole holder.
    if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Wipes on every way out of the scope, exceptions included. It keeps a reference, so declare it
// after the array it guards; a value assigned later is covered too.
struct Wiped {
    QByteArray &bytes;
    ~Wiped() { wipe(bytes); }
};

}  // namespace

qint64 pairingSystemNowMs() { return QDateTime::currentMSecsSinceEpoch(); }

namespace vault_pairing {

QString _encode(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray _decode(const QString &text, qsizetype length) {
    static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The expected length is 8 * length / 6 rounded up: 16 bytes need 133 / 6 = 22 characters, 32
    // bytes need 43.
    if (text.size() != (8 * length + 5) / 6 || !alphabet.match(text).hasMatch()) {
        throw FormatError("Invalid pairing token field");
    }
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding);
    // 22 characters hold 132 bits but 16 bytes use only 128, so different last characters could
    // decode alike. Re-encoding admits one spelling per value, which matters because tokens are
    // compared and hashed as text.
    if (bytes.size() != length || _encode(bytes) != text) throw FormatError("Noncanonical pairing token field");
    return bytes;
}

QString _account(const QString &userId) {
    const QByteArray bytes = userId.toUtf8();
    // The limit counts UTF-8 bytes, not characters; 256 bytes become a field of 342 characters.
    if (bytes.isEmpty() || bytes.size() > 256) throw FormatError("Invalid pairing account");
    return _encode(bytes);
}

QStringList _fields(const QString &token, const QString &tag, int count) {
    if (token.size() > VaultPairingRequest::kMaxTokenLength) throw FormatError("Oversized pairing token");
    const QStringList fields = token.split(QLatin1Char('.'));
    // split keeps empty parts, so a token of bare dots can still have the right count; the
    // callers' checks on each field reject the empty ones.
    if (fields.size() != count || fields.first() != tag) throw FormatError("Invalid pairing token");
    return fields;
}

QByteArray _publicKey(const QString &text) {
    const QByteArray key = _decode(text, e2ee::kKeyBytes);
    const auto byte = [&key](int index) { return quint8(key.at(index)); };
    bool middleAllFf = true;
    bool restZero = true;
    for (int index = 1; index < 31; ++index) {
        middleAllFf = middleAllFf && byte(index) == 0xFF;
        restZero = restZero && byte(index) == 0;
    }
    restZero = restZero && byte(31) == 0;
    // The key is little-endian and must be below 2^255 - 19, whose bytes are ED, thirty times FF,
    // then 7F. With that top and middle, a first byte of EC passes and ED fails.
    const bool notReduced = byte(31) > 0x7F || (byte(31) == 0x7F && byte(0) >= 0xED && middleAllFf);
    // Catches the values 0 and 1 only; other low-order points show up in _transferKey as an
    // all-zero shared secret.
    const bool lowOrder = byte(0) <= 1 && restZero;
    if (notReduced || lowOrder) throw FormatError("Invalid pairing public key");
    return key;
}

QByteArray _transcript(const QString &requestToken, const QString &approverKey) {
    // The separator cannot occur in a parsed request token, so the two parts stay distinct. Both
    // devices must build these bytes identically.
    return QByteArray(e2ee::kPairingTranscriptLabel) + requestToken.toUtf8() + "|HDT1|" + approverKey.toUtf8();
}

QByteArray _transferKey(const std::optional<e2ee::KeyPair> &keyPair, const QByteArray &peerKey,
                        const QByteArray &transcript) {
    if (!keyPair) throw StateError("Pairing session unavailable");
    QByteArray shared;
    Wiped guard{shared};
    try {
        shared = e2ee::_dh(*keyPair, peerKey);
    } catch (const FormatError &) {
        throw FormatError("Invalid pairing key agreement");
    }
    // An all-zero result does not depend on the private key, so a key derived from it would not be
    // secret.
    if (shared == QByteArray(e2ee::kKeyBytes, '\0')) throw FormatError("Invalid pairing key agreement");
    const QByteArray salt = QCryptographicHash::hash(transcript, QCryptographicHash::Sha256);
    return e2ee::_hkdf32(salt, shared, QByteArray(e2ee::kPairingTransferInfo));
}

}  // namespace vault_pairing

VaultPairingRequest VaultPairingRequest::parse(const QString &token, const QString &account, const PairingClock &now) {
    const QStringList fields = vault_pairing::_fields(token, QStringLiteral("HDQ1"), 5);
    if (fields.at(1) != vault_pairing::_account(account)) throw FormatError("Wrong pairing account");
    // Called only for its checks; the request keeps the field as text, which approve echoes and
    // receive compares.
    vault_pairing::_decode(fields.at(2), kRequestIdBytes);
    static const QRegularExpression expiryShape(QStringLiteral("^[1-9][0-9]{0,12}$"));
    if (!expiryShape.match(fields.at(3)).hasMatch()) throw FormatError("Invalid pairing expiry");
    VaultPairingRequest request;
    request.publicKey = vault_pairing::_publicKey(fields.at(4));
    request.token = token;
    request.requestId = fields.at(2);
    request.expiresAt = QDateTime::fromMSecsSinceEpoch(fields.at(3).toLongLong(), Qt::UTC);
    request._checkTime(now);
    return request;
}

void VaultPairingRequest::_checkTime(const PairingClock &now) const {
    const qint64 left = expiresAt.toMSecsSinceEpoch() - now();
    // Exactly kValidityMs left is accepted: a request made at 1,000,000 expires at 1,600,000 and
    // must pass when create parses it in the same millisecond.
    if (left <= 0 || left > kValidityMs) throw FormatError("Pairing request outside validity period");
}

QString VaultPairingRequest::fingerprint() const {
    const QByteArray digest = QCryptographicHash::hash(QByteArray(e2ee::kPairingFingerprintLabel) + token.toUtf8(),
                                                       QCryptographicHash::Sha256);
    return VaultRecovery::_group(VaultRecovery::_hex(digest.left(10)), 4);
}

QString VaultPairingRequest::approve(const QByteArray &secret, const QString &givenFingerprint,
                                     const PairingClock &now) const {
    _checkTime(now);
    VaultRecovery::_checkSecret(secret);
    if (givenFingerprint != fingerprint()) throw FormatError("Pairing fingerprint mismatch");
    std::optional<e2ee::KeyPair> keyPair = e2ee::newX25519KeyPair();
    const QString approverKey = vault_pairing::_encode(e2ee::publicKeyBytes(*keyPair));
    const QByteArray transcript = vault_pairing::_transcript(token, approverKey);
    QByteArray transferKey = vault_pairing::_transferKey(keyPair, publicKey, transcript);
    Wiped guard{transferKey};
    // The approver's private key has no use once the transfer key exists, so it goes before
    // sealing.
    keyPair.reset();
    const QByteArray nonce = VaultRecovery::_randomBytes(e2ee::kNonceBytes);
    const QByteArray box = nonce + OfflineSnapshotCipher::seal(transferKey, nonce, transcript, secret);
    // Checked again so that a request which expired during the work yields no approval.
    _checkTime(now);
    return QStringLiteral("HDT1.") + requestId + QLatin1Char('.') + approverKey + QLatin1Char('.') +
           vault_pairing::_encode(box);
}

VaultPairingSession VaultPairingSession::create(const QString &account, const PairingClock &now) {
    const QString accountField = vault_pairing::_account(account);
    VaultPairingSession session;
    session.keyPair = e2ee::newX25519KeyPair();
    session.account = account;
    session.now = now;
    try {
        const QString publicKey = vault_pairing::_encode(e2ee::publicKeyBytes(*session.keyPair));
        const qint64 expiry = now() + VaultPairingRequest::kValidityMs;
        const QString requestId = vault_pairing::_encode(VaultRecovery::_randomBytes(kRequestIdBytes));
        const QString token = QStringLiteral("HDQ1.") + accountField + QLatin1Char('.') + requestId + QLatin1Char('.') +
                              QString::number(expiry) + QLatin1Char('.') + publicKey;
        // Parsing its own token puts a new request through the same checks the other device
        // applies and fills in the fields.
        session.request = VaultPairingRequest::parse(token, account, now);
    } catch (...) {
        session.cancel();
        throw;
    }
    return session;
}

QByteArray VaultPairingSession::receive(const QString &approvalToken, const QString &forAccount) {
    // Only a successful call uses up the key pair. After a failed check or a box that does not
    // open it stays, so another approval can be tried until the request expires.
    if (_receiving || !keyPair) throw StateError("Pairing session unavailable");
    if (forAccount != account) throw FormatError("Wrong pairing account");
    request._checkTime(now);
    const QStringList fields = vault_pairing::_fields(approvalToken, QStringLiteral("HDT1"), 4);
    if (fields.at(1) != request.requestId) throw FormatError("Wrong pairing request");
    const QByteArray approverKey = vault_pairing::_publicKey(fields.at(2));
    const QByteArray box = vault_pairing::_decode(fields.at(3), kBoxBytes);
    const QByteArray transcript = vault_pairing::_transcript(request.token, fields.at(2));
    _receiving = true;
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{_receiving};
    QByteArray transferKey = vault_pairing::_transferKey(keyPair, approverKey, transcript);
    Wiped guard{transferKey};
    QByteArray secret =
        e2ee::_aeadOpen(transferKey, box.left(e2ee::kNonceBytes), box.mid(e2ee::kNonceBytes), transcript);
    // The key pair may have been dropped since the first check; a canceled session must not hand
    // out the secret.
    if (!keyPair) throw StateError("Pairing session canceled");
    request._checkTime(now);
    cancel();
    return secret;
}

/*
 * Turns the vault secret into a recovery code and back, and uses it as the key that seals vault
 * entries. Sealing and opening both rebuild the entry's context from account, kind and name and
 * pass it to the cipher as associated data, so an entry opens only under the identifiers it was
 * sealed with. Text that comes out must also be strict UTF-8 before it is returned or parsed. The
 * class keeps no state; the secret is passed in on each call.
 */
#include "crypto/vault_recovery.h"

#include "crypto/e2ee_core.h"
#include "crypto/e2ee_labels.h"
#include "crypto/offline_snapshot_cipher.h"
#include "services/secure_random.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>

using e2ee::FormatError;

namespace {

constexpr qsizetype kChecksumBytes = 4;

// Detects typing errors in a recovery code. The label keeps this hash apart from other hashes of
// the same secret.
QByteArray checksumOf(const QByteArray &secret) {
    QByteArray input(e2ee::kRecoveryChecksumLabel);
    input += secret;
    return QCryptographicHash::hash(input, QCryptographicHash::Sha256).left(kChecksumBytes);
}

}  // namespace

QByteArray VaultRecovery::generateSecret() { return _randomBytes(kSecretBytes); }

void VaultRecovery::_checkSecret(const QByteArray &secret) {
    if (secret.size() != kSecretBytes) throw FormatError("Invalid vault secret");
}

QString VaultRecovery::_hex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

QString VaultRecovery::_group(const QString &text, int size) {
    QStringList pieces;
    // The last piece may be short: ABCDEFGHIJ with size 4 gives ABCD-EFGH-IJ.
    for (qsizetype at = 0; at < text.size(); at += size) pieces.append(text.mid(at, size));
    return pieces.join(QLatin1Char('-'));
}

QByteArray VaultRecovery::_randomBytes(int count) { return secureRandomBytes(count); }

std::optional<QString> VaultRecovery::_strictUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts lazily, so the assignment to a QString must come before hasError(). The
    // Stateless flag makes a sequence cut off at the end an error too.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QString VaultRecovery::encodeCode(const QByteArray &secret) {
    _checkSecret(secret);
    // 32 secret bytes and 4 checksum bytes make 72 digits in 9 groups; with 8 hyphens and the
    // 4-character prefix that is 84, kCodeLength.
    return QStringLiteral("HD1-") + _group(_hex(secret + checksumOf(secret)), 8);
}

QByteArray VaultRecovery::decodeCode(const QString &code) {
    static const QRegularExpression shape(QStringLiteral("^HD1-(?:[0-9A-F]{8}-){8}[0-9A-F]{8}$"));
    // The size test is needed beside the pattern, because $ also matches before a final line
    // break.
    if (code.size() != kCodeLength || !shape.match(code).hasMatch()) throw FormatError("Invalid recovery code");
    QString digits = code.mid(4);
    digits.remove(QLatin1Char('-'));
    const QByteArray secret = QByteArray::fromHex(digits.left(kSecretBytes * 2).toLatin1());
    // The first 64 digits are the secret; encoding it again recomputes the checksum, so a wrong
    // digit in either part makes the codes differ.
    if (encodeCode(secret) != code) throw FormatError("Invalid recovery code checksum");
    return secret;
}

QByteArray VaultRecovery::_context(const QString &account, const std::optional<QString> &name) {
    if (account.isEmpty() || (name && name->isEmpty())) throw FormatError("Missing vault entry identifier");
    // JSON quoting keeps the parts apart whatever characters they contain. A history entry named
    // identity has four elements and so never equals the identity context. Any change to these
    // bytes would make stored entries impossible to open.
    QJsonArray parts{QString::fromLatin1(e2ee::kVaultEntryLabel), account};
    if (name) {
        parts.append(QStringLiteral("history"));
        parts.append(*name);
    } else {
        parts.append(QStringLiteral("identity"));
    }
    return QJsonDocument(parts).toJson(QJsonDocument::Compact);
}

QByteArray VaultRecovery::_seal(const QByteArray &secret, const QByteArray &context, const QByteArray &plaintext) {
    _checkSecret(secret);
    // The secret is the key for many entries, so each sealing needs a fresh nonce; repeating one
    // under the same key breaks the cipher's protection.
    const QByteArray nonce = _randomBytes(e2ee::kNonceBytes);
    QByteArray sealed(1, kVersion);
    sealed += nonce;
    sealed += OfflineSnapshotCipher::seal(secret, nonce, context, plaintext);
    return sealed;
}

QByteArray VaultRecovery::_open(const QByteArray &secret, const QByteArray &context, const QByteArray &sealed) {
    _checkSecret(secret);
    // The shortest valid entry is 1 + 12 + 16 = 29 bytes, an empty plaintext. The size test comes
    // first so that at(0) is never reached on empty input.
    if (sealed.size() < 1 + e2ee::kNonceBytes + e2ee::kTagBytes || sealed.at(0) != kVersion) {
        throw FormatError("Invalid vault entry");
    }
    return e2ee::_aeadOpen(secret, sealed.mid(1, e2ee::kNonceBytes), sealed.mid(1 + e2ee::kNonceBytes), context);
}

QByteArray VaultRecovery::sealIdentity(const QByteArray &secret, const QString &account, const QJsonObject &identity) {
    return _seal(secret, _context(account, std::nullopt), QJsonDocument(identity).toJson(QJsonDocument::Compact));
}

QJsonValue VaultRecovery::openIdentity(const QByteArray &secret, const QString &account, const QByteArray &sealed) {
    const std::optional<QString> text = _strictUtf8(_open(secret, _context(account, std::nullopt), sealed));
    if (!text) throw FormatError("Invalid backup identity");
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw FormatError("Invalid backup identity");
    if (document.isObject()) return document.object();
    // An array is passed on as it is, so the caller must check for an object.
    if (document.isArray()) return document.array();
    return QJsonValue();
}

QByteArray VaultRecovery::sealHistory(const QByteArray &secret, const QString &account, const QString &name,
                                      const QString &text) {
    return _seal(secret, _context(account, name), text.toUtf8());
}

QString VaultRecovery::openHistory(const QByteArray &secret, const QString &account, const QString &name,
                                   const QByteArray &sealed) {
    std::optional<QString> text = _strictUtf8(_open(secret, _context(account, name), sealed));
    if (!text) throw FormatError("Invalid backup history text");
    return std::move(*text);
}

QByteArray VaultRecovery::writeProof(const QByteArray &secret, const QString &userId) {
    _checkSecret(secret);
    // The same secret and user id always give the same proof, and the proof does not reveal the
    // secret.
    return e2ee::_hmac(secret, QByteArray(e2ee::kVaultWriteProofLabel) + userId.toUtf8());
}

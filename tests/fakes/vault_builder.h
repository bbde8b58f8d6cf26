#pragma once
// Vault contents written the way another device (or the old password backup) writes them, on
// bare OpenSSL, so that a fault in the client's sealing cannot hide behind the same fault in
// the fixture. Shares only the fixed labels with the client.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace tolvar {
class E2eeBackupResponse;
}

namespace vault_test {

/// ChaCha20-Poly1305 of `plaintext`: ciphertext followed by the 16-byte tag.
QByteArray aeadSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad, const QByteArray &plaintext);
QByteArray sha256(const QByteArray &data);

// Version 2 (recovery secret).
/// The associated data of an entry: [label, account, "identity"] or [label, account, "history", name].
QByteArray entryContext(const QString &account, const QString &name = {});
/// 0x02, nonce, ciphertext, tag.
QByteArray sealEntry(const QByteArray &secret, const QByteArray &context, const QByteArray &plaintext);
QByteArray sealIdentityEntry(const QByteArray &secret, const QString &account, const QJsonObject &identity);
QByteArray sealHistoryEntry(const QByteArray &secret, const QString &account, const QString &name, const QString &text);

// Version 1 (legacy password).
/// PBKDF2-HMAC-SHA256, 210000 rounds, salt "qarnit/lobe/mistra/z9/" + user id.
QByteArray legacyKey(const QString &password, const QString &userId);
/// Nonce, ciphertext, tag; no associated data.
QByteArray legacyBox(const QByteArray &key, const QByteArray &plaintext);
/// A version-1 vault: identity box (when `identity` is not empty) and one box per text.
tolvar::E2eeBackupResponse legacyVault(const QByteArray &key, const QJsonObject &identity,
                                       const QList<QPair<QString, QString>> &texts,
                                       const QByteArray &revision = "rev-1");

/// An identity bundle of two fixed seeds.
QJsonObject identityBundle(char signSeed, char dhSeed);

}  // namespace vault_test

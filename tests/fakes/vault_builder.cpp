/*
 * Produces encrypted vault entries in two formats and assembles a complete vault of the older one.
 * Both formats pass through aeadSeal with a fresh random nonce, so sealing the same text twice
 * gives different bytes. The newer one uses the secret directly as key and binds each entry to its
 * context; the older one derives its key from a password and binds nothing.
 */
#include "fakes/vault_builder.h"

#include "crypto/e2ee_labels.h"

#include "chat.pb.h"

#include <QJsonDocument>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace vault_test {

namespace {

const unsigned char *u(const QByteArray &bytes) { return reinterpret_cast<const unsigned char *>(bytes.constData()); }

QByteArray random(int count) {
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1) throw std::runtime_error("RAND_bytes");
    return bytes;
}

QByteArray jsonString(const QString &text) {
    // Plain ASCII and UTF-8 without characters that need escaping is all the tests use.
    return '"' + text.toUtf8() + '"';
}

}  // namespace

// OpenSSL reads 32 bytes of `key` and 12 of `nonce` without seeing the array sizes, so callers
// must pass exactly these lengths.
QByteArray aeadSeal(const QByteArray &key, const QByteArray &nonce, const QByteArray &aad,
                    const QByteArray &plaintext) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The cipher keeps the length, so 5 bytes of text give 21 bytes, with the tag at offset 5.
    QByteArray out(plaintext.size() + 16, '\0');
    int length = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // The order is fixed: associated data first, marked by a null output, then the text, and the
    // tag only after the final call.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, u(key), u(nonce)) != 1 ||
        (!aad.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &length, u(aad), int(aad.size())) != 1) ||
        EVP_EncryptUpdate(ctx.get(), o, &length, u(plaintext), int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, o + plaintext.size()) != 1) {
        throw std::runtime_error("seal failed");
    }
    return out;
}

QByteArray sha256(const QByteArray &data) {
    QByteArray digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(u(data), size_t(data.size()), reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}

// Opening an entry needs the same associated data byte for byte, so the array is built by hand
// without spaces. An empty `name` selects the identity form, so a history entry needs a name.
QByteArray entryContext(const QString &account, const QString &name) {
    QByteArray context = "[" + jsonString(QString::fromLatin1(e2ee::kVaultEntryLabel)) + "," + jsonString(account);
    context += name.isEmpty() ? QByteArray(",\"identity\"]") : ",\"history\"," + jsonString(name) + "]";
    return context;
}

QByteArray sealEntry(const QByteArray &secret, const QByteArray &context, const QByteArray &plaintext) {
    const QByteArray nonce = random(12);
    // Adds 29 bytes in all: 1 for the version, 12 for the nonce and 16 for the tag, so 5 bytes
    // become 34.
    return QByteArray(1, '\x02') + nonce + aeadSeal(secret, nonce, context, plaintext);
}

QByteArray sealIdentityEntry(const QByteArray &secret, const QString &account, const QJsonObject &identity) {
    return sealEntry(secret, entryContext(account), QJsonDocument(identity).toJson(QJsonDocument::Compact));
}

QByteArray sealHistoryEntry(const QByteArray &secret, const QString &account, const QString &name,
                            const QString &text) {
    return sealEntry(secret, entryContext(account, name), text.toUtf8());
}

// The same password and user id give the same key again, while another user id changes the salt
// and so the key.
QByteArray legacyKey(const QString &password, const QString &userId) {
    const QByteArray secret = password.toUtf8();
    const QByteArray salt = "qarnit/lobe/mistra/z9/" + userId.toUtf8();
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), u(salt), int(salt.size()), 210000, EVP_sha256(), 32,
                      reinterpret_cast<unsigned char *>(key.data()));
    return key;
}

// Has no version byte in front, unlike sealEntry: 5 bytes become 33.
QByteArray legacyBox(const QByteArray &key, const QByteArray &plaintext) {
    const QByteArray nonce = random(12);
    return nonce + aeadSeal(key, nonce, {}, plaintext);
}

tolvar::E2eeBackupResponse legacyVault(const QByteArray &key, const QJsonObject &identity,
                                       const QList<QPair<QString, QString>> &texts, const QByteArray &revision) {
    tolvar::E2eeBackupResponse vault;
    vault.set_vault_version(1);
    vault.set_supported_version(2);
    vault.set_revision(revision.toStdString());
    // An empty identity leaves both fields unset, which describes a vault with history only.
    if (!identity.isEmpty()) {
        vault.set_identity_present(true);
        vault.set_identity_blob(legacyBox(key, QJsonDocument(identity).toJson(QJsonDocument::Compact)).toStdString());
    }
    for (const auto &[id, text] : texts) {
        auto *entry = vault.add_history();
        entry->set_msg_id(id.toStdString());
        entry->set_blob(legacyBox(key, text.toUtf8()).toStdString());
    }
    return vault;
}

// Each seed is one byte repeated 32 times, which is 44 characters in base64, so equal arguments
// give equal bundles.
QJsonObject identityBundle(char signSeed, char dhSeed) {
    return QJsonObject{{QStringLiteral("sign"), QString::fromLatin1(QByteArray(32, signSeed).toBase64())},
                       {QStringLiteral("dh"), QString::fromLatin1(QByteArray(32, dhSeed).toBase64())}};
}

}  // namespace vault_test

/*
 * Derives a 32-byte key from the account password and user id, opens boxes with it, and takes a
 * snapshot of a server response to measure progress against. A box goes through open for the bytes
 * and openJson for strict UTF-8 and JSON, and a failure at either stage comes back as an empty
 * optional. LegacyVaultProgress copies the response's records at construction, and matches later
 * tells whether another response still describes the same vault.
 */
#include "crypto/account_backup.h"

#include "crypto/e2ee_core.h"
#include "crypto/e2ee_errors.h"
#include "crypto/offline_snapshot_cipher.h"
#include "crypto/vault_recovery.h"

#include "chat.pb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <openssl/evp.h>

#include <stdexcept>

QByteArray AccountBackup::_deriveKeyBytes(const QString &password, const QString &userId) {
    const QByteArray secret = password.toUtf8();
    // The user id is part of the salt, so two accounts with the same password get different keys.
    const QByteArray salt = QByteArray(kSaltPrefix) + userId.toUtf8();
    QByteArray key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), kIterations,
                          EVP_sha256(), int(key.size()), reinterpret_cast<unsigned char *>(key.data())) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return key;
}

QCoro::Task<QByteArray> AccountBackup::deriveKey(QString password, QString userId) {
    co_return co_await QtConcurrent::run(&AccountBackup::_deriveKeyBytes, password, userId);
}

std::optional<QByteArray> AccountBackup::open(const QByteArray &key, const QByteArray &box) {
    // The shortest box is 12 + 16 = 28 bytes, a nonce and a tag around an empty plaintext.
    // Checking here keeps left and mid below from cutting a box that is too short.
    if (key.size() != 32 || box.size() < e2ee::kNonceBytes + e2ee::kTagBytes) return std::nullopt;
    try {
        return OfflineSnapshotCipher::unseal(key, box.left(e2ee::kNonceBytes), QByteArray(),
                                             box.mid(e2ee::kNonceBytes));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

std::optional<QJsonValue> AccountBackup::openJson(const QByteArray &key, const QByteArray &box) {
    const std::optional<QByteArray> plain = open(key, box);
    if (!plain) return std::nullopt;
    const std::optional<QString> text = VaultRecovery::_strictUtf8(*plain);
    if (!text) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    if (document.isObject()) return QJsonValue(document.object());
    if (document.isArray()) return QJsonValue(document.array());
    return std::nullopt;
}

namespace {

QByteArray bytesOf(const std::string &bytes) { return QByteArray(bytes.data(), qsizetype(bytes.size())); }

}  // namespace

LegacyVaultProgress::LegacyVaultProgress(QString forAccount, const tolvar::E2eeBackupResponse &response)
    : account(std::move(forAccount)),
      revision(bytesOf(response.revision())),
      identityBlob(bytesOf(response.identity_blob())) {
    // After this loop the ids are unique and non-empty, so entries and order have the same size as
    // the response's history.
    for (const auto &entry : response.history()) {
        const QString id = QString::fromStdString(entry.msg_id());
        if (id.isEmpty() || entries.contains(id)) throw e2ee::FormatError("Invalid legacy history index");
        entries.insert(id, bytesOf(entry.blob()));
        order.append(id);
    }
}

bool LegacyVaultProgress::matches(const QString &forAccount, const tolvar::E2eeBackupResponse &response) const {
    if (forAccount != account || bytesOf(response.revision()) != revision ||
        bytesOf(response.identity_blob()) != identityBlob || response.history_size() != entries.size()) {
        return false;
    }
    // The sizes are already equal, so distinct ids that are each found in entries prove the same
    // set, in whatever order they arrive. Without seen, stored a and b would match a response
    // listing a twice.
    QSet<QString> seen;
    for (const auto &entry : response.history()) {
        const QString id = QString::fromStdString(entry.msg_id());
        if (seen.contains(id)) return false;
        seen.insert(id);
        const auto stored = entries.constFind(id);
        if (stored == entries.constEnd() || *stored != bytesOf(entry.blob())) return false;
    }
    return true;
}

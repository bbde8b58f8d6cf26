#pragma once
// The legacy password backup: version 1 of the server vault held the identity bundle and the
// history texts sealed under a key derived from the account password. AccountBackup derives
// that key (on a worker thread) and opens its boxes; LegacyVaultProgress records how far the
// records of one version-1 vault are open. Nothing here writes a version-1 vault.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tolvar {
class E2eeBackupResponse;
}

class AccountBackup {
public:
    static constexpr int kIterations = 210000;
    static constexpr char kSaltPrefix[] = "qarnit/lobe/mistra/z9/";

    /// PBKDF2-HMAC-SHA256 of the password, on a background worker (the UI thread never runs it).
    static QCoro::Task<QByteArray> deriveKey(QString password, QString userId);
    /// The same derivation, synchronous, for the worker.
    static QByteArray _deriveKeyBytes(const QString &password, const QString &userId);
    /// The plaintext of a box (12-byte nonce, ciphertext, 16-byte tag); nothing on any failure.
    static std::optional<QByteArray> open(const QByteArray &key, const QByteArray &box);
    /// A box's strict-UTF-8 JSON value; nothing when it does not open, decode or parse.
    static std::optional<QJsonValue> openJson(const QByteArray &key, const QByteArray &box);
};

class LegacyVaultProgress {
public:
    /// FormatError "Invalid legacy history index" for an empty or repeated message id.
    LegacyVaultProgress(QString account, const tolvar::E2eeBackupResponse &response);

    /// The same account, revision, identity blob and entries, byte for byte.
    bool matches(const QString &account, const tolvar::E2eeBackupResponse &response) const;

    int total() const { return int(entries.size()) + (identityBlob.isEmpty() ? 0 : 1); }
    int opened() const { return int(openedTexts.size()) + (identity ? 1 : 0); }
    bool complete() const { return opened() == total(); }
    bool hasTried(const QByteArray &key) const { return triedKeys.contains(key); }

    QString account;
    QByteArray revision;
    QByteArray identityBlob;
    QList<QString> order;                // message ids in vault order
    QHash<QString, QByteArray> entries;  // message id -> box
    QHash<QString, QString> openedTexts;
    std::optional<QJsonObject> identity;
    QList<QByteArray> triedKeys;
};

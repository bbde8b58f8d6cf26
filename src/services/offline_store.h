#pragma once
// The sealed offline snapshots of a window's chat list and recent histories, per account, in the
// "tolvar_offline" folder of the application-support folder. Used by AppState's start-up restore
// and its snapshot timers. Nothing here throws; every file job runs one after another.

#include "crypto/offline_snapshot_cipher.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <coroutine>
#include <deque>
#include <optional>

namespace platform {
class SecureStore;
}

class OfflineStore {
public:
    /// `store` holds the wrap key and must outlive this object; `baseDir` empty means the
    /// application-support folder. The store must outlive the jobs it starts (one per process).
    explicit OfflineStore(platform::SecureStore *store, QString baseDir = {});

    /// Selects the account whose snapshots are read and written; empty: none.
    void use(const QString &userId);

    /// Keeps the first 200 chats.
    QCoro::Task<> saveChats(QList<QJsonObject> chats);
    /// Keeps the last 60 messages, oldest first.
    QCoro::Task<> saveHistory(QString chatId, QList<QJsonObject> messages);
    /// None when nothing readable is stored; a list keeps only its JSON objects.
    QCoro::Task<std::optional<QList<QJsonObject>>> loadChats();
    QCoro::Task<std::optional<QList<QJsonObject>>> loadHistory(QString chatId);
    /// The account's drafts, one object per chat; at most 200 kept.
    QCoro::Task<> saveDrafts(QList<QJsonObject> drafts);
    QCoro::Task<std::optional<QList<QJsonObject>>> loadDrafts();
    /// Deletes the current account's snapshot files.
    QCoro::Task<> clear();

    /// FNV-1a 64 of the UTF-8 bytes, as a signed hexadecimal number padded to 16 characters.
    static QString _hashId(const QString &text);

    static constexpr int kMaxChats = 200;
    static constexpr int kMaxMessages = 60;
    /// JSON texts longer than this are decoded on a worker thread.
    static constexpr qsizetype kInlineDecodeChars = 49152;

private:
    class Turn;
    Turn _serial();
    void _release();

    std::optional<QString> _directory();
    std::optional<QString> _file(const QString &ownerKey, const QString &name);
    QCoro::Task<> _write(QString name, QJsonArray list);
    QCoro::Task<std::optional<QList<QJsonObject>>> _readList(QString name);

    platform::SecureStore *_store;
    QString _baseDir;
    std::optional<QString> _ownerKey;
    std::optional<QString> _folder;
    std::optional<OfflineSnapshotCipher> _cipher;
    bool _isBusy = false;
    bool _hasReportedKeyLoss = false;
    std::deque<std::coroutine_handle<>> _waiting;
};

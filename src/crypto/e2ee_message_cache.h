#pragma once
// E2eeMessageCache: the opened texts of encrypted messages of one account, kept in the secure
// store (under "e2eecache.v2.<account>.id.<slot>") with a boolean preference of the same name as
// the index of stored slots, since the secure store cannot list its names. The facade owns one
// per signed-in account, reads it before opening an envelope and writes every opened text; the
// key vault backs it up through exportAll and restores it through importEntries. UI thread only.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace platform {
class SecureStore;
class PreferencesStore;
}  // namespace platform

class E2eeMessageCache : public std::enable_shared_from_this<E2eeMessageCache> {
public:
    /// The limit of one secure-store call; a store that does not answer counts as a failure.
    static constexpr std::chrono::milliseconds kStoreLimit{8000};

    /// Made through create(): running operations keep the instance alive.
    static std::shared_ptr<E2eeMessageCache> create(QString accountUserId, platform::SecureStore &secure,
                                                    platform::PreferencesStore &preferences,
                                                    std::chrono::milliseconds storeLimit = kStoreLimit);

    /// "e2eecache.v2.", the padded Base64url of the account's UTF-8 bytes and "."; empty for an
    /// empty account.
    static QString prefixFor(const QString &accountUserId);
    /// The first 16 bytes of SHA-256 over the envelope text's UTF-8, as padded Base64url.
    static QString blobKey(const QString &envelopeText);

    const QString &prefix() const { return _prefix; }
    /// Bound to an account and not closed. An inactive cache reads nothing and writes nothing.
    bool active() const { return !_prefix.isEmpty() && !_closed; }
    /// For good: clears memory; every later call, and every call waiting now, does nothing.
    void close();

    /// The opened text of message `messageId` whose encrypted form is `envelopeText`. With an
    /// empty envelope the slot last used for the id (or its plain slot). `allowLegacy` also
    /// accepts the id's plain slot, which may hold an earlier revision's text: only for
    /// messages that were never edited.
    QCoro::Task<std::optional<QString>> get(QString messageId, QString envelopeText, bool allowLegacy = false);
    /// What get() would give from memory alone, without waiting: for a page shown again.
    std::optional<QString> cached(const QString &messageId, const QString &envelopeText) const;
    /// One message of a page for getMany().
    struct Lookup {
        QString messageId;
        QString envelopeText;
        bool allowLegacy = false;
    };
    /// What get() gives for each lookup, in order, in one pass: a page opened after a restart
    /// reads one store entry per message without a chain of calls around each read. Empty
    /// when the cache is closed before it ends.
    QCoro::Task<QList<std::optional<QString>>> getMany(QList<Lookup> lookups);
    /// Stores the opened text under the envelope's revision slot; an empty id stores nothing.
    QCoro::Task<> put(QString messageId, QString text, QString envelopeText);
    /// Adds the slots that hold no text yet, in order; the number added.
    QCoro::Task<int> importEntries(QList<std::pair<QString, QString>> entries);
    /// Every slot known in memory or listed in the index, with its text.
    QCoro::Task<QHash<QString, QString>> exportAll();
    QCoro::Task<bool> hasEntries();

    /// "rev.<blob key>.<message id>".
    static QString _revision(const QString &messageId, const QString &blobKey);

private:
    E2eeMessageCache(QString prefix, platform::SecureStore &secure, platform::PreferencesStore &preferences,
                     std::chrono::milliseconds storeLimit);

    /// Where a message's text lives for an envelope, and the text when memory holds it.
    struct Place {
        QString blob;
        QString revision;
        std::optional<QString> held;
    };
    /// The lookup step of get() and getMany(), without waiting: the envelope's revision slot,
    /// and its text from memory (then noted as the id's last slot).
    Place _place(const QString &messageId, const QString &envelopeText);
    /// Keeps a text read from the revision slot in memory and notes the slot as the id's last.
    void _keepRead(const QString &messageId, const QString &revision, const QString &text);

    /// A secure-store call awaited in place (no coroutine of its own, so no extra hop per
    /// entry of a page or a restore): a failure is logged and reads as nothing, or as not
    /// written. Defined in the .cpp.
    template <typename T>
    class StoreCall;
    /// The secure store's text of `key`; nothing when absent or when the store fails.
    StoreCall<std::optional<QString>> _read(const QString &key);
    /// Writes the text; true once it reached the store. The caller indexes it with _indexWritten.
    StoreCall<void> _write(const QString &key, QString text);
    /// The write step's end: the index names only texts that reached the store, and a closed
    /// cache writes nothing more.
    void _indexWritten(const QString &key, bool written);

    QCoro::Task<std::optional<QString>> _readSlot(QString slot);
    /// get() once the revision slot is known to hold nothing in memory: the slot in the store,
    /// then the old blob entry, then (with `allowLegacy`) the plain slot.
    QCoro::Task<std::optional<QString>> _getStored(QString messageId, QString blob, QString revision, bool allowLegacy);
    /// The older places of a text whose revision slot is empty: the blob entry (migrated to
    /// the revision slot), then with `allowLegacy` the plain slot.
    QCoro::Task<std::optional<QString>> _getOlder(QString messageId, QString blob, QString revision, bool allowLegacy);
    QCoro::Task<> _putSlot(QString slot, QString text);
    QString _slotKey(const QString &slot) const;

    const QString _prefix;
    platform::SecureStore &_secure;
    platform::PreferencesStore &_preferences;
    const std::chrono::milliseconds _storeLimit;
    bool _closed = false;
    QHash<QString, QString> _texts;      // slot -> text, every slot read or written in this life
    QHash<QString, QString> _lastSlots;  // message id -> revision slot last used for it
};

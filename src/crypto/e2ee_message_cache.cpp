/*
 * Keeps opened message texts in memory and in the secure store, with preferences listing the
 * stored keys. A lookup tries memory, then the revision slot in the store, then the older blob
 * entry and, if allowed, the slot named by the plain message id. Public operations that wait hold
 * a shared pointer to the instance, and active() is checked again after store calls because
 * close() can run during a wait. Writes fill memory first, so a text whose store write fails stays
 * readable until the cache is closed or destroyed.
 */
#include "crypto/e2ee_message_cache.h"

#include "crypto/e2ee_core.h"
#include "platform/preferences/preferences_store.h"
#include "platform/secure_store/secure_store.h"
#include "util/log.h"

#include <coroutine>
#include <type_traits>

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding;

// Room for `more` entries. QHash::reserve rebuilds the table even when it is big enough, so
// only a table that would have to grow is rebuilt.
void reserveFor(QHash<QString, QString> &map, qsizetype more) {
    const qsizetype needed = map.size() + more;
    if (map.capacity() < needed) map.reserve(needed);
}

}  // namespace

// Passes the three awaiter steps on to the task's own awaiter. A new awaiter is taken at each
// step, which works because the result stays with the task held in _task.
template <typename T>
class E2eeMessageCache::StoreCall {
public:
    StoreCall(QCoro::Task<T> task, const char *failure)
        : _task(std::move(task)),
          _failure(failure) {}

    // A task that has already finished gives true here, so the caller goes on without suspending.
    bool await_ready() const noexcept { return _task.operator co_await().await_ready(); }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { _task.operator co_await().await_suspend(waiting); }
    /// The value read (nothing on a failure), or for a write whether it succeeded.
    auto await_resume() {
        // Taking the result rethrows what the store call threw. A failed read then becomes T(), an
        // empty optional, which the caller cannot tell from an absent entry; only the log shows
        // the difference.
        try {
            if constexpr (std::is_void_v<T>) {
                _task.operator co_await().await_resume();
                return true;
            } else {
                return _task.operator co_await().await_resume();
            }
        } catch (const std::exception &e) {
            qCWarning(lcStore) << _failure << e.what();
            if constexpr (std::is_void_v<T>) return false;
            else return T();
        }
    }

private:
    QCoro::Task<T> _task;  // started already; kept until its result is taken
    // Not copied, so the text must outlive the call; _read and _write pass string literals.
    const char *_failure;
};

// The constructor is private, so std::make_shared cannot be used here. Both stores are kept as
// references and must outlive the cache and its running operations.
std::shared_ptr<E2eeMessageCache> E2eeMessageCache::create(QString accountUserId, platform::SecureStore &secure,
                                                           platform::PreferencesStore &preferences,
                                                           std::chrono::milliseconds storeLimit) {
    return std::shared_ptr<E2eeMessageCache>(
        new E2eeMessageCache(prefixFor(accountUserId), secure, preferences, storeLimit));
}

E2eeMessageCache::E2eeMessageCache(QString prefix, platform::SecureStore &secure,
                                   platform::PreferencesStore &preferences, std::chrono::milliseconds storeLimit)
    : _prefix(std::move(prefix)),
      _secure(secure),
      _preferences(preferences),
      _storeLimit(storeLimit) {}

QString E2eeMessageCache::prefixFor(const QString &accountUserId) {
    // The empty prefix makes active() false, so a cache without an account does nothing.
    if (accountUserId.isEmpty()) return QString();
    // Base64url contains no dot, so the closing dot marks the end of the account and one account's
    // prefix never starts another's. Account "ab" gives "e2eecache.v2.YWI=.".
    return QStringLiteral("e2eecache.v2.") + QString::fromLatin1(accountUserId.toUtf8().toBase64(kBase64Url)) +
           QLatin1Char('.');
}

QString E2eeMessageCache::blobKey(const QString &envelopeText) {
    // Sixteen bytes give 24 characters, the last two being padding. An edited message arrives with
    // another envelope and so gets another slot.
    const QByteArray digest = e2ee::sha256(envelopeText.toUtf8());
    return QString::fromLatin1(digest.left(16).toBase64(kBase64Url));
}

QString E2eeMessageCache::_revision(const QString &messageId, const QString &blobKey) {
    // The id comes last because it may contain dots itself, while the blob key has none.
    return QStringLiteral("rev.") + blobKey + QLatin1Char('.') + messageId;
}

QString E2eeMessageCache::_slotKey(const QString &slot) const { return _prefix + QStringLiteral("id.") + slot; }

void E2eeMessageCache::close() {
    // Operations waiting now see this flag when they resume and stop. Only memory is cleared;
    // stored texts and their index stay for the next instance.
    _closed = true;
    _texts.clear();
    _lastSlots.clear();
}

std::optional<QString> E2eeMessageCache::cached(const QString &messageId, const QString &envelopeText) const {
    // An empty envelope gives nothing here, although get() would then try the last slot. The check
    // for an empty map saves the hashing when nothing can be found.
    if (!active() || envelopeText.isEmpty() || _texts.isEmpty()) return std::nullopt;
    const auto found = _texts.constFind(_revision(messageId, blobKey(envelopeText)));
    if (found == _texts.constEnd()) return std::nullopt;
    return *found;
}

QCoro::Task<std::optional<QString>> E2eeMessageCache::get(QString messageId, QString envelopeText, bool allowLegacy) {
    const auto self = shared_from_this();
    if (!active()) co_return std::nullopt;
    if (envelopeText.isEmpty()) {
        // Without an envelope no revision slot can be computed, so the one last noted for the id
        // is used, or the id itself as a slot name.
        const QString slot = _lastSlots.value(messageId, messageId);
        if (slot.isEmpty()) co_return std::nullopt;
        co_return co_await _readSlot(slot);
    }
    Place place = _place(messageId, envelopeText);
    if (place.held) co_return std::move(place.held);
    co_return co_await _getStored(std::move(messageId), std::move(place.blob), std::move(place.revision), allowLegacy);
}

QCoro::Task<QList<std::optional<QString>>> E2eeMessageCache::getMany(QList<Lookup> lookups) {
    const auto self = shared_from_this();
    QList<std::optional<QString>> found;
    if (!active()) co_return found;
    found.reserve(lookups.size());
    // A page after a restart adds one entry per message to each map: grown once, not step by step.
    reserveFor(_texts, lookups.size());
    reserveFor(_lastSlots, lookups.size());
    for (Lookup &lookup : lookups) {
        if (lookup.envelopeText.isEmpty()) {
            // An empty envelope needs the last-slot rule, which only get() has.
            found.append(co_await get(std::move(lookup.messageId), QString(), lookup.allowLegacy));
        } else {
            Place place = _place(lookup.messageId, lookup.envelopeText);
            if (place.held) {
                found.append(std::move(place.held));
                continue;
            }
            // The revision slot's store read, awaited here rather than through _getStored: after
            // a restart every message of the page comes this way, and each extra coroutine
            // around a read costs as much as the read.
            std::optional<QString> stored = co_await _read(_slotKey(place.revision));
            if (!active()) co_return QList<std::optional<QString>>();
            if (stored) {
                // Same bookkeeping as in _getStored: the two paths must stay alike, or a page and
                // a single lookup would leave different state behind.
                _keepRead(lookup.messageId, place.revision, *stored);
                found.append(std::move(stored));
                continue;
            }
            found.append(co_await _getOlder(std::move(lookup.messageId), std::move(place.blob),
                                            std::move(place.revision), lookup.allowLegacy));
        }
        // The calls above also give nothing once the cache is closed. This check keeps such a
        // result from passing as a real miss, and drops the partial list.
        if (!active()) co_return QList<std::optional<QString>>();
    }
    co_return found;
}

QCoro::Task<std::optional<QString>> E2eeMessageCache::_getStored(QString messageId, QString blob, QString revision,
                                                                 bool allowLegacy) {
    std::optional<QString> stored = co_await _read(_slotKey(revision));
    if (!active()) co_return std::nullopt;
    if (stored) {
        _keepRead(messageId, revision, *stored);
        co_return stored;
    }
    co_return co_await _getOlder(std::move(messageId), std::move(blob), std::move(revision), allowLegacy);
}

QCoro::Task<std::optional<QString>> E2eeMessageCache::_getOlder(QString messageId, QString blob, QString revision,
                                                                bool allowLegacy) {
    // The older layout names an entry by the envelope alone, without the message id.
    const std::optional<QString> old = co_await _read(_prefix + QStringLiteral("blob.") + blob);
    if (!active()) co_return std::nullopt;
    if (!old) {
        if (!allowLegacy || messageId.isEmpty()) co_return std::nullopt;
        // A text found here stays under the plain slot and is not copied to the revision slot,
        // since nothing ties it to this envelope.
        co_return co_await _readSlot(messageId);
    }
    if (!messageId.isEmpty()) {
        // An entry of the older blob-only layout moves to this message's revision slot.
        _lastSlots.insert(messageId, revision);
        // The old text is returned even if this write fails; the blob entry is not removed, so a
        // later instance can move it again.
        co_await _putSlot(revision, *old);
        if (!active()) co_return std::nullopt;
    }
    co_return old;
}

QCoro::Task<> E2eeMessageCache::put(QString messageId, QString text, QString envelopeText) {
    const auto self = shared_from_this();
    if (!active() || messageId.isEmpty()) co_return;
    const QString revision = _revision(messageId, blobKey(envelopeText));
    // Noted before the wait, and _putSlot fills memory before its own wait, so a get() during the
    // write already finds the text.
    _lastSlots.insert(messageId, revision);
    co_await _putSlot(revision, std::move(text));
}

QCoro::Task<int> E2eeMessageCache::importEntries(QList<std::pair<QString, QString>> entries) {
    const auto self = shared_from_this();
    if (!active()) co_return 0;
    // A vault restore brings thousands of entries: one read and one write per new slot, awaited
    // here rather than through _readSlot and _putSlot, the memory map grown once, and the index
    // of the slots in the store written in one rewrite of the preferences at the end.
    reserveFor(_texts, entries.size());
    int added = 0;
    QStringList stored;  // keys of texts now in the store that the index does not list yet
    for (auto &[slot, text] : entries) {
        // A text in memory wins over the imported one. Of two entries for the same slot the first
        // is kept: ("a", x), ("a", y) adds one slot holding x.
        if (slot.isEmpty() || _texts.contains(slot)) continue;
        const QString key = _slotKey(slot);
        std::optional<QString> existing = co_await _read(key);  // a failed read counts as empty
        if (!active()) co_return 0;
        // A text already in the store also wins; it is loaded into memory and not counted as
        // added.
        if (existing) {
            _texts.insert(slot, std::move(*existing));
            // A text stored by an import that ended before its index was written.
            if (!_preferences.contains(key)) stored.append(key);
            continue;
        }
        _texts.insert(slot, text);
        const bool written = co_await _write(key, std::move(text));
        // Closing midway gives 0 and leaves the index unwritten, although some texts may have
        // reached the store. The contains() check above lists them in a later import.
        if (!active()) co_return 0;
        if (written) stored.append(key);
        // Counts the slot even when the write failed, because its text is in memory now.
        ++added;
    }
    // If the index cannot be saved, the texts can still be read by slot, but exportAll in a later
    // instance will not list them.
    if (!stored.isEmpty() && !_preferences.apply([this, &stored] {
            for (const QString &key : std::as_const(stored)) _preferences.setBool(key, true);
        }))
        qCWarning(lcStore) << "decrypted-text index not saved for" << stored.size() << "slots";
    co_return added;
}

QCoro::Task<QHash<QString, QString>> E2eeMessageCache::exportAll() {
    const auto self = shared_from_this();
    if (!active()) co_return {};
    // A copy, so entries added or cleared during the waits below do not disturb it; its texts win
    // over stored ones.
    QHash<QString, QString> all = _texts;
    const QString indexPrefix = _prefix + QStringLiteral("id.");
    for (const QString &key : _preferences.keys()) {
        if (!key.startsWith(indexPrefix)) continue;
        const QString slot = key.mid(indexPrefix.size());
        if (slot.isEmpty() || all.contains(slot)) continue;
        std::optional<QString> text;
        try {
            // Read directly, not through _read, which would turn a failure into a missing entry.
            // The first failure ends the loop, so a store that does not answer costs one time
            // limit and not one per slot; what was collected so far is still returned.
            text = co_await _secure.read(key, _storeLimit);
        } catch (const std::exception &e) {
            qCWarning(lcStore) << "decrypted-text export stopped:" << e.what();
            break;
        }
        if (!active()) co_return {};
        if (text) all.insert(slot, *text);
    }
    co_return active() ? all : QHash<QString, QString>();
}

// Answers from memory and the index without reading the secure store, so an indexed slot counts
// even if its text can no longer be read.
QCoro::Task<bool> E2eeMessageCache::hasEntries() {
    if (!active()) co_return false;
    if (!_texts.isEmpty()) co_return true;
    const QString indexPrefix = _prefix + QStringLiteral("id.");
    for (const QString &key : _preferences.keys())
        if (key.startsWith(indexPrefix)) co_return true;
    co_return false;
}

QCoro::Task<std::optional<QString>> E2eeMessageCache::_readSlot(QString slot) {
    const auto found = _texts.constFind(slot);
    if (found != _texts.constEnd()) co_return *found;
    const std::optional<QString> stored = co_await _read(_slotKey(slot));
    if (!active()) co_return std::nullopt;
    if (stored) _texts.insert(slot, *stored);
    co_return stored;
}

QCoro::Task<> E2eeMessageCache::_putSlot(QString slot, QString text) {
    // Memory comes first, so lookups made while the write runs find the text.
    _texts.insert(slot, text);
    const QString key = _slotKey(slot);
    // The index entry follows the store write: in the other order a failed write would leave a key
    // listed without a text.
    _indexWritten(key, co_await _write(key, std::move(text)));
}

E2eeMessageCache::Place E2eeMessageCache::_place(const QString &messageId, const QString &envelopeText) {
    Place place;
    place.blob = blobKey(envelopeText);
    place.revision = _revision(messageId, place.blob);
    const auto held = _texts.constFind(place.revision);
    if (held != _texts.constEnd()) {
        // Noted on a memory hit too, so that a later get() with an empty envelope follows the
        // revision seen last.
        if (!messageId.isEmpty()) _lastSlots.insert(messageId, place.revision);
        place.held = *held;
    }
    return place;
}

void E2eeMessageCache::_keepRead(const QString &messageId, const QString &revision, const QString &text) {
    _texts.insert(revision, text);
    if (!messageId.isEmpty()) _lastSlots.insert(messageId, revision);
}

E2eeMessageCache::StoreCall<std::optional<QString>> E2eeMessageCache::_read(const QString &key) {
    return {_secure.read(key, _storeLimit), "decrypted-text read failed:"};
}

E2eeMessageCache::StoreCall<void> E2eeMessageCache::_write(const QString &key, QString text) {
    return {_secure.write(key, std::move(text), _storeLimit), "decrypted-text write failed:"};
}

void E2eeMessageCache::_indexWritten(const QString &key, bool written) {
    // The write may end after close(); the text is then in the store but stays out of the index.
    if (written && active()) _preferences.setBool(key, true);
}

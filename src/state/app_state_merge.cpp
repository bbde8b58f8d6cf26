// AppState: combining a fetched history page with the loaded timeline, and the two device-wide
// lists behind it: messages the user hid for himself and direct chats he deleted from his list.

#include "state/app_state.h"

#include "crypto/e2ee_service.h"
#include "platform/preferences/preferences_store.h"
#include "services/tolvar_service.h"
#include "state/app_state_prefs.h"
#include "state/message_echo.h"
#include "util/log.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr qsizetype kReplayMinLength = 40;
constexpr char16_t kVariationSelector16 = 0xFE0F;

QString withoutVs16(QString emoji) { return emoji.remove(QChar(kVariationSelector16)); }

/// The messages of a list that are neither expired nor hidden, and the ids of the expired ones.
struct Visible {
    std::vector<const Message *> kept;
    QSet<QString> expiredIds;
};

/// A message quoting an expired one gets the quote marked as deleted.
void redactIfQuoting(Message &m, const QSet<QString> &expiredIds) {
    if (!expiredIds.isEmpty() && m.reply && expiredIds.contains(m.reply->msgId))
        m.reply = ReplyQuote{.name = m.reply->name, .text = deletedQuoteText(), .msgId = m.reply->msgId};
}

Message redactedIfQuoting(Message m, const QSet<QString> &expiredIds) {
    redactIfQuoting(m, expiredIds);
    return m;
}

/// Whether merging the timeline copy `t` into the fetched copy `f` would give `f` unchanged, so
/// that the merge can take `f` as it stands instead of a changed copy.
bool mergeKeepsFetched(const Message &t, const Message &f) {
    if (f.text && E2eeService::isEncrypted(*f.text) && t.text && !E2eeService::isEncrypted(*t.text)) return false;
    for (const Reaction &r : t.reacts)
        if (r.me) return false;
    return t.transcript == f.transcript && t.transcriptState == f.transcriptState &&
           t.transcriptOpen == f.transcriptOpen && t.translation == f.translation &&
           t.translationLang == f.translationLang && t.translationShown == f.translationShown &&
           t.translating == f.translating && t.translationFailed == f.translationFailed;
}

/// One message of a merge's result before the sort: its sort keys and where it is.
struct Pooled {
    qint64 seq;
    qint64 timeUnix;
    const Message *message;  // in the page, in the timeline, or one of the merge's own copies
    Message *own;            // the merge's own copy (moved into the result), or null
};

/// Asks for the memory at `address` to be brought into the caches.
inline void prefetchMemory(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Positions of messages by id in one flat table of open addressing: a merge files every message
// of a timeline, and a table without a node per entry keeps that to about one probe each.
class IdIndex {
public:
    static constexpr quint32 kNone = ~quint32(0);

    explicit IdIndex(size_t count) {
        size_t capacity = 16;
        while (capacity < count * 2) capacity <<= 1;
        _slots.assign(capacity, Slot{});
        _mask = capacity - 1;
    }

    static size_t hashOf(QStringView id) { return qHash(id); }
    /// Asks for the memory of the slot where `hash` begins, a few ids before it is filed: the
    /// table is larger than the caches, and a message's id is looked at once.
    void prefetch(size_t hash) const { prefetchMemory(&_slots[hash & _mask]); }

    /// The value filed under `id` (whose hash is `hash`), or kNone after filing `value` under it.
    /// `idOf` gives the id of a value filed earlier.
    template <typename IdOf>
    quint32 findOrAdd(QStringView id, size_t hash, quint32 value, const IdOf &idOf) {
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            Slot &slot = _slots[at];
            if (slot.value == kNone) {
                slot = Slot{quint32(hash), value};
                return kNone;
            }
            if (slot.hash == quint32(hash) && idOf(slot.value) == id) return slot.value;
        }
    }

    /// The value filed under `id`, or kNone.
    template <typename IdOf>
    quint32 find(QStringView id, const IdOf &idOf) const {
        const size_t hash = hashOf(id);
        for (size_t at = hash & _mask;; at = (at + 1) & _mask) {
            const Slot &slot = _slots[at];
            if (slot.value == kNone) return kNone;
            if (slot.hash == quint32(hash) && idOf(slot.value) == id) return slot.value;
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 value = kNone;
    };
    std::vector<Slot> _slots;
    size_t _mask = 0;
};

QStringView trimmedView(const Message &m) { return m.text ? QStringView(*m.text).trimmed() : QStringView(); }
QStringView senderOf(const Message &m) { return m.senderId ? QStringView(*m.senderId) : QStringView(); }

// The replay test over the messages kept so far, filed by sender and trimmed text in a flat
// table so that a merge stays linear and allocates nothing per message: only texts of at least
// 40 characters can be replays.
class ReplayIndex {
public:
    /// `kept` is the list the merge appends to; at most `capacity` messages are added.
    ReplayIndex(const QList<Message> &kept, size_t capacity)
        : _kept(kept) {
        size_t slots = 16;
        while (slots < capacity * 2) slots <<= 1;
        _slots.assign(slots, Slot{});
        _mask = slots - 1;
        _next.reserve(capacity);
    }

    /// What a message is filed under: its trimmed text and sender, and their hash (worked out
    /// only for a text long enough to be a replay).
    struct Key {
        QStringView text;
        QStringView sender;
        size_t hash = 0;
    };
    static Key keyOf(const Message &m) {
        Key key{trimmedView(m), senderOf(m), 0};
        if (key.text.size() >= kReplayMinLength) key.hash = keyHash(key.sender, key.text);
        return key;
    }
    /// Asks for the memory of the slot where `key` begins, a few messages before it is needed.
    void prefetch(const Key &key) const {
        if (key.text.size() >= kReplayMinLength) prefetchMemory(&_slots[key.hash & _mask]);
    }

    /// Whether `m`, filed under `key`, replays a message already added.
    bool replayed(const Message &m, const Key &key) const {
        if (key.text.size() < kReplayMinLength) return false;
        const Slot *slot = find(key);
        for (qint32 k = slot ? slot->head : -1; k >= 0; k = _next[size_t(k)]) {
            if (sameTime(m, _kept[k])) return true;
        }
        return false;
    }

    /// Files the message at `position` of the kept list (added in order) under `key`.
    void add(qsizetype position, const Key &key) {
        _next.push_back(-1);
        if (key.text.size() < kReplayMinLength) return;
        for (size_t at = key.hash & _mask;; at = (at + 1) & _mask) {
            Slot &slot = _slots[at];
            if (slot.head < 0) {
                slot = Slot{quint32(key.hash), qint32(position)};
                return;
            }
            if (slot.hash == quint32(key.hash) && sameKey(_kept[slot.head], key)) {
                _next[size_t(position)] = slot.head;
                slot.head = qint32(position);
                return;
            }
        }
    }

    static bool sameTime(const Message &m, const Message &k) {
        if (m.timeUnix > 0 && m.timeUnix == k.timeUnix) return true;
        return !m.date.isEmpty() && m.date == k.date && m.time == k.time;
    }

private:
    struct Slot {
        quint32 hash = 0;
        qint32 head = -1;  // the last message filed under the key; earlier ones through _next
    };
    static size_t keyHash(QStringView sender, QStringView text) {
        return qHash(text) ^ (qHash(sender) * size_t(0x9E3779B97F4A7C15ULL));
    }
    static bool sameKey(const Message &k, const Key &key) {
        return senderOf(k) == key.sender && trimmedView(k) == key.text;
    }
    const Slot *find(const Key &key) const {
        for (size_t at = key.hash & _mask;; at = (at + 1) & _mask) {
            const Slot &slot = _slots[at];
            if (slot.head < 0) return nullptr;
            if (slot.hash == quint32(key.hash) && sameKey(_kept[slot.head], key)) return &slot;
        }
    }

    const QList<Message> &_kept;
    std::vector<Slot> _slots;
    size_t _mask = 0;
    std::vector<qint32> _next;  // per kept message: the one filed before it under its key, or -1
};

// How many messages ahead the merge asks for the table slots it will probe.
constexpr size_t kLookAhead = 8;

}  // namespace

// ---- Hidden and expired messages ---------------------------------------------------------------

QString AppState::_hiddenMsgKey(const QString &chatId, const QString &messageId) {
    return chatId + QChar(0x1F) + messageId;
}

bool AppState::_isHiddenMsg(const QString &chatId, const QString &messageId) const {
    // Most devices hide nothing: no key is built then.
    return !messageId.isEmpty() && !chatList.hiddenMsgKeys.isEmpty() &&
           chatList.hiddenMsgKeys.contains(_hiddenMsgKey(chatId, messageId));
}

namespace {

Visible visibleOf(const AppState &state, const QString &chatId, const QList<Message> &messages, qint64 now) {
    Visible visible;
    visible.kept.reserve(static_cast<size_t>(messages.size()));
    const QSet<QString> &hidden = state.chatList.hiddenMsgKeys;
    // The hidden key of each message is built in one buffer: its chat part stays, its id changes.
    QString key = hidden.isEmpty() ? QString() : AppState::_hiddenMsgKey(chatId, QString());
    const qsizetype idAt = key.size();
    for (const Message &m : messages) {
        if (m.expiresUnix >= 1 && m.expiresUnix <= now) {
            if (m.id) visible.expiredIds.insert(*m.id);
            continue;
        }
        if (!hidden.isEmpty() && hasId(m)) {
            key.truncate(idAt);
            key.append(*m.id);
            if (hidden.contains(key)) continue;
        }
        visible.kept.push_back(&m);
    }
    return visible;
}

}  // namespace

QList<Message> AppState::_withoutHidden(const QString &chatId, const QList<Message> &messages) const {
    const Visible visible = visibleOf(*this, chatId, messages, nowUnix(_clock));
    if (visible.kept.size() == static_cast<size_t>(messages.size())) return messages;
    QList<Message> kept;
    kept.reserve(static_cast<qsizetype>(visible.kept.size()));
    for (const Message *m : visible.kept) kept.append(redactedIfQuoting(*m, visible.expiredIds));
    return kept;
}

void AppState::_hideMsgLocally(const QString &chatId, const QString &messageId) {
    if (messageId.isEmpty()) return;
    const QString key = _hiddenMsgKey(chatId, messageId);
    if (chatList.hiddenMsgKeys.contains(key)) return;
    chatList.hiddenMsgKeys.insert(key);
    _persistHiddenMsgs();
    _redactQuotesOf(chatId, messageId);
}

namespace {

QStringList sortedList(const QSet<QString> &set) {
    QStringList list(set.begin(), set.end());
    list.sort();  // a stable file for the same set
    return list;
}

}  // namespace

namespace {

QSet<QString> storedSet(platform::PreferencesStore &prefs, const char *key) {
    const auto stored = prefs.getStringList(QLatin1String(key));
    return stored ? QSet<QString>(stored->begin(), stored->end()) : QSet<QString>();
}

// Writes `mine` into the stored set of `key` by member: what this window added since `seen` is
// added, what it removed is removed, and what another window of the process stored meanwhile
// stays. `seen` becomes the written set. False when the write failed.
bool mergeIntoStored(platform::PreferencesStore &prefs, const char *key, const QSet<QString> &mine,
                     QSet<QString> &seen) {
    QSet<QString> merged = storedSet(prefs, key);
    merged.subtract(QSet<QString>(seen).subtract(mine));
    merged.unite(mine);
    if (!prefs.setStringList(QLatin1String(key), sortedList(merged))) return false;
    seen = merged;
    return true;
}

}  // namespace

void AppState::_persistHiddenMsgs() {
    if (!mergeIntoStored(_prefs(), appstate_keys::kHiddenMessages, chatList.hiddenMsgKeys, chatList._hiddenMsgsSeen))
        qCWarning(lcState) << "[AppState] hidden messages not saved";
}

void AppState::_persistDeletedChats() {
    if (!mergeIntoStored(_prefs(), appstate_keys::kDeletedChats, chatList.deletedChatIds, chatList._deletedChatsSeen))
        qCWarning(lcState) << "[AppState] deleted chats not saved";
}

void AppState::_restoreHiddenMsgs() {
    chatList.hiddenMsgKeys = storedSet(_prefs(), appstate_keys::kHiddenMessages);
    chatList._hiddenMsgsSeen = chatList.hiddenMsgKeys;
}

void AppState::_restoreDeletedChats() {
    chatList.deletedChatIds = storedSet(_prefs(), appstate_keys::kDeletedChats);
    chatList._deletedChatsSeen = chatList.deletedChatIds;
    if (!chatList.deletedChatIds.isEmpty()) _bumpChats();
}

void AppState::_unhideIfNeeded(const QString &chatId) {
    bool changed = false;
    if (chatList.archivedIds.remove(chatId)) {
        changed = true;
        const Chat *row = _chatListRow(chatId);
        if (!row) {
            // The request carries the row's mute and pin flags; without a row there are none to
            // send, and the next refresh of the list brings the server's archive flag.
            qCInfo(lcState) << "[AppState] unarchived without a row:" << chatId;
        } else if (service) {
            service->setChatPrefs(chatId, false, row->mute, row->pin);
        }
    }
    if (chatList.deletedChatIds.remove(chatId)) {
        changed = true;
        _persistDeletedChats();
    }
    if (changed) _bumpChats();
}

// ---- The merge ---------------------------------------------------------------------------------

bool AppState::_replayedPost(const QList<Message> &kept, const Message &m) {
    const QStringView text = trimmedView(m);
    if (text.size() < kReplayMinLength) return false;
    const QStringView sender = senderOf(m);
    return std::any_of(kept.begin(), kept.end(), [&](const Message &k) {
        return senderOf(k) == sender && trimmedView(k) == text && ReplayIndex::sameTime(m, k);
    });
}

Message AppState::_mergeHistoryMessage(const Message *timeline, Message fetched) {
    if (!timeline) return fetched;
    const Message &t = *timeline;
    if (t.status == QLatin1String("uploading") || t.status == QLatin1String("failed")) return t;
    if (fetched.text && E2eeService::isEncrypted(*fetched.text) && t.text && !E2eeService::isEncrypted(*t.text))
        fetched.text = t.text;
    fetched.transcript = t.transcript;
    fetched.transcriptState = t.transcriptState;
    fetched.transcriptOpen = t.transcriptOpen;
    fetched.translation = t.translation;
    fetched.translationLang = t.translationLang;
    fetched.translationShown = t.translationShown;
    fetched.translating = t.translating;
    fetched.translationFailed = t.translationFailed;

    bool anyMine = false;
    for (const Reaction &r : t.reacts) anyMine = anyMine || r.me;
    if (anyMine) {
        QSet<QString> onServer;
        for (const Reaction &r : std::as_const(fetched.reacts)) onServer.insert(withoutVs16(r.e));
        for (const Reaction &r : t.reacts) {
            if (!r.me) continue;
            const QString emoji = withoutVs16(r.e);
            if (emoji.isEmpty() || onServer.contains(emoji)) continue;
            fetched.reacts.append(Reaction{.e = emoji, .n = std::max<qint64>(r.n, 1), .me = true, .who = r.who});
        }
    }
    return fetched;
}

QList<Message> AppState::_mergeHistoryPage(const QString &chatId, const HistoryPage &page) const {
    return _mergeHistoryPage(chatId, page.messages);
}

QList<Message> AppState::_mergeHistoryPage(const QString &chatId, const QList<Message> &fetched) const {
    const qint64 now = nowUnix(_clock);
    const Visible p = visibleOf(*this, chatId, fetched, now);
    static const QList<Message> kNone;
    const auto found = msgs.constFind(chatId);
    const QList<Message> &current = found == msgs.constEnd() ? kNone : *found;
    const Visible t = visibleOf(*this, chatId, current, now);
    QSet<QString> expiredIds = p.expiredIds;
    expiredIds.unite(t.expiredIds);

    if (t.kept.empty()) {
        QList<Message> result;
        result.reserve(static_cast<qsizetype>(p.kept.size()));
        for (const Message *m : p.kept) result.append(redactedIfQuoting(*m, expiredIds));
        return result;
    }

    // The timeline by id (a later copy of an id takes the earlier one's place) and its locals.
    // Nothing is copied until the result is built: the merge works on addresses and sort keys.
    std::vector<const Message *> byId;
    byId.reserve(t.kept.size());
    IdIndex idSlot(t.kept.size());
    const auto idOf = [&byId](quint32 at) { return QStringView(*byId[at]->id); };
    std::vector<const Message *> locals;
    std::array<size_t, kLookAhead> hashes{};  // of the ids kLookAhead messages on, by position
    const auto hashAhead = [&](size_t at) {
        if (at >= t.kept.size() || !hasId(*t.kept[at])) return;
        const size_t hash = IdIndex::hashOf(*t.kept[at]->id);
        hashes[at % kLookAhead] = hash;
        idSlot.prefetch(hash);
    };
    for (size_t at = 0; at < kLookAhead; ++at) hashAhead(at);
    for (size_t at = 0; at < t.kept.size(); ++at) {
        const Message *m = t.kept[at];
        const size_t hash = hashes[at % kLookAhead];
        hashAhead(at + kLookAhead);
        if (!hasId(*m)) {
            locals.push_back(m);
            continue;
        }
        const quint32 slot = idSlot.findOrAdd(*m->id, hash, quint32(byId.size()), idOf);
        if (slot == IdIndex::kNone) byId.push_back(m);
        else byId[slot] = m;
    }

    std::vector<Pooled> pool;
    pool.reserve(p.kept.size() + t.kept.size());
    std::vector<Message> merged;    // page messages changed by their timeline copy
    merged.reserve(p.kept.size());  // never grows past it: the pool keeps addresses into it
    std::vector<bool> seen(byId.size(), false);
    qint64 highest = 0;
    for (const Message *m : p.kept) {
        highest = std::max(highest, m->seq);
        const quint32 slot = hasId(*m) ? idSlot.find(*m->id, idOf) : IdIndex::kNone;
        if (slot == IdIndex::kNone) {
            pool.push_back({m->seq, m->timeUnix, m, nullptr});
            continue;
        }
        seen[slot] = true;
        const Message *own = byId[slot];
        if (own->status == QLatin1String("uploading") || own->status == QLatin1String("failed")) {
            pool.push_back({own->seq, own->timeUnix, own, nullptr});
        } else if (mergeKeepsFetched(*own, *m)) {
            pool.push_back({m->seq, m->timeUnix, m, nullptr});
        } else {
            Message &copy = merged.emplace_back(_mergeHistoryMessage(own, *m));
            pool.push_back({copy.seq, copy.timeUnix, &copy, &copy});
        }
    }

    if (!locals.empty()) {
        // Outgoing page messages by trimmed text: an echo needs the same text, so each local
        // message is tested against these few only.
        QHash<QStringView, std::vector<const Message *>> outgoingByText;
        for (const Message *m : p.kept)
            if (m->out) outgoingByText[trimmedView(*m)].push_back(m);
        for (const Message *local : locals) {
            const auto candidates = outgoingByText.constFind(trimmedView(*local));
            const bool echoed = candidates != outgoingByText.constEnd() &&
                                std::any_of(candidates->begin(), candidates->end(),
                                            [local](const Message *s) { return optimisticOutgoingEcho(*local, *s); });
            if (!echoed && _outboxKeeps(*local)) pool.push_back({local->seq, local->timeUnix, local, nullptr});
        }
    }

    for (size_t i = 0; i < byId.size(); ++i) {
        const Message *m = byId[i];
        if (seen[i]) continue;
        if (m->seq == 0 || m->seq > highest) pool.push_back({m->seq, m->timeUnix, m, nullptr});
    }

    // Numbered and unnumbered messages mixed are not ordered consistently by this rule (seq 1 at
    // t 300, seq 0 at t 200, seq 2 at t 100 compare in a circle), so a plain sort could leave the
    // range; the stable merge sort stays in bounds and keeps ties in the order built above. It
    // sorts the small records, never the messages.
    std::stable_sort(pool.begin(), pool.end(), [](const Pooled &a, const Pooled &b) {
        if (a.seq > 0 && b.seq > 0 && a.seq != b.seq) return a.seq < b.seq;
        return a.timeUnix < b.timeUnix;
    });

    QList<Message> result;
    result.reserve(static_cast<qsizetype>(pool.size()));
    QSet<QString> postKeys;
    ReplayIndex replays(result, pool.size());
    std::array<ReplayIndex::Key, kLookAhead> keys{};  // of the messages kLookAhead entries on
    const auto keyAhead = [&](size_t at) {
        if (at >= pool.size()) return;
        keys[at % kLookAhead] = ReplayIndex::keyOf(*pool[at].message);
        replays.prefetch(keys[at % kLookAhead]);
    };
    for (size_t at = 0; at < kLookAhead; ++at) keyAhead(at);
    for (size_t at = 0; at < pool.size(); ++at) {
        const Pooled &entry = pool[at];
        const ReplayIndex::Key key = keys[at % kLookAhead];
        keyAhead(at + kLookAhead);
        const Message &m = *entry.message;
        if (!m.postId.isEmpty()) {
            const QString postKey = m.postChatId + QLatin1Char('|') + m.postId;
            if (postKeys.contains(postKey)) continue;
            postKeys.insert(postKey);
        }
        if (replays.replayed(m, key)) continue;
        if (entry.own) result.append(std::move(*entry.own));
        else result.append(m);
        redactIfQuoting(result.last(), expiredIds);
        // `result` never grows past its reserve, and a moved text keeps its characters where
        // they were: the addresses and the key's views hold.
        replays.add(result.size() - 1, key);
    }
    return result;
}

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
#include <vector>

namespace {

// A quote of a message that is gone reads this (in the source language, like every stored quote).
const QString &deletedQuoteText() {
    static const QString text = QStringLiteral("Сообщение удалено");
    return text;
}

constexpr qsizetype kReplayMinLength = 40;
constexpr char16_t kVariationSelector16 = 0xFE0F;

bool hasId(const Message &m) { return m.id && !m.id->isEmpty(); }

QString withoutVs16(QString emoji) { return emoji.remove(QChar(kVariationSelector16)); }

/// The messages of a list that are neither expired nor hidden, and the ids of the expired ones.
struct Visible {
    std::vector<const Message *> kept;
    QSet<QString> expiredIds;
};

/// A message quoting an expired one gets the quote marked as deleted.
Message redactedIfQuoting(Message m, const QSet<QString> &expiredIds) {
    if (!expiredIds.isEmpty() && m.reply && expiredIds.contains(m.reply->msgId))
        m.reply = ReplyQuote{.name = m.reply->name, .text = deletedQuoteText(), .msgId = m.reply->msgId};
    return m;
}

// The replay test over the messages kept so far, indexed by sender and text so that a merge
// stays linear: only texts of at least 40 characters can be replays.
class ReplayIndex {
public:
    /// Whether `m` replays a message already added; otherwise `key` is what `add` files it under
    /// (empty for a text too short to be a replay), so that each message is keyed once.
    bool replayed(const Message &m, QString &key) const {
        key.clear();
        const QString text = m.text.value_or(QString()).trimmed();
        if (text.size() < kReplayMinLength) return false;
        key = keyOf(m, text);
        const auto found = _byKey.constFind(key);
        if (found == _byKey.constEnd()) return false;
        return std::any_of(found->begin(), found->end(), [&m](const Message *k) { return sameTime(m, *k); });
    }
    void add(const Message &m, const QString &key) {
        if (!key.isEmpty()) _byKey[key].push_back(&m);
    }
    static bool sameTime(const Message &m, const Message &k) {
        if (m.timeUnix > 0 && m.timeUnix == k.timeUnix) return true;
        return !m.date.isEmpty() && m.date == k.date && m.time == k.time;
    }

private:
    static QString keyOf(const Message &m, const QString &text) {
        return m.senderId.value_or(QString()) + QChar(0x1F) + text;
    }
    QHash<QString, std::vector<const Message *>> _byKey;
};

}  // namespace

// ---- Hidden and expired messages ---------------------------------------------------------------

QString AppState::_hiddenMsgKey(const QString &chatId, const QString &messageId) {
    return chatId + QChar(0x1F) + messageId;
}

bool AppState::_isHiddenMsg(const QString &chatId, const QString &messageId) const {
    return !messageId.isEmpty() && chatList.hiddenMsgKeys.contains(_hiddenMsgKey(chatId, messageId));
}

namespace {

Visible visibleOf(const AppState &state, const QString &chatId, const QList<Message> &messages, qint64 now) {
    Visible visible;
    visible.kept.reserve(static_cast<size_t>(messages.size()));
    const bool anyHidden = !state.chatList.hiddenMsgKeys.isEmpty();
    for (const Message &m : messages) {
        if (m.expiresUnix >= 1 && m.expiresUnix <= now) {
            if (m.id) visible.expiredIds.insert(*m.id);
            continue;
        }
        if (anyHidden && hasId(m) && state._isHiddenMsg(chatId, *m.id)) continue;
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

void AppState::_persistHiddenMsgs() {
    if (!_prefs().setStringList(QLatin1String(appstate_keys::kHiddenMessages), sortedList(chatList.hiddenMsgKeys)))
        qCWarning(lcState) << "[AppState] hidden messages not saved";
}

void AppState::_persistDeletedChats() {
    if (!_prefs().setStringList(QLatin1String(appstate_keys::kDeletedChats), sortedList(chatList.deletedChatIds)))
        qCWarning(lcState) << "[AppState] deleted chats not saved";
}

void AppState::_restoreHiddenMsgs() {
    const auto stored = _prefs().getStringList(QLatin1String(appstate_keys::kHiddenMessages));
    chatList.hiddenMsgKeys.clear();
    if (stored) chatList.hiddenMsgKeys = QSet<QString>(stored->begin(), stored->end());
}

void AppState::_restoreDeletedChats() {
    const auto stored = _prefs().getStringList(QLatin1String(appstate_keys::kDeletedChats));
    chatList.deletedChatIds.clear();
    if (stored) chatList.deletedChatIds = QSet<QString>(stored->begin(), stored->end());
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
    const QString text = m.text.value_or(QString()).trimmed();
    if (text.size() < kReplayMinLength) return false;
    const QString sender = m.senderId.value_or(QString());
    return std::any_of(kept.begin(), kept.end(), [&](const Message &k) {
        return k.senderId.value_or(QString()) == sender && k.text.value_or(QString()).trimmed() == text &&
               ReplayIndex::sameTime(m, k);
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
    QHash<QString, size_t> idSlot;
    idSlot.reserve(static_cast<qsizetype>(t.kept.size()));
    std::vector<const Message *> byId;
    byId.reserve(t.kept.size());
    std::vector<const Message *> locals;
    for (const Message *m : t.kept) {
        if (!hasId(*m)) {
            locals.push_back(m);
            continue;
        }
        const auto slot = idSlot.constFind(*m->id);
        if (slot == idSlot.constEnd()) {
            idSlot.insert(*m->id, byId.size());
            byId.push_back(m);
        } else {
            byId[*slot] = m;
        }
    }

    std::vector<Message> pool;
    pool.reserve(p.kept.size() + t.kept.size());
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(p.kept.size()));
    qint64 highest = 0;
    // Outgoing page messages by trimmed text: an echo needs the same text, so each local
    // message is tested against these few only.
    QHash<QString, std::vector<const Message *>> outgoingByText;
    for (const Message *m : p.kept) {
        highest = std::max(highest, m->seq);
        if (m->out) outgoingByText[m->text.value_or(QString()).trimmed()].push_back(m);
        if (hasId(*m)) {
            seen.insert(*m->id);
            const auto slot = idSlot.constFind(*m->id);
            pool.push_back(_mergeHistoryMessage(slot == idSlot.constEnd() ? nullptr : byId[*slot], *m));
        } else {
            pool.push_back(*m);
        }
    }

    for (const Message *local : locals) {
        const auto candidates = outgoingByText.constFind(local->text.value_or(QString()).trimmed());
        const bool echoed = candidates != outgoingByText.constEnd() &&
                            std::any_of(candidates->begin(), candidates->end(),
                                        [local](const Message *s) { return optimisticOutgoingEcho(*local, *s); });
        if (!echoed && _outboxKeeps(*local)) pool.push_back(*local);
    }

    for (const Message *m : byId) {
        if (seen.contains(*m->id)) continue;
        if (m->seq == 0 || m->seq > highest) pool.push_back(*m);
    }

    // Numbered and unnumbered messages mixed are not ordered consistently by this rule (seq 1 at
    // t 300, seq 0 at t 200, seq 2 at t 100 compare in a circle), so a plain sort could leave the
    // range; the stable merge sort stays in bounds and keeps ties in the order built above.
    std::vector<size_t> order(pool.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&pool](size_t ia, size_t ib) {
        const Message &a = pool[ia];
        const Message &b = pool[ib];
        if (a.seq > 0 && b.seq > 0 && a.seq != b.seq) return a.seq < b.seq;
        return a.timeUnix < b.timeUnix;
    });

    QList<Message> result;
    result.reserve(static_cast<qsizetype>(pool.size()));
    QSet<QString> postKeys;
    ReplayIndex replays;
    QString replayKey;
    for (size_t i : order) {
        Message &m = pool[i];
        if (!m.postId.isEmpty()) {
            const QString postKey = m.postChatId + QLatin1Char('|') + m.postId;
            if (postKeys.contains(postKey)) continue;
            postKeys.insert(postKey);
        }
        if (replays.replayed(m, replayKey)) continue;
        result.append(redactedIfQuoting(std::move(m), expiredIds));
        replays.add(result.constLast(), replayKey);  // `result` never grows past its reserve: the address holds
    }
    return result;
}

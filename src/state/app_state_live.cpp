// AppState: live message events other than new messages (edits, deletions, moderator hides,
// reactions, polls, pins, read receipts, typing, presence, paid reactions), the removal of one
// message from a timeline and the periodic removal of self-destructed messages.
//
// Each handler changes the state in place and signals through the narrowest notifier: reactions,
// polls and paid reactions through MessageLiveState, peer receipts through ReceiptState, presence
// through PresenceState and typing through TypingState; only the rest notifies the whole state,
// once per turn of the event loop for a burst of events (`_notifyLive`).

#include "state/app_state.h"

#include "crypto/e2ee_inner.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "l10n/localizers.h"
#include "models/account.h"
#include "state/auth_controller.h"
#include "state/guild_state.h"
#include "state/message_live_state.h"
#include "state/presence_state.h"
#include "state/receipt_state.h"
#include "state/typing_state.h"
#include "util/log.h"

#include <algorithm>

namespace {

const QChar kVariationSelector16(0xFE0F);

/// The first message of `timeline` whose server id is `id`, or null.
Message *findById(QList<Message> &timeline, const QString &id) {
    if (id.isEmpty()) return nullptr;
    const auto it =
        std::find_if(timeline.begin(), timeline.end(), [&id](const Message &m) { return m.id && *m.id == id; });
    return it == timeline.end() ? nullptr : &*it;
}

}  // namespace

Message *AppState::_liveMessage(const QString &chatId, const QString &messageId) {
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end()) return nullptr;
    return findById(*timeline, messageId);
}

// ---- Removing one message ---------------------------------------------------------------------

void AppState::_removeTimelineMessage(const QString &chatId, const QString &messageId) {
    const auto timeline = msgs.find(chatId);
    if (timeline == msgs.end() || messageId.isEmpty()) return;
    const auto it = std::find_if(timeline->begin(), timeline->end(),
                                 [&messageId](const Message &m) { return m.id && *m.id == messageId; });
    if (it == timeline->end()) return;
    qCInfo(lcState).noquote() << "[RemoteDelete] Removing message " + messageId + " from chat " + chatId;
    timeline->erase(it);
    _redactQuotesOf(chatId, messageId);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {messageId}, TimelineChange::Removed});
    _recomputePreview(chatId);
    _scheduleHistorySnapshot(chatId);
    // A burst of removals (a cleared history, a moderator's sweep) rebuilds the views once.
    _notifyLive();
}

// ---- Writing an edit ----------------------------------------------------------------------------

void AppState::_applyWireEdit(Message &message, const QString &text, bool serverTextIsPlain) {
    message.serverTextIsPlain = serverTextIsPlain;
    // An envelope that reaches this point could not be opened: show the placeholder, never the
    // ciphertext. An opened text may carry the parts the server must not read (the quote's text,
    // poll texts, the forward origin) and is decoded as an opened live message is; a text the
    // server sent readable stays as written, as a plain live message does.
    if (E2eeService::isEncrypted(text)) message.text = l10n::tr("Старое зашифрованное сообщение");
    else if (serverTextIsPlain) message.text = text;
    else E2eeInner::decode(text).applyTo(message);
    message.edited = true;
}

// ---- Handlers ---------------------------------------------------------------------------------

void AppState::onRemoteEdit(const QString &chatId, const QString &messageId, const QString &text, bool isPlain) {
    _updateLookupMessage(chatId, messageId, text, false, isPlain);
    Message *m = _liveMessage(chatId, messageId);
    if (!m) return;
    _applyWireEdit(*m, text, isPlain);
    _bumpMsgsOf(chatId);
    notifyTimeline({chatId, {messageId}, TimelineChange::Edited});
    _recomputePreview(chatId);
    _scheduleHistorySnapshot(chatId);
    _notifyLive();
}

void AppState::onRemoteDelete(const QString &chatId, const QString &messageId) {
    _updateLookupMessage(chatId, messageId, std::nullopt);
    _removeTimelineMessage(chatId, messageId);
}

void AppState::onRemoteModHide(const QString &chatId, const QString &messageId) {
    _updateLookupMessage(chatId, messageId, std::nullopt, true);
    const Message *m = _liveMessage(chatId, messageId);
    // The author keeps seeing a message that a moderator hid.
    if (!m || m->out) return;
    _removeTimelineMessage(chatId, messageId);
}

void AppState::onRemoteReact(const QString &chatId, const QString &messageId, const QList<Reaction> &reacts,
                             const QString &roster) {
    Message *m = _liveMessage(chatId, messageId);
    if (!m) return;
    const QHash<QString, QStringList> names = parseReactionRoster(roster);
    QStringList order;
    QHash<QString, Reaction> merged;
    for (const Reaction &incoming : reacts) {
        QString emoji = incoming.e;
        emoji.remove(kVariationSelector16);
        if (emoji.isEmpty()) continue;
        // The user's own marks come from the local state, never from the event.
        const bool mine = std::any_of(m->reacts.cbegin(), m->reacts.cend(),
                                      [&emoji](const Reaction &r) { return r.me && canonReactionEmoji(r.e) == emoji; });
        const auto seen = merged.find(emoji);
        if (seen == merged.end()) {
            order.append(emoji);
            merged.insert(emoji, Reaction{.e = emoji, .n = incoming.n, .me = mine, .who = names.value(emoji)});
        } else {
            seen->n += incoming.n;
            seen->me = seen->me || mine;
            if (seen->who.isEmpty()) seen->who = names.value(emoji);
        }
    }
    QList<Reaction> next;
    next.reserve(order.size());
    for (const QString &emoji : std::as_const(order)) next.append(merged.value(emoji));
    m->reacts = next;
    _scheduleHistorySnapshot(chatId);
    messageLive().notifyKey({chatId, messageId}, MessageLiveState::Reactions);
}

void AppState::onRemotePoll(const QString &chatId, const QString &messageId, const PollData &poll) {
    Message *m = _liveMessage(chatId, messageId);
    if (!m || !m->poll) return;
    m->poll->applyUpdate(poll, true);
    messageLive().notifyKey({chatId, messageId}, MessageLiveState::Content);
}

void AppState::onRemotePinned(const QString &chatId, const QString &messageId) {
    if (!messageId.isEmpty()) {
        openChat._unpinMarks.remove(chatId);
        ReplyQuote quote{.msgId = messageId};
        if (const Message *m = _liveMessage(chatId, messageId)) {
            quote.name = _replyAuthorNameForWire(*m);
            quote.text = _msgPreview(*m);
        }
        openChat.localPins.insert(chatId, quote);
    } else {
        const QString shown = effectivePinId(chatId);
        if (!shown.isEmpty()) openChat._unpinMarks.insert(chatId, shown);
        openChat.localPins.remove(chatId);
    }
    _notifyLive();
}

void AppState::onRemoteReadReceipt(const QString &chatId, const QString &readerId, qint64 readSeq, int) {
    Chat *record = _guilds ? _guilds->mutableChannelById(chatId) : nullptr;
    if (!record) {
        record = _chatListRow(chatId);
    }
    if (!record) return;
    const QString me = _myUserId();
    if (!me.isEmpty() && readerId == me) {
        // Read on another device of the user's.
        if (record->unread != 0) {
            record->unread = 0;
            _touchChat(chatId);
        }
        _notifyLive();
        return;
    }
    if (readSeq <= record->peerReadSeq) return;
    record->peerReadSeq = readSeq;
    receipts().notifyKey({chatId, QString()}, ReceiptState::Read);
}

void AppState::onRemoteTyping(const QString &chatId, const QString &user, const QString &userId,
                              const QString &action) {
    if (_auth && _auth->user) {
        const AuthUser &me = *_auth->user;
        if (!userId.isEmpty() && userId == me.id) return;
        if (userId.isEmpty() && !user.isEmpty() && user == me.name) return;
    }
    typing().record(chatId, user, action);
}

void AppState::onRemotePresence(const QString &userId, bool isOnline, qint64 lastSeenAt) {
    if (userId.isEmpty()) return;
    for (const qsizetype at : _chatRowsOfPeer(userId)) {
        Chat &chat = chats[at];
        chat.online = isOnline;
        chat.statusAt = isOnline ? 0 : lastSeenAt;
        chat.status = chat.statusAt < 1 ? QString() : l10n::lastSeenLine(QString(), chat.statusAt, _clock());
    }
    presence().set(userId, isOnline);
}

void AppState::onPaidReaction(const QString &chatId, const QString &messageId, qint64 count) {
    Message *m = _liveMessage(chatId, messageId);
    if (!m || m->paidReactionCount >= count) return;
    m->paidReactionCount = count;
    messageLive().notifyKey({chatId, messageId}, MessageLiveState::Reactions);
    _scheduleHistorySnapshot(chatId);
}

bool AppState::isUserOnline(const QString &userId) const { return presence().isOnline(userId); }

// ---- Self-destructed messages -----------------------------------------------------------------

void AppState::pruneExpiredMessages() {
    const qint64 now = nowUnix(_clock);
    QList<std::pair<QString, QString>> expired;  // (chat id, message id)
    for (auto it = msgs.cbegin(); it != msgs.cend(); ++it) {
        for (const Message &m : it.value()) {
            // Local messages without an id are never pruned.
            if (m.id && !m.id->isEmpty() && m.expiresUnix > 0 && m.expiresUnix <= now)
                expired.append({it.key(), *m.id});
        }
    }
    for (const auto &[chatId, messageId] : std::as_const(expired)) {
        _updateLookupMessage(chatId, messageId, std::nullopt);
        _removeTimelineMessage(chatId, messageId);
    }
    QStringList lapsed;
    for (const Chat &chat : std::as_const(chats))
        if (chat.previewExpiresUnix > 0 && chat.previewExpiresUnix <= now) lapsed.append(chat.id);
    for (const QString &chatId : std::as_const(lapsed)) _recomputePreview(chatId);
    if (!lapsed.isEmpty()) notify();
}

// AppState: the outbox of plain texts. Each text becomes an entry with an idempotency key, is
// kept per signed-in user in the preferences (entries of direct chats stay in memory), and is
// sent in queue order; a transient failure keeps it for the next flush under the same key, a
// refusal gives it up and hands the text back to the composer.

#include "services/outbox_store.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/completion.h"
#include "l10n/l10n.h"
#include "util/log.h"

#include <algorithm>

namespace {

// The twentieth transient failure counted while the live stream is open gives the entry up.
constexpr qint64 kTransientLimit = 20;

bool isDirectChatId(const QString &chatId) { return chatId.startsWith(QLatin1String("dm_")); }

bool queueHolds(const QList<OutboxEntry> &queue, const QString &key) {
    return std::any_of(queue.begin(), queue.end(), [&key](const OutboxEntry &e) { return e.clientMsgId == key; });
}

}  // namespace

void AppState::queueOutboxSend(Message &message, const QString &chatId, const QString &text,
                               std::optional<ReplyQuote> reply, const QString &threadRootId) {
    const QString key = newClientMsgId();
    message.clientKey = key;
    OutboxEntry entry;
    entry.clientMsgId = key;
    entry.chatId = chatId;
    entry.text = text;
    entry.queuedAtMs = _nowMs();
    entry.replyQuote = std::move(reply);
    entry.isUnsigned = message.hideChannelSignature;
    entry.threadRootId = threadRootId;
    _outboxPut(entry);
    _dispatchOutbox(entry);
}

void AppState::_outboxPut(const OutboxEntry &entry) {
    outboxState.outbox = outboxWith(outboxState.outbox, entry);
    _persistOutbox();
}

void AppState::_dispatchOutbox(const OutboxEntry &entry) {
    const bool othersWaiting =
        std::any_of(outboxState.outbox.begin(), outboxState.outbox.end(),
                    [&entry](const OutboxEntry &e) { return e.clientMsgId != entry.clientMsgId; });
    // Behind other entries the flush keeps the order; alone, the entry goes out at once.
    if (othersWaiting) appstate::logged(flushOutbox(), "flushOutbox");
    else _sendOutboxDirect(entry);
}

QCoro::Task<> AppState::_sendOutboxDirect(OutboxEntry entry) {
    QPointer self(this);
    try {
        const bool done = co_await _sendOutboxEntry(entry);
        // The waiting bubble goes to disk with the chat's history, so a restart still shows it.
        if (self && !self->disposed && !done) _scheduleHistorySnapshot(entry.chatId);
    } catch (...) {
        qCWarning(lcState).noquote() << "[AppState] outbox send failed:"
                                     << appstate::failureText(std::current_exception());
    }
}

bool AppState::_streamLive() const { return service && service->streamLive(); }

bool AppState::_sendWasTransient(const QString &clientMsgId) const {
    if (!service) return false;
    try {
        return service->sendFailedTransiently(clientMsgId);
    } catch (...) {
        return false;
    }
}

qsizetype AppState::_outboxBubble(const QString &chatId, const QString &clientMsgId) const {
    const auto timeline = msgs.constFind(chatId);
    if (timeline == msgs.constEnd()) return -1;
    for (qsizetype i = 0; i < timeline->size(); ++i) {
        const Message &m = timeline->at(i);
        if (m.clientKey && *m.clientKey == clientMsgId) return i;
    }
    return -1;
}

void AppState::_outboxDrop(const QString &clientMsgId) {
    const qsizetype before = outboxState.outbox.size();
    outboxState.outbox = outboxWithout(outboxState.outbox, clientMsgId);
    if (outboxState.outbox.size() != before) {
        outboxState._outboxDropped.insert(clientMsgId);
        _persistOutbox();
    }
}

void AppState::_applyConfirmed(Message &bubble, const Message &server) {
    bubble.id = server.id;
    bubble.serverTextIsPlain = server.serverTextIsPlain;
    if (server.seq > 0) bubble.seq = server.seq;
    if (server.timeUnix > 0) bubble.timeUnix = server.timeUnix;
    bubble.expiresUnix = server.expiresUnix;
    bubble.clientKey.reset();
}

QCoro::Task<bool> AppState::_sendOutboxEntry(OutboxEntry e) {
    if (!service) co_return false;
    QPointer self(this);
    TolvarService *facade = service;
    const QString userId = _myUserId();
    const qint64 generation = facade->generation();
    const QString key = e.clientMsgId;

    outboxState._outboxSending.insert(key);
    // A flush that meets this entry waits for this completion instead of sending it again.
    QPointer<Completion> settled = new Completion(false, this);
    outboxState._outboxInFlight.insert(key, settled);
    const auto finish = [self, key, settled] {
        if (self) {
            self->outboxState._outboxSending.remove(key);
            if (self->outboxState._outboxInFlight.value(key) == settled) self->outboxState._outboxInFlight.remove(key);
        }
        if (settled) {
            settled->complete();
            settled->deleteLater();
        }
    };

    SendTextOptions options;
    options.reply = e.replyQuote;
    options.threadRootId = e.threadRootId;
    options.clientMsgId = key;
    options.hideChannelSignature = e.isUnsigned;
    // A slow-mode refusal toasts its wait from the service's callback while the send is under way;
    // the generic refusal below must not replace that toast.
    const QTimer *toastBefore = composer._toastTimer.data();
    std::optional<Message> answer;
    try {
        answer = co_await facade->sendText(e.chatId, e.text, options);
    } catch (...) {
        answer.reset();
    }
    if (!self || disposed || _myUserId() != userId) {
        finish();
        co_return true;
    }
    // The same user signed in again meanwhile: the server may have stored the text, so nothing
    // is given up. The entry stays under its key for the next flush, and the failure is not
    // counted; later entries keep waiting behind it.
    if (service != facade || facade->generation() != generation) {
        finish();
        co_return !queueHolds(outboxState.outbox, key);
    }

    const QString &chatId = e.chatId;
    if (!answer || !answer->id) {
        if (composer._deletedLocal.remove(key)) {
            // Deleted by the user while under way: nothing to restore or report.
            outboxState._outboxFailures.remove(key);
            finish();
            co_return true;
        }
        if (_sendWasTransient(key)) {
            const qint64 count = _streamLive() ? outboxState._outboxFailures.value(key, 0) + 1 : 0;
            if (count < kTransientLimit) {
                if (count > 0) outboxState._outboxFailures.insert(key, count);
                finish();
                co_return false;
            }
        }
        // Refused, or transient too often while the stream was open: give the entry up.
        outboxState._outboxFailures.remove(key);
        _outboxDrop(key);
        if (const qsizetype at = _outboxBubble(chatId, key); at >= 0) {
            QList<Message> &timeline = msgs[chatId];
            const QString viewKey = timeline.at(at).viewKey();
            timeline.removeAt(at);
            _recomputePreview(chatId);
            notifyTimeline({chatId, {viewKey}, TimelineChange::Removed});
        }
        // What was typed is never lost, whatever the chat: a slow-mode refusal in a group would
        // otherwise drop the text.
        _restoreUnsentDraft(chatId, e.text);
        if (chatId == openChat.activeChatId && !replyTo() && e.replyQuote) replyTo(e.replyQuote);
        const bool slowmodeToasted = composer._toastTimer.data() != toastBefore && composer.toast &&
                                     composer.toast->startsWith(l10n::tr("Медленный режим: подождите"));
        if (!slowmodeToasted) showToast(l10n::tr("Невозможно отправить сообщение"));
        _bumpMsgsOf(chatId);
        finish();
        notify();
        co_return true;
    }

    const Message &server = *answer;
    outboxState._outboxFailures.remove(key);
    _outboxDrop(key);
    const qsizetype at = _outboxBubble(chatId, key);
    const auto timeline = msgs.find(chatId);
    bool listed = false;
    if (timeline != msgs.end()) {
        for (qsizetype i = 0; i < timeline->size() && !listed; ++i)
            listed = i != at && timeline->at(i).id && timeline->at(i).id == server.id;
    }
    if (const auto gone = composer._deletedLocal.constFind(key); gone != composer._deletedLocal.cend()) {
        // The user deleted the message while its send was under way: the server copy (or its
        // echo, when that came first) stays away, hidden here and deleted for everyone when
        // that was asked for.
        const bool forAll = *gone;
        composer._deletedLocal.erase(gone);
        if (timeline != msgs.end()) {
            for (qsizetype i = timeline->size() - 1; i >= 0; --i) {
                if (timeline->at(i).id != server.id) continue;
                const QString viewKey = timeline->at(i).viewKey();
                timeline->removeAt(i);
                notifyTimeline({chatId, {viewKey}, TimelineChange::Removed});
            }
        }
        const QString hidden = _hiddenMsgKey(chatId, *server.id);
        if (!chatList.hiddenMsgKeys.contains(hidden)) {
            chatList.hiddenMsgKeys.insert(hidden);
            _persistHiddenMsgs();
        }
        if (forAll) _deleteOnServer(chatId, *server.id, 0);
    } else if (at >= 0 && !listed) {
        // Also when the live echo came first and gave the bubble its id: it stays in place.
        Message &bubble = (*timeline)[at];
        _applyConfirmed(bubble, server);
        notifyTimeline({chatId, {bubble.viewKey()}, TimelineChange::Edited});
    } else if (at >= 0) {
        const QString viewKey = timeline->at(at).viewKey();
        timeline->removeAt(at);
        notifyTimeline({chatId, {viewKey}, TimelineChange::Removed});
    } else if (timeline != msgs.end() && !listed) {
        Message copy = server;
        copy.out = true;
        timeline->append(copy);
        notifyTimeline({chatId, {timeline->last().viewKey()}, TimelineChange::Inserted});
    }
    _bumpMsgsOf(chatId);
    _scheduleHistorySnapshot(chatId);
    finish();
    notify();
    co_return true;
}

QCoro::Task<> AppState::flushOutbox() {
    if (outboxState._outboxFlushing || outboxState.outbox.isEmpty() || !service || _myUserId().isEmpty()) co_return;
    QPointer self(this);
    outboxState._outboxFlushing = true;
    try {
        const QList<OutboxEntry> live = outboxLive(outboxState.outbox, _nowMs());
        if (live.size() != outboxState.outbox.size()) {
            for (const OutboxEntry &entry : std::as_const(outboxState.outbox))
                if (!queueHolds(live, entry.clientMsgId)) outboxState._outboxDropped.insert(entry.clientMsgId);
            outboxState.outbox = live;
            _persistOutbox();
        }
        QSet<QString> tried;
        while (self && !disposed) {
            // The queue is read anew for every entry: texts queued meanwhile join this flush.
            const auto next = std::find_if(outboxState.outbox.begin(), outboxState.outbox.end(),
                                           [&tried](const OutboxEntry &e) { return !tried.contains(e.clientMsgId); });
            if (next == outboxState.outbox.end()) break;
            const OutboxEntry entry = *next;
            tried.insert(entry.clientMsgId);
            if (outboxState._outboxSending.contains(entry.clientMsgId)) {
                // Sent directly and still on its way: passing it would let a later text reach
                // the server first, so the flush waits and goes on only when it went out.
                co_await Completion::wait(outboxState._outboxInFlight.value(entry.clientMsgId));
                if (!self) co_return;
                if (queueHolds(outboxState.outbox, entry.clientMsgId)) break;
                continue;
            }
            const bool done = co_await _sendOutboxEntry(entry);
            if (!self) co_return;
            if (!done) break;
        }
    } catch (...) {
        if (self) outboxState._outboxFlushing = false;
        throw;
    }
    if (self) outboxState._outboxFlushing = false;
}

QCoro::Task<> AppState::_loadOutbox() {
    const QString userId = _myUserId();
    _mergeStoredOutbox(userId);
    co_return;
}

void AppState::_mergeStoredOutbox(const QString &userId) {
    outboxState._outboxLoadedFor = userId;
    // A sub-window's queue holds only what it queued: the main window sends the stored texts.
    if (subWindow) return;
    const QList<OutboxEntry> stored = OutboxStore(_prefs()).load(userId);
    const QList<OutboxEntry> live = outboxLive(stored, _nowMs());
    // Stored entries go first; texts queued since the start follow them.
    QList<OutboxEntry> merged = live;
    for (const OutboxEntry &entry : std::as_const(outboxState.outbox)) merged = outboxWith(merged, entry);
    outboxState.outbox = merged;
    if (live.size() != stored.size()) _persistOutbox();
}

void AppState::_persistOutbox() {
    const QString userId = _myUserId();
    // A text queued before this user's stored queue was read would otherwise overwrite it.
    if (!userId.isEmpty() && outboxState._outboxLoadedFor != userId) _mergeStoredOutbox(userId);
    QList<OutboxEntry> kept;
    kept.reserve(outboxState.outbox.size());
    for (const OutboxEntry &entry : std::as_const(outboxState.outbox))
        if (!isDirectChatId(entry.chatId)) kept.append(entry);
    // Merged by client message id into what is stored: the entries of another window of the
    // process (a sub-window's, or the main window's) stay, those this window dropped go, this
    // window's own are written as it holds them; in the order they were queued.
    const QList<OutboxEntry> stored = OutboxStore(_prefs()).load(userId);
    QList<OutboxEntry> merged;
    for (const OutboxEntry &entry : stored)
        if (!outboxState._outboxDropped.contains(entry.clientMsgId) && !queueHolds(kept, entry.clientMsgId))
            merged.append(entry);
    merged.append(kept);
    std::stable_sort(merged.begin(), merged.end(),
                     [](const OutboxEntry &a, const OutboxEntry &b) { return a.queuedAtMs < b.queuedAtMs; });
    // Texts past their age and beyond the queue's capacity go, as from one window's queue.
    merged = outboxLive(merged, _nowMs());
    if (merged.size() > kOutboxCapacity) merged.erase(merged.begin(), merged.end() - kOutboxCapacity);
    // The store writes synchronously and atomically, so a write is on disk when this returns
    // and writes land in the order they were made.
    try {
        OutboxStore(_prefs()).save(userId, merged);
    } catch (const OutboxSaveError &) {
        qCCritical(lcStore) << "[AppState] outbox write failed; entries kept in memory:" << kept.size();
        return;
    }
    // What this window dropped is gone from the store now.
    outboxState._outboxDropped.clear();
}

void AppState::_clearOutbox() {
    outboxState.outbox.clear();
    outboxState._outboxSending.clear();
    outboxState._outboxFailures.clear();
    outboxState._outboxLoadedFor.clear();
    outboxState._outboxDropped.clear();
    outboxState.outboxLoaded = new Completion(true, this);
    OutboxStore(_prefs()).clearAll();
}

bool AppState::_outboxKeeps(const Message &message) const {
    if (message.status != QLatin1String("done") || !message.clientKey || message.id) return true;
    const QString &key = *message.clientKey;
    return outboxState._outboxSending.contains(key) || queueHolds(outboxState.outbox, key);
}

void AppState::_restoreUnsentDraft(const QString &chatId, const QString &text) {
    if (text.isEmpty()) return;
    const bool open = chatId == openChat.activeChatId;
    const QString current = open ? openChat.draftText : openChat.drafts.value(chatId);
    const QString restored = current.isEmpty() ? text : text + QLatin1Char('\n') + current;
    openChat.drafts.insert(chatId, restored);
    if (open) draft(restored);
    _persistDrafts();
}

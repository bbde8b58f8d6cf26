// AppState: the saved-messages chat (its record, opening and creating it) and the tags the user
// puts on messages to filter it. Tags are kept on this device only.

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/completion.h"
#include "state/recent_search_store.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString &savedName() {
    static const QString name = QStringLiteral("Избранное");
    return name;
}

const QString &savedGradient() {
    static const QString av = QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)");
    return av;
}

}  // namespace

// Builds the row from a fresh Chat, so a field that is not copied here keeps its default. The
// name, gradient and saved flag are set locally, whatever the server sent for them. A new Chat
// field that the saved chat needs has to be added to this list too.
Chat AppState::_asSaved(const Chat &c) {
    Chat saved;
    saved.id = c.id;
    saved.avatarUrl = c.avatarUrl;
    saved.online = c.online;
    saved.prev = c.prev;
    saved.time = c.time;
    saved.timeUnix = c.timeUnix;
    saved.previewExpiresUnix = c.previewExpiresUnix;
    saved.unread = c.unread;
    saved.pin = c.pin;
    saved.mute = c.mute;
    saved.archived = c.archived;
    saved.peerId = c.peerId;
    saved.pinnedMessageId = c.pinnedMessageId;
    saved.pinned = c.pinned;
    saved.status = c.status;
    saved.statusAt = c.statusAt;
    saved.group = c.group;
    saved.bot = c.bot;
    saved.peerReadSeq = c.peerReadSeq;
    saved.lastSeq = c.lastSeq;
    saved.lastOut = c.lastOut;
    saved.draft = c.draft;
    saved.name = savedName();
    saved.av = savedGradient();
    saved.saved = true;
    return saved;
}

// Lets callers share one run of _openSavedMessagesOnce through _savedOpening. An exception goes to
// the caller that started the run; the others are only told that the run has ended.
QCoro::Task<> AppState::openSavedMessages() {
    // One press, one request: a call made while another waits for the server ends with it.
    if (openChat._savedOpening) {
        co_await Completion::wait(openChat._savedOpening);
        co_return;
    }
    QPointer self(this);
    auto *done = new Completion(false, this);
    openChat._savedOpening = done;
    // The exception is held until the marker below is cleared. Rethrown at once, it would leave
    // _savedOpening set, and later presses would wait for a run that is already over.
    std::exception_ptr failure;
    try {
        co_await _openSavedMessagesOnce();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        // Cleared before complete(), so code woken by it finds no opening in progress and may
        // start a new one. deleteLater() leaves the object alive until control returns to the
        // event loop.
        openChat._savedOpening.clear();
        done->complete();
        done->deleteLater();
    }
    if (failure) std::rethrow_exception(failure);
}

// Tries the cheapest source first: a saved row already in the list opens without a request, then
// the server is asked, and without a service or a user id a local record is made.
QCoro::Task<> AppState::_openSavedMessagesOnce() {
    QPointer self(this);
    overlays.drawerOpen = false;
    for (const Chat &row : std::as_const(chats)) {
        if (isSaved(row.id)) {
            openChatWith(row.id);
            co_return;
        }
    }
    Chat record;
    const QString me = _signedInUserId();
    // On the server this chat is the one created with the user's own id as the peer.
    if (service && !me.isEmpty()) {
        const AccountMark mark = _accountMark();
        const Chat created = co_await service->createChat(me);
        // During the wait the state may have been destroyed or the account changed, and the answer
        // would then put one account's chat into another's list. self is tested first because
        // _historyCurrent is a member call.
        if (!self || !_historyCurrent(mark, me)) co_return;
        record = _asSaved(created);
    } else {
        record.id = openChat.savedChatId.isEmpty() ? QStringLiteral("saved_local") : openChat.savedChatId;
        record.name = savedName();
        record.av = savedGradient();
        record.saved = true;
    }
    // Looked up again by id, because the list may have gained this row during the wait and a
    // second prepend would show it twice.
    const bool listed =
        std::any_of(chats.cbegin(), chats.cend(), [&record](const Chat &c) { return c.id == record.id; });
    if (!listed) {
        _placeLiveRows();
        chats.prepend(record);
        _bumpChats();
    }
    openChatWith(record.id);
    notify();
}

// A message without an id has no tags. value() is used because operator[] would add an empty entry
// for each message asked about.
QStringList AppState::tagsFor(const std::optional<QString> &messageId) const {
    if (!messageId) return {};
    return openChat.savedTags.value(*messageId);
}

void AppState::addSavedTag(const QString &messageId, const QString &tag) {
    // operator[] creates the entry for a first tag. A new list contains nothing, so the early
    // return below cannot leave an empty entry behind.
    QStringList &list = openChat.savedTags[messageId];
    if (list.contains(tag)) return;
    list.append(tag);
    // The tags version is part of the cache keys in usedSavedTags and savedFilteredMsgs; without
    // this step both would go on returning their old lists.
    _bumpTags();
    _persistTags();
    notify();
}

void AppState::addSavedTagByIdx(qint64 index, const QString &tag) {
    const auto timeline = msgs.constFind(active());
    if (timeline == msgs.constEnd() || index < 0 || index >= timeline->size()) return;
    const Message &m = timeline->at(index);
    // Tags are stored under the message id, so a message that has none yet cannot hold one. The
    // context menu stays open in this case.
    if (!m.id || m.id->isEmpty()) {
        showToast(l10n::tr("Тег станет доступен после отправки"));
        return;
    }
    composer.ctxMenu.reset();
    addSavedTag(*m.id, tag);
}

void AppState::removeSavedTag(const QString &messageId, const QString &tag) {
    const auto it = openChat.savedTags.find(messageId);
    if (it == openChat.savedTags.end() || !it->contains(tag)) return;
    it->removeAll(tag);
    // The entry goes with its last tag, so no empty lists are stored. The iterator is invalid from
    // here on.
    if (it->isEmpty()) openChat.savedTags.erase(it);
    _bumpTags();
    _persistTags();
    notify();
}

// Collects tags in order of first appearance: messages tagged [a, b] and [b, c] give a, b, c. The
// result is reused until the messages, the tags or the open chat change.
QStringList AppState::usedSavedTags() {
    const QVariantList key{msgsVersion, tagsVersion, active()};
    if (folderState._usedTagsKey == key) return folderState._usedTags;
    QStringList used;
    for (const Message &m : msgs.value(active()))
        for (const QString &tag : tagsFor(m.id))
            if (!used.contains(tag)) used.append(tag);
    folderState._usedTagsKey = key;
    folderState._usedTags = used;
    return used;
}

void AppState::setSavedTagFilter(std::optional<QString> tag) {
    openChat.savedTagFilter = std::move(tag);
    notify();
}

QList<Message> AppState::savedFilteredMsgs() {
    if (!openChat.savedTagFilter) return activeMsgs();
    // The filter is part of the key, which is why setSavedTagFilter needs no version step of its
    // own.
    const QVariantList key{msgsVersion, tagsVersion, active(), *openChat.savedTagFilter};
    if (folderState._savedFilteredKey == key) return folderState._savedFiltered;
    QList<Message> kept;
    for (const Message &m : msgs.value(active()))
        if (tagsFor(m.id).contains(*openChat.savedTagFilter)) kept.append(m);
    folderState._savedFilteredKey = key;
    folderState._savedFiltered = kept;
    return kept;
}

// Gives positions in the full timeline, in the order savedFilteredMsgs lists the messages: matches
// at 1 and 3 give {1, 3}. An empty result means either no filter or no match, so the caller must
// look at savedTagFilter to tell them apart.
QList<qint64> AppState::savedVisibleIndexes() const {
    QList<qint64> indexes;
    if (!openChat.savedTagFilter) return indexes;
    const QList<Message> timeline = msgs.value(active());
    for (qsizetype i = 0; i < timeline.size(); ++i)
        if (tagsFor(timeline[i].id).contains(*openChat.savedTagFilter)) indexes.append(i);
    return indexes;
}

void AppState::_persistTags() { SavedTagStore::save(_prefs(), openChat.savedTags); }

void AppState::_restoreSavedTags() {
    std::optional<QHash<QString, QStringList>> stored = SavedTagStore::load(_prefs());
    // With nothing stored, the tags in memory are left as they are; otherwise the stored set
    // replaces them whole.
    if (!stored || stored->isEmpty()) return;
    openChat.savedTags = std::move(*stored);
    _bumpTags();
    notify();
}

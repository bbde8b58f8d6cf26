/*
 * Opens, tracks and closes the comment thread of a channel post, which lives as a message thread
 * in a linked group. openFor gets the discussion's info from the cache or the service, records it
 * as active, switches the app to the group, and merges the root message and a page of comments
 * into that group's timeline. close returns to the chat it was opened from, while drop only
 * forgets it. Since accounts and requests can change during a wait, the coroutines check after
 * each await that their result is still wanted before touching shared state.
 */
#include "state/discussion_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/topics_state.h"

#include <QPointer>
#include <QtDebug>

namespace discussion_state {
// A discussion's replies come in pages of this many.
constexpr int kThreadPage = 50;
}  // namespace discussion_state

namespace {

bool isChannel(const Chat &chat) { return chat.kind == QLatin1String("channel"); }

}  // namespace

DiscussionState::DiscussionState(AppState &state, QObject *parent)
    : QObject(parent),
      _state(state) {}

// Raising the token makes an openFor still waiting for the service stop at its next check, so it
// cannot refill the maps just emptied.
void DiscussionState::clear() {
    infos.clear();
    counts.clear();
    avatars.clear();
    active.reset();
    originChatId.reset();
    _state.admin.threadRootId.clear();
    ++_openToken;
}

// Resets only the two fields and sends no notice; callers clear the thread root and notify where
// that is needed.
void DiscussionState::_forgetOpen() {
    active.reset();
    originChatId.reset();
}

// Moving to the discussion's own group keeps it open; any other chat ends it.
void DiscussionState::onChatChanged(const QString &chatId) {
    if (active && active->groupId != chatId) _forgetOpen();
}

void DiscussionState::applyCountEnvelope(const QString &chatId, const QString &postId, qint64 commentCount) {
    const QString key = _key(chatId, postId);
    counts.insert(key, commentCount);
    // The cached info carries its own commentCount, which openFor writes back to counts. With 4
    // cached and 5 arriving here, keeping the entry would bring back 4 on the next opening.
    infos.remove(key);
    auto timeline = _state.msgs.find(chatId);
    if (timeline != _state.msgs.end()) {
        for (Message &m : *timeline) {
            if (m.id && *m.id == postId) {
                m.commentCount = commentCount;
                // Reached only if the post is in the loaded timeline; otherwise the new number
                // lives in counts alone, where countFor looks first.
                _state._bumpMsgsOf(chatId);
                _state.notifyTimeline(TimelineChange{chatId, {postId}, TimelineChange::Edited});
                break;
            }
        }
    }
    _state.notify();
}

void DiscussionState::onLiveComment(const QString &chatId, const Message &comment) {
    // Comments of other posts are fetched when their discussion opens.
    if (!active || active->groupId != chatId || comment.threadRootId != active->rootMessageId) return;
    _state.ingestRemote(chatId, comment);
}

// Leaves the thread without choosing another chat, unlike close. With no discussion open, it steps
// out of a topic or the general one instead.
void DiscussionState::drop() {
    if (!active) {
        TopicsState &topics = _state.topics();
        if (topics.inTopic() || topics.inGeneral()) topics.backToList();
        return;
    }
    _forgetOpen();
    _state.admin.threadRootId.clear();
    _state.notify();
}

void DiscussionState::close() {
    if (!active && _state.topics().backToList()) return;
    // Must be read before _forgetOpen, which resets originChatId.
    const QString back = originChatId.value_or(QString());
    _forgetOpen();
    _state.admin.threadRootId.clear();
    if (!back.isEmpty()) _state.openChatWith(back);
    else _state.notify();
}

QList<Chat> DiscussionState::linkableGroups() const {
    const QString me = _state._myUserId();
    QList<Chat> out;
    // Without a user id, the owner test below would match groups whose ownerId is empty as well.
    if (me.isEmpty()) return out;
    for (const Chat &chat : _state.chats)
        if (chat.group && !isChannel(chat) && chat.ownerId == me) out << chat;
    return out;
}

QCoro::Task<> DiscussionState::setGroup(QString chatId, QString groupId) {
    if (!_state.service) co_return;
    QPointer<DiscussionState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    QString toast;
    try {
        co_await _state.service->setDiscussionGroup(chatId, groupId);
        // self is tested first because _state is reached through this object, which may have been
        // destroyed during the wait.
        if (!self || !_state._sameAccount(mark)) co_return;
        co_await _state.refreshChats();
        if (!self || !_state._sameAccount(mark)) co_return;
        // Drops the cached infos of this channel's posts, which may name the former group. It
        // relies on _key starting with the chat id and a bar; without the bar, "c1" would also
        // match keys of "c12".
        const QString prefix = chatId + QLatin1Char('|');
        infos.removeIf([&](const auto &entry) { return entry.key().startsWith(prefix); });
        toast = groupId.isEmpty() ? l10n::tr("Обсуждение отключено") : l10n::tr("Группа обсуждений подключена");
    } catch (const std::exception &e) {
        qWarning() << "discussion: linking a group to" << chatId << "failed:" << e.what();
        if (!self || !_state._sameAccount(mark)) co_return;
        toast = l10n::tr("Не удалось изменить обсуждение");
    }
    _state.showToast(toast);
    _state.notify();
}

bool DiscussionState::commentsAvailable(const Chat &chat, const Message &message) const {
    return isChannel(chat) && !chat.linkedChatId.isEmpty() && message.id && !message.id->isEmpty() && !message.system;
}

// With only an id at hand, this form cannot tell a system message apart, as the other one does.
bool DiscussionState::commentsAvailable(const QString &chatId, const QString &messageId) const {
    const std::optional<Chat> chat = _state.chatById(chatId);
    return chat && isChannel(*chat) && !chat->linkedChatId.isEmpty() && !messageId.isEmpty();
}

qint64 DiscussionState::countFor(const QString &chatId, const QString &messageId) const {
    if (messageId.isEmpty()) return 0;
    const auto stored = counts.constFind(_key(chatId, messageId));
    // A stored count wins even when it is 0; the message's own number is used only when none is
    // stored.
    if (stored != counts.constEnd()) return *stored;
    const auto timeline = _state.msgs.constFind(chatId);
    if (timeline == _state.msgs.constEnd()) return 0;
    for (const Message &m : *timeline)
        if (m.id && *m.id == messageId) return m.commentCount;
    return 0;
}

QStringList DiscussionState::recentAvatarsFor(const QString &chatId, const QString &messageId) const {
    return avatars.value(_key(chatId, messageId));
}

QCoro::Task<> DiscussionState::openFor(QString chatId, QString messageId) {
    if (!_state.service) co_return;
    QPointer<DiscussionState> self(this);
    const AppState::AccountMark mark = _state._accountMark();
    // Each call takes a higher number, so if a second post is opened while the first is loading,
    // the first finds its token outdated and stops.
    const quint64 token = ++_openToken;
    const auto current = [&] { return self && _state._sameAccount(mark) && token == _openToken; };
    _state.notify();
    const QString key = _key(chatId, messageId);
    std::optional<DiscussionInfo> info;
    if (const auto cached = infos.constFind(key); cached != infos.constEnd()) info = *cached;
    try {
        if (!info) {
            std::optional<DiscussionInfo> fetched = co_await _state.service->getDiscussion(chatId, messageId);
            if (!current()) co_return;
            info = std::move(fetched);
        }
    } catch (const std::exception &e) {
        qWarning() << "discussion: fetching the discussion of" << key << "failed:" << e.what();
        if (!current()) co_return;
    }
    // A failed fetch also ends here, as info is still empty. Nothing has been recorded yet, so a
    // discussion open before stays as it was.
    if (!info || info->groupId.isEmpty() || info->rootMessageId.isEmpty()) {
        _state.showToast(l10n::tr("Не удалось открыть комментарии"));
        _state.notify();
        co_return;
    }
    infos.insert(key, *info);
    counts.insert(key, info->commentCount);
    avatars.insert(key, info->recentAvatars);
    // Set before openChatWith, so that onChatChanged, if called for this group, finds a matching
    // groupId and keeps the discussion.
    active = *info;
    originChatId = chatId;
    const std::optional<Chat> channel = _state._lookupChat(chatId);
    _state.holdDiscussionPreview(info->groupId, channel ? channel->name : QString());
    _placeRoot(*info);
    _state.admin.threadRootId = info->rootMessageId;
    _state.openChatWith(info->groupId);
    // Does nothing when the root is still in the timeline, and puts it back if opening the chat
    // replaced the messages.
    _placeRoot(*info);
    const QString groupId = info->groupId;
    try {
        const HistoryPage page =
            co_await _state.service->getThread(groupId, info->rootMessageId, 0, discussion_state::kThreadPage);
        if (!current()) co_return;
        QStringList added;
        // The timeline is looked up anew after the wait, as a reference taken earlier might no
        // longer be valid. Views are told only if the merge reports a change.
        if (mergeThreadMessages(_state.msgs[groupId], page.messages, &added)) {
            _state._bumpMsgsOf(groupId);
            _state.notifyTimeline(TimelineChange{groupId, added, TimelineChange::Inserted});
        }
    } catch (const std::exception &e) {
        // The discussion stays open with whatever the timeline already holds; a failed page is
        // only logged.
        qWarning() << "discussion: loading the comments of" << key << "failed:" << e.what();
        if (!current()) co_return;
    }
    _state.notify();
}

void DiscussionState::_placeRoot(const DiscussionInfo &info) {
    if (info.rootMessageId.isEmpty() || !info.rootMessage) return;
    QList<Message> &timeline = _state.msgs[info.groupId];
    for (const Message &m : timeline)
        if (m.id && *m.id == info.rootMessageId) return;
    Message root = *info.rootMessage;
    // Without an id, the search above would miss this message on the next call and the root would
    // be merged again.
    if (!root.id) root.id = info.rootMessageId;
    QStringList added;
    mergeThreadMessages(timeline, {root}, &added);
    _state._bumpMsgsOf(info.groupId);
    _state.notifyTimeline(TimelineChange{info.groupId, added, TimelineChange::Inserted});
}

// AppState: opening a chat and the read side of the open chat: its record, its timeline and
// the filter of the open discussion thread or topic.

#include "l10n/l10n.h"
#include "services/notify_service.h"
#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/app_state_background.h"
#include "state/discussion_state.h"
#include "state/guild_state.h"
#include "state/topics_state.h"

#include <algorithm>

namespace {

bool isChannelKind(const Chat &chat) { return chat.kind == QLatin1String("channel"); }

}  // namespace

void AppState::openChatWith(const QString &chatId, bool showOnPhone) {
    // Must come first: activeChat() below reads the active id and would otherwise describe the
    // previous chat.
    active(chatId);
    discussion().onChatChanged(chatId);
    topics().onChatChanged(chatId);

    // A thread stays open only inside the chat it belongs to.
    if (!admin.threadRootId.isEmpty()) {
        const bool discussionHere = discussion().openGroupChatId() == chatId;
        const bool topicHere = topics().inTopic() && topics().openTopicChatId() == chatId;
        if (!discussionHere && !topicHere) admin.threadRootId.clear();
    }

    if (activeChat().topicsEnabled && !topics().pageFor(chatId)) topics().load(chatId);
    notifyCancel(chatId);
    if (search.inChatSearchOpen) closeChatSearch();
    if (showOnPhone) _requestMobileChatOpen();
    // Opening another chat drops the pending one; reopening the pending chat itself keeps it.
    if (openChat.pendingChat && openChat.pendingChat->id != chatId) openChat.pendingChat.reset();

    const bool pending = openChat.pendingChat && openChat.pendingChat->id == chatId;
    const std::optional<Chat> known = _lookupChat(chatId);
    // A local chat is a pending one, or a preview that neither the list nor the guilds know. It
    // gets no unread count, read mark, or fetch of rights or members below.
    const bool local = pending || (!known && openChat.previewChat && openChat.previewChat->id == chatId);

    composer.selecting = false;
    composer.selectedIdx.clear();
    guilds().stageOpen = false;

    // This is a copy, so chat.unread and chat.mentionCount keep their old values after the rows
    // are set to 0 below.
    const Chat chat = known.value_or(activeChat());
    search.unreadAtOpen = local ? 0 : chat.unread;

    if (local || chat.mentionCount < 1) {
        search.pendingMentionJump.reset();
    } else {
        // The id may belong to a list row or to a guild channel, so both places are tried.
        if (Chat *row = _chatListRow(chatId)) row->mentionCount = 0;
        if (Chat *channel = guilds().mutableChannelById(chatId)) channel->mentionCount = 0;
        // With a mention found, the jump target is set at once; otherwise the chat id is kept as a
        // pending jump.
        if (const std::optional<QString> mention = latestMentionId(chatId)) {
            search.jumpTarget = mention;
            search.pendingMentionJump.reset();
        } else {
            search.pendingMentionJump = chatId;
        }
    }

    if (!local) {
        if (chat.unread > 0) {
            if (Chat *row = _chatListRow(chatId)) row->unread = 0;
            if (Chat *channel = guilds().mutableChannelById(chatId)) channel->unread = 0;
            // The counter changes in place: the ordered lists refresh that row alone.
            _touchChat(chatId);
        }
        // A history that is missing or stale is not marked read at this point.
        if (sync.historyLoaded.contains(chatId) && !sync.staleHistory.contains(chatId)) _syncOpenedChatRead(chatId);
        if (service) _bg(QStringLiteral("markUnread"), service->markUnread(chatId, false));

        const bool groupOrChannel = chat.group || isChannelKind(chat);
        // Rights are fetched only if none are held yet, and not for guild channels; the member
        // list below has no such guild exception.
        if (chat.guildId.isEmpty() && groupOrChannel && !admin.adminStates.contains(chatId))
            appstate::logged(fetchAdminState(chatId), "fetchAdminState");
        if ((groupOrChannel || chat.kind == QLatin1String("group")) && !admin.members.contains(chatId))
            appstate::logged(fetchMembers(chatId), "fetchMembers");
    }

    closeCtx();
    notify();
    // Whatever opened it (a row, Alt+Down, a profile's "Написать"), what is typed next goes to
    // the composer.
    requestComposerFocus();
    appstate::logged(_ensureHistory(chatId), "_ensureHistory");
}

// Searches in the same order as chatById, but gives an empty chat instead of nullopt. The result
// is a copy, so changing it does not change the list.
Chat AppState::activeChat() {
    const QString &id = openChat.activeChatId;
    if (id.isEmpty()) return _emptyChat();
    if (auto channel = guilds().channelById(id)) return *channel;
    if (openChat.pendingChat && openChat.pendingChat->id == id) return *openChat.pendingChat;
    if (openChat.previewChat && openChat.previewChat->id == id) return *openChat.previewChat;
    if (const Chat *row = _chatListRow(id)) return *row;
    if (auto placeholder = _syntheticDm(id)) return *placeholder;
    return _emptyChat();
}

// A chat without a timeline gives an empty list.
QList<Message> AppState::activeMsgs() const { return msgs.value(openChat.activeChatId); }

bool AppState::isSavedActive() const { return isSaved(openChat.activeChatId); }

bool AppState::isGroup() { return activeChat().group; }

bool AppState::inThread() const { return !admin.threadRootId.isEmpty(); }

bool AppState::inThreadView(const Message &m) {
    const QString &root = admin.threadRootId;
    // In an open thread the view holds the root message and the messages that name it as their
    // root.
    if (!root.isEmpty()) return m.id.value_or(QString()) == root || m.threadRootId == root;
    if (topics().inGeneral()) {
        // With a topics page loaded, the general view takes each message whose root is not one of
        // the page's topics. Without a page it takes messages with no root, and those with a
        // postChatId.
        if (const std::optional<TopicsPage> page = topics().pageFor(openChat.activeChatId))
            return !page->isTopic(m.threadRootId);
        return m.threadRootId.isEmpty() || !m.postChatId.isEmpty();
    }
    return true;
}

qint64 AppState::threadCommentCount() {
    const auto timeline = msgs.constFind(openChat.activeChatId);
    const qsizetype length = timeline == msgs.constEnd() ? 0 : timeline->size();
    // The count is kept until the message version, the timeline's length, the chat or the thread
    // changes; until then repeated calls do not walk the timeline.
    const QVariantList key{msgsVersion, length, openChat.activeChatId, admin.threadRootId};
    if (admin._threadCountKey == key) return admin._threadCount;
    qint64 count = 0;
    if (timeline != msgs.constEnd()) {
        // The root is in the view but is not a comment: a root with three replies gives 3. With no
        // thread open the root id is empty, so messages without an id are left out.
        for (const Message &m : *timeline)
            if (inThreadView(m) && m.id.value_or(QString()) != admin.threadRootId) ++count;
    }
    admin._threadCountKey = key;
    admin._threadCount = count;
    return count;
}

void AppState::holdDiscussionPreview(const QString &groupId, const QString &channelName) {
    // A group already in the list needs no placeholder.
    if (groupId.isEmpty() || _chatListRow(groupId)) return;
    Chat placeholder;
    placeholder.id = groupId;
    placeholder.kind = QStringLiteral("group");
    placeholder.group = true;
    placeholder.name = channelName.isEmpty() ? l10n::tr("Обсуждение") : channelName;
    // activeChat() finds the group through this record, and openChatWith treats it as local as
    // long as _lookupChat does not know it.
    openChat.previewChat = placeholder;
    // Inserted only if absent, so messages already loaded are not wiped.
    if (!msgs.contains(groupId)) msgs.insert(groupId, {});
}

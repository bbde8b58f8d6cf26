/*
 * Turns a chat id into a Chat record and holds small helpers for messages, polls and folders.
 * There are two lookups: _lookupChat knows only the chat list and the guild channels, while
 * chatById also accepts the pending and preview chats and finally builds a placeholder for a
 * direct chat. Both reach list rows through _chatIndex, and both return copies, so a change to a
 * row has to go through the pointer from _chatListRow.
 */
#include "state/app_state.h"

#include "state/guild_state.h"
#include "state/message_echo.h"

#include <QLatin1String>

std::optional<Chat> AppState::_lookupChat(const QString &id) const {
    if (const Chat *row = _chatListRow(id)) return *row;
    // Guild state is asked only if it already exists.
    if (_guilds) return _guilds->channelById(id);
    return std::nullopt;
}

// Null when the list has no such row. The pointer leads into chats, so use it before the list
// changes.
const Chat *AppState::_chatListRow(const QString &id) const { return _chatIndex.row(chats, id); }

Chat *AppState::_chatListRow(const QString &id) {
    // The row belongs to this list, which the caller may change.
    return const_cast<Chat *>(_chatIndex.row(chats, id));
}

std::optional<Chat> AppState::chatById(const QString &id) {
    if (id.isEmpty()) return std::nullopt;
    // Guild channels come first here, whereas _lookupChat tries the list first.
    if (auto channel = guilds().channelById(id)) return channel;
    if (openChat.pendingChat && openChat.pendingChat->id == id) return openChat.pendingChat;
    if (openChat.previewChat && openChat.previewChat->id == id) return openChat.previewChat;
    if (const Chat *row = _chatListRow(id)) return *row;
    return _syntheticDm(id);
}

std::optional<Chat> AppState::_syntheticDm(const QString &chatId) const {
    if (!chatId.startsWith(QLatin1String("dm_"))) return std::nullopt;
    QString peer = directChatPeer(chatId, _signedInUserId()).value_or(QString());
    if (peer.isEmpty()) {
        // If the id does not yield the peer, each known user's direct chat id is computed and
        // compared.
        for (auto it = paging.users.constBegin(); it != paging.users.constEnd(); ++it) {
            if (dmIdFor(it.key()) == chatId) {
                peer = it.key();
                break;
            }
        }
    }
    if (peer.isEmpty()) return std::nullopt;
    Chat chat;
    chat.id = chatId;
    chat.peerId = peer;
    const auto user = paging.users.constFind(peer);
    // A peer not in paging.users still gives a chat, with only its id and peerId filled in.
    if (user != paging.users.constEnd()) {
        chat.name = user->name;
        chat.av = user->avatar;
        chat.txt = user->initials;
        chat.avatarUrl = user->avatarUrl;
        chat.verified = user->verified;
        chat.nameBadges = user->nameBadges;
        chat.emojiStatus = user->emojiStatus;
    }
    return chat;
}

bool AppState::_messageInChat(const QString &chatId, const QString &messageId) const {
    // Without this, an empty id would match a message whose id is set but empty.
    if (messageId.isEmpty()) return false;
    const auto it = msgs.constFind(chatId);
    if (it == msgs.constEnd()) return false;
    for (const Message &message : *it) {
        if (message.id == messageId) return true;
    }
    return false;
}

const Chat &AppState::_emptyChat() {
    static const Chat empty;
    return empty;
}

const QRegularExpression &AppState::_httpUrlRe() {
    // Built once and shared. A match ends at whitespace or at a round or angle bracket, but a full
    // stop right after the address is taken in.
    static const QRegularExpression re(QStringLiteral("https?://[^\\s<>()]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Copies the question, the options and the settings but no votes or closing state. A field added
// to PollData keeps its default here until it is copied too.
std::optional<PollData> AppState::_copyPoll(const std::optional<PollData> &poll) {
    if (!poll) return std::nullopt;
    PollData copy;
    copy.question = poll->question;
    copy.showWhoVoted = poll->showWhoVoted;
    copy.multiple = poll->multiple;
    copy.allowRevote = poll->allowRevote;
    copy.quiz = poll->quiz;
    copy.correctId = poll->correctId;
    copy.shuffle = poll->shuffle;
    copy.allowAdd = false;
    copy.closed = false;
    copy.closesAt = 0;
    copy.totalVoters = 0;
    copy.iVoted = false;
    for (const PollOption &option : poll->options) {
        PollOption fresh;
        // Ids are kept so that correctId still names the same option.
        fresh.id = option.id;
        fresh.text = option.text;
        copy.options << fresh;
    }
    return copy;
}

QList<Folder> AppState::seedFolders() {
    Folder all;
    all.id = QStringLiteral("all");
    all.name = QStringLiteral("Все чаты");  // source text, translated when shown
    all.emoji = QStringLiteral("💬");
    all.builtIn = true;
    return {all};
}

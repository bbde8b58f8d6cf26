#include "state/app_state.h"

#include "state/guild_state.h"

#include <QLatin1String>

std::optional<Chat> AppState::_lookupChat(const QString &id) const {
    for (const Chat &chat : chats) {
        if (chat.id == id) return chat;
    }
    if (_guilds) return _guilds->channelById(id);
    return std::nullopt;
}

std::optional<Chat> AppState::chatById(const QString &id) {
    if (id.isEmpty()) return std::nullopt;
    if (auto channel = guilds().channelById(id)) return channel;
    if (openChat.pendingChat && openChat.pendingChat->id == id) return openChat.pendingChat;
    if (openChat.previewChat && openChat.previewChat->id == id) return openChat.previewChat;
    for (const Chat &chat : chats) {
        if (chat.id == id) return chat;
    }
    return _syntheticDm(id);
}

std::optional<Chat> AppState::_syntheticDm(const QString &chatId) const {
    if (!chatId.startsWith(QLatin1String("dm_"))) return std::nullopt;
    const QString rest = chatId.mid(3);
    const QString me = _signedInUserId();
    QString peer;
    if (!me.isEmpty()) {
        const QString mine = me + QLatin1Char('_');
        const QString theirs = QLatin1Char('_') + me;
        if (rest.startsWith(mine)) peer = rest.mid(mine.size());
        else if (rest.endsWith(theirs)) peer = rest.left(rest.size() - theirs.size());
    }
    if (peer.isEmpty()) {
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
    static const QRegularExpression re(QStringLiteral("https?://[^\\s<>()]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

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

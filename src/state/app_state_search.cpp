// AppState: the chat-list search (local matches at once, the server after a pause) and the jumps
// of the message list to a quoted, pinned or found message.

#include "state/app_state.h"

#include "services/tolvar_service.h"
#include "state/app_state_background.h"
#include "state/guild_state.h"
#include "util/identity.h"
#include "util/log.h"
#include "util/search_match.h"

#include <QPointer>
#include <QTimer>

namespace {

// The server is asked this long after the last change of the search text.
constexpr int kServerSearchDelayMs = 150;
// A jump whose message is still not loaded after this long is given up.
constexpr int kJumpGiveUpMs = 12'000;

}  // namespace

void AppState::setChatSearch(const QString &text) {
    openChat.chatSearch = text;
    ++search._searchGeneration;
    const QString q = text.trimmed();
    // Text of spaces alone counts as empty. Stopping the timer keeps a search planned for the
    // earlier text from running after the field is cleared.
    if (q.isEmpty()) {
        search.chatMatches.clear();
        search.messageMatches.clear();
        search.userResults.clear();
        search.groupResults.clear();
        if (search._searchTimer) search._searchTimer->stop();
        notify();
        return;
    }
    search.chatMatches = matchChats(chats, paging.users, q);
    search.messageMatches = matchLocalMessages(msgs, q);
    notify();
    // Group search does not wait for the pause when the tag has two characters or more: "@ab"
    // gives "ab" and is searched at once, "@a" is not.
    if (publicTagQuery(q).size() >= 2) appstate::logged(searchGroups(q), "group search");
    if (!search._searchTimer) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kServerSearchDelayMs);
        // The text is read when the timer fires, so the search uses what the field holds then and
        // not what it held when the timer was made.
        connect(timer, &QTimer::timeout, this, [this] { _runServerSearch(openChat.chatSearch.trimmed()); });
        search._searchTimer = timer;
    }
    // start() on a running timer begins the interval again: changes at 0, 100 and 200 ms lead to
    // one server search, at 350 ms.
    search._searchTimer->start();
}

// Starts the user and group searches without waiting for them, then waits only for the message
// hits. The query is taken by value so that it outlives the wait.
QCoro::Task<> AppState::_runServerSearch(QString query) {
    if (!service || query.isEmpty()) co_return;
    QPointer self(this);
    const AccountMark mark = _accountMark();
    // Below three characters users are not searched, and the results of a longer text are removed:
    // going from "abc" to "ab" empties the list. Groups and messages are still searched.
    if (codePoints(query) < 3) {
        search.userResults.clear();
        ++search._searchGeneration;
        notify();
    } else {
        appstate::logged(searchUsers(query), "user search");
    }
    appstate::logged(searchGroups(query), "group search");
    try {
        const QList<MessageHit> hits = co_await service->searchMessages(query);
        if (!self || !self->_sameAccount(mark)) co_return;
        // An answer for a text no longer in the field would show hits of another search.
        if (openChat.chatSearch.trimmed() != query) co_return;
        // Local matches are computed anew, since messages may have arrived or gone while the
        // server was answering.
        search.messageMatches = mergeMessageHits(matchLocalMessages(msgs, query), hits);
        ++search._searchGeneration;
        notify();
    } catch (...) {
        // The local matches set by setChatSearch stay on show when the server fails.
        qCWarning(lcState) << "[AppState] message search failed";
    }
}

// Drops each leading "@" together with the spaces after it: " @ @news " becomes "@ @news", then
// "@news", then "news".
QString AppState::publicTagQuery(const QString &text) {
    QString tag = text.trimmed();
    while (tag.startsWith(QLatin1Char('@'))) tag = tag.mid(1).trimmed();
    return tag;
}

// Channels are inserted after the chats, so for an id found in both the channel entry wins. The
// renaming is done on a copy and leaves the guild snapshot unchanged.
QHash<QString, Chat> AppState::searchChatsById() {
    QHash<QString, Chat> byId;
    for (const Chat &chat : std::as_const(chats)) byId.insert(chat.id, chat);
    for (const auto &[guildId, snapshot] : guilds().snapshots.items()) {
        const Identity identity = displayFor(snapshot.guild.name);
        for (const Chat &channel : snapshot.channels) {
            Chat hit = channel;
            hit.name = snapshot.guild.name + QStringLiteral(" · #") + channel.name;
            hit.av = identity.gradient;
            hit.txt = identity.initials;
            hit.avatarUrl = snapshot.guild.iconUrl;
            byId.insert(hit.id, hit);
        }
    }
    return byId;
}

void AppState::openChatAtMessage(const QString &chatId, const QString &messageId) {
    // Set before the chat is opened, so the target is in place by then. An empty id clears an
    // older target, which could otherwise cause a jump in the chat being opened.
    if (messageId.isEmpty()) search.jumpTarget.reset();
    else search.jumpTarget = messageId;
    const std::optional<Chat> channel = guilds().channelById(chatId);
    if (channel) {
        _openGuildChannelFromNotification(channel->guildId, chatId);
    } else {
        pushRecent(chatId);
        openChatWith(chatId);
    }
    setChatSearch(QString());
}

// Marks the target at once, even when its message is not loaded, and starts a load if needed.
// Either the load brings the message or _onJumpGiveUp clears the marks.
void AppState::jumpToReplyTarget(const QString &messageId) {
    if (messageId.isEmpty()) return;
    search.jumpTarget = messageId;
    search.highlightId = messageId;
    notify();
    const QString chatId = openChat.activeChatId;
    if (!_messageInChat(chatId, messageId)) appstate::logged(_ensureJumpTargetLoaded(chatId, messageId), "jump load");
    // Each give-up looks only at its own target; a later jump does not cancel it.
    auto *giveUp = new QTimer(this);
    giveUp->setSingleShot(true);
    giveUp->setInterval(kJumpGiveUpMs);
    // The timer is a child of this object, which is also the connection's context, so the callback
    // cannot run after the state is destroyed.
    connect(giveUp, &QTimer::timeout, this, [this, giveUp, messageId] {
        giveUp->deleteLater();
        _onJumpGiveUp(messageId);
    });
    giveUp->start();
}

void AppState::jumpToPinned() {
    // A pin kept locally takes precedence over the pinned message in the chat's record.
    QString target = openChat.localPins.value(openChat.activeChatId).msgId;
    if (target.isEmpty()) target = activeChat().pinnedMessageId;
    if (target.isEmpty()) return;
    jumpToReplyTarget(target);
}

void AppState::_onJumpGiveUp(const QString &target) {
    // After a jump to A and, 5 s later, one to B, the timer of A finds B highlighted and does
    // nothing; the timer of B fires 5 s after it.
    if (disposed || search.highlightId != target) return;
    if (_messageInChat(openChat.activeChatId, target)) return;
    search.highlightId.reset();
    search.jumpTarget.reset();
    notify();
}

// Loads the whole history of the chat for one missing message. The chat and message key in
// _jumpLoading makes a repeated request return while the first is still running.
QCoro::Task<> AppState::_ensureJumpTargetLoaded(QString chatId, QString messageId) {
    const QString key = chatId + QLatin1Char(':') + messageId;
    if (search._jumpLoading.contains(key)) co_return;
    search._jumpLoading.insert(key);
    QPointer self(this);
    const AccountMark mark = _accountMark();
    try {
        if (!_messageInChat(chatId, messageId)) co_await _loadFullHistory(chatId);
    } catch (...) {
        // The key must go on failure too, or a later jump to the same message would return without
        // loading.
        if (self) self->search._jumpLoading.remove(key);
        throw;
    }
    if (!self) co_return;
    search._jumpLoading.remove(key);
    if (!_sameAccount(mark)) co_return;
    // The marks are set again because the give-up timer may have cleared them during a slow load.
    // If the user has moved to another chat, its marks are left alone.
    if (openChat.activeChatId == chatId && _messageInChat(chatId, messageId)) {
        search.jumpTarget = messageId;
        search.highlightId = messageId;
        notify();
    }
}

void AppState::consumeJump(const QString &messageId) {
    // Clears only the target named by the caller, so a newer jump is kept. The highlight stays.
    if (search.jumpTarget == messageId) search.jumpTarget.reset();
}

void AppState::setHighlight(std::optional<QString> messageId) {
    search.highlightId = std::move(messageId);
    notify();
}

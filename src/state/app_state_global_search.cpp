// AppState: the server searches for users and public groups, the recent and suggested chats the
// search surface shows before anything is typed, and the ways of opening what was found (a chat
// the user is in, a public group as a preview, a user without a direct chat as a pending chat).

#include "state/app_state.h"

#include "l10n/l10n.h"
#include "services/tolvar_service.h"
#include "state/recent_search_store.h"
#include "util/log.h"
#include "util/search_match.h"

#include <QPointer>

namespace {

constexpr qsizetype kMinUserQuery = 3;   // code points of the trimmed text
constexpr qsizetype kMinGroupQuery = 2;  // characters after publicTagQuery
constexpr qsizetype kMaxRecent = 12;
constexpr qsizetype kMaxSuggested = 6;

}  // namespace

QCoro::Task<> AppState::searchUsers(QString query) {
    const qint64 seq = ++search._userSearchSeq;
    const QString q = query.trimmed();
    if (!service || codePoints(q) < kMinUserQuery) {
        search.userResults.clear();
        search.userSearchLoading = false;
        ++search._searchGeneration;
        notify();
        co_return;
    }
    QPointer self(this);
    const AccountMark mark = _accountMark();
    search.userSearchLoading = true;
    ++search._searchGeneration;
    notify();
    QList<UserResult> found;
    try {
        found = co_await service->searchUsers(q);
    } catch (...) {
        qCWarning(lcState) << "[AppState] user search failed";
    }
    // A newer search, or another account, owns the results now.
    if (!self || search._userSearchSeq != seq || !_sameAccount(mark)) co_return;
    search.userResults = found;
    search.userSearchLoading = false;
    ++search._searchGeneration;
    notify();
}

QCoro::Task<> AppState::searchGroups(QString query) {
    const QString q = publicTagQuery(query);
    if (!service || q.size() < kMinGroupQuery) {
        search.groupResults.clear();
        ++search._searchGeneration;
        notify();
        co_return;
    }
    QPointer self(this);
    const AccountMark mark = _accountMark();
    const QString asked = query.trimmed();
    QList<GroupResult> found;
    try {
        found = co_await service->searchGroups(q);
    } catch (...) {
        qCWarning(lcState) << "[AppState] group search failed";
    }
    if (!self || !_sameAccount(mark)) co_return;
    // The answer for a text no longer in the field is dropped without a trace.
    if (openChat.chatSearch.trimmed() != asked) co_return;
    search.groupResults = found;
    ++search._searchGeneration;
    notify();
}

QList<Chat> AppState::suggestedChats() {
    QList<Chat> out;
    for (const Chat &chat : visibleChats()) {
        if (search.recentChatIds.contains(chat.id)) continue;
        if (!openChat.savedChatId.isEmpty() && chat.id == openChat.savedChatId) continue;
        out.append(chat);
        if (out.size() == kMaxSuggested) break;
    }
    return out;
}

QList<Chat> AppState::recentChats() const {
    QList<Chat> out;
    for (const QString &id : search.recentChatIds) {
        if (const Chat *row = _chatListRow(id)) {
            out.append(*row);
        } else if (const auto stored = search._recentChatRows.constFind(id); stored != search._recentChatRows.cend()) {
            out.append(*stored);
        }
    }
    return out;
}

void AppState::pushRecent(const QString &chatId) {
    if (chatId.isEmpty()) return;
    search.recentChatIds.removeAll(chatId);
    search.recentChatIds.prepend(chatId);
    while (search.recentChatIds.size() > kMaxRecent) search.recentChatIds.removeLast();
    std::optional<Chat> row = _lookupChat(chatId);
    if (!row && openChat.previewChat && openChat.previewChat->id == chatId) row = openChat.previewChat;
    // Rows of ids that fell off the list stay until they are removed by name.
    if (row) search._recentChatRows.insert(chatId, *row);
    _saveRecentSearches();
    notify();
}

void AppState::removeRecent(const QString &chatId) {
    search.recentChatIds.removeAll(chatId);
    search._recentChatRows.remove(chatId);
    _saveRecentSearches();
    notify();
}

void AppState::_saveRecentSearches() {
    RecentSearchStore::save(_prefs(), search.recentChatIds);
    RecentSearchStore::saveChats(_prefs(), search._recentChatRows);
}

void AppState::_restoreRecentSearches() {
    search.recentChatIds = RecentSearchStore::load(_prefs());
    search._recentChatRows = RecentSearchStore::loadChats(_prefs());
    notify();
}

void AppState::openChatFromSearch(const QString &chatId) {
    pushRecent(chatId);
    openChatWith(chatId);
    setChatSearch(QString());
}

void AppState::openGroupResult(const GroupResult &result) {
    setChatSearch(QString());
    ++paging.mobileChatOpenRequests;
    if (std::any_of(chats.cbegin(), chats.cend(), [&](const Chat &c) { return c.id == result.id; })) {
        pushRecent(result.id);
        openChatWith(result.id);
        return;
    }
    if (result.username.isEmpty()) {
        showToast(l10n::tr("Нет публичного тега"));
        return;
    }
    Chat preview;
    preview.id = result.id;
    preview.name = result.name;
    preview.av = result.av;
    preview.txt = result.txt;
    preview.avatarUrl = result.avatarUrl;
    preview.username = result.username;
    preview.memberCount = result.members;
    preview.group = true;
    preview.kind = result.channel ? QStringLiteral("channel") : QStringLiteral("group");
    if (!msgs.contains(preview.id)) msgs.insert(preview.id, {});
    active(preview.id);
    openChat.pendingChat.reset();
    openChat.previewChat = preview;
    notify();
    _ensureHistory(preview.id);
}

void AppState::openDmWithUser(const UserResult &user) {
    QString id = dmIdFor(user.id);
    paging.users.insert(user.id, user);
    ++paging.mobileChatOpenRequests;
    // The direct chat the list already has with the user, under the id rule or, from a server that
    // named it otherwise, by its peer: never a second, empty chat beside it.
    const auto listed = [&](const QString &chatId) {
        return std::any_of(chats.cbegin(), chats.cend(), [&](const Chat &c) { return c.id == chatId; });
    };
    if (!listed(id)) {
        const auto direct = std::find_if(chats.cbegin(), chats.cend(), [&](const Chat &c) {
            return !c.group && c.kind != QLatin1String("group") && c.kind != QLatin1String("channel") &&
                   c.guildId.isEmpty() && c.peerId == user.id;
        });
        if (direct != chats.cend()) id = direct->id;
    }
    if (listed(id)) {
        setChatSearch(QString());
        pushRecent(id);
        openChatWith(id);
        return;
    }
    if (!msgs.contains(id)) msgs.insert(id, {});
    active(id);
    // A local chat: the server learns of it with its first message, so no history is asked for.
    Chat pending;
    pending.id = id;
    pending.name = user.name;
    pending.av = user.avatar;
    pending.txt = user.initials;
    pending.avatarUrl = user.avatarUrl;
    pending.peerId = user.id;
    pending.verified = user.verified;
    pending.nameBadges = user.nameBadges;
    pending.emojiStatus = user.emojiStatus;
    openChat.pendingChat = pending;
    setChatSearch(QString());
}

void AppState::_promoteDraftChat() {
    if (!openChat.pendingChat || openChat.pendingChat->id != openChat.activeChatId) return;
    const Chat chat = *openChat.pendingChat;
    openChat.pendingChat.reset();
    if (std::none_of(chats.cbegin(), chats.cend(), [&](const Chat &c) { return c.id == chat.id; })) {
        _placeLiveRows();
        chats.prepend(chat);
        _bumpChats();
    }
    pushRecent(chat.id);
}

void AppState::openCompose() {
    overlays.modal = QStringLiteral("compose");
    overlays.drawerOpen = false;
    search.userResults.clear();
    notify();
}

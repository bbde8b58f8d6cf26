/*
 * Turns the window state into the plain values that the chat info modal draws. resolveChat settles
 * the chat, infoModel gathers the rights, gates, row lists and leave row for it, and pageFor with
 * backPageOf handles moving between page keys. The functions keep nothing between calls apart from
 * a constant key list; whatever can change is read from AppState each time. A guild channel counts
 * as a channel for its wording but not for isChannel, so the two tests must not be swapped.
 */
#include "features/modals/chat_info/chat_info_model.h"

#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_state.h"

using namespace Qt::Literals::StringLiterals;

namespace chatinfo {

namespace {

constexpr qint64 kRightChangeInfo = 0x1;

const QStringList &pageKeys() {
    static const QStringList keys{u"info"_s,        u"materials"_s,    u"members"_s, u"admins"_s,   u"adminEdit"_s,
                                  u"permissions"_s, u"restrict"_s,     u"banned"_s,  u"editInfo"_s, u"addMembers"_s,
                                  u"invites"_s,     u"chatSettings"_s, u"stats"_s,   u"recent"_s};
    return keys;
}

bool isChannelKind(const Chat &chat) { return chat.kind == "channel"_L1; }

}  // namespace

// An unset id and an empty one are treated alike: both select the active chat, which in turn
// counts as none when its own id is empty.
std::optional<Chat> resolveChat(AppState &state) {
    const QString id = state.admin.chatInfoChatId.value_or(QString());
    if (id.isEmpty()) {
        Chat active = state.activeChat();
        if (active.id.isEmpty()) return std::nullopt;
        return active;
    }
    return state.chatById(id);
}

QString pageFor(const QString &key, bool canManage) {
    if (!pageKeys().contains(key)) return u"info"_s;
    if (key == "stats"_L1 && !canManage) return u"info"_s;
    return key;
}

QString backPageOf(const QString &key) {
    if (key == "adminEdit"_L1 || key == "restrict"_L1 || key == "addMembers"_L1) return u"members"_s;
    return u"info"_s;
}

QString subtitleFor(const Chat &chat, qint64 count) {
    const bool channelLike = chat.isGuildChannel() || isChannelKind(chat);
    const QString kind = channelLike ? l10n::tr("Канал") : l10n::tr("Группа");
    if (count <= 0) return kind;
    // Guild channels share the channel word but count members, not subscribers. With a count of
    // 12, before translation, a guild channel gives "Канал · 12 участн." and another chat of kind
    // "channel" gives "Канал · 12 подписч.".
    const bool isChannel = isChannelKind(chat) && !chat.isGuildChannel();
    const QString unit = isChannel ? l10n::tr("подписч.") : l10n::tr("участн.");
    return kind + u" · "_s + QString::number(count) + u' ' + unit;
}

// The first chain settles the label and icon, the last one the action. For the owner of a
// "channel" chat outside a guild the label is "Удалить канал" with the delete icon, and the action
// ends as deleteChat.
LeaveRow leaveRowFor(AppState &state, const Chat &chat) {
    const bool owner = state.iAmOwnerOf(chat);
    const bool guildWithId = chat.isGuildChannel() && !chat.guildId.isEmpty();
    const bool mayDeleteChannel = guildWithId && (owner || state.guilds().canManage(chat.guildId));
    LeaveRow row;
    if (mayDeleteChannel) row = {u"Удалить канал"_s, true, LeaveAction::leaveChat};
    else if (owner && isChannelKind(chat)) row = {u"Удалить канал"_s, true, LeaveAction::leaveChat};
    else if (owner) row = {u"Удалить группу"_s, true, LeaveAction::leaveChat};
    else if (chat.isGuildChannel()) row = {u"Выйти из сервера"_s, false, LeaveAction::leaveChat};
    else if (isChannelKind(chat)) row = {u"Отписаться"_s, false, LeaveAction::leaveChat};
    else row = {u"Выйти из группы"_s, false, LeaveAction::leaveChat};
    // With a guild id, ownership is already part of mayDeleteChannel, so leaveGuild is paired only
    // with the "Выйти из сервера" label.
    if (guildWithId) row.action = mayDeleteChannel ? LeaveAction::deleteChannel : LeaveAction::leaveGuild;
    else if (owner) row.action = LeaveAction::deleteChat;
    else row.action = LeaveAction::leaveChat;
    return row;
}

QString rowTitle(InfoRow row, bool isChannel) {
    switch (row) {
    case InfoRow::media: return u"Медиа"_s;
    case InfoRow::members: return isChannel ? u"Подписчики"_s : u"Участники"_s;
    case InfoRow::invites: return u"Пригласительные ссылки"_s;
    case InfoRow::stats: return u"Статистика канала"_s;
    case InfoRow::admins: return u"Администраторы"_s;
    case InfoRow::permissions: return u"Разрешения"_s;
    case InfoRow::settings: return u"Настройки"_s;
    case InfoRow::banned: return u"Заблокированные"_s;
    case InfoRow::recent: return u"Недавние действия"_s;
    }
    return {};
}

InfoModel infoModel(AppState &state, const Chat &chat) {
    InfoModel m;
    m.chat = chat;
    m.count = state.headerMemberCount(chat);
    m.manage = state.canIManage(chat);
    const std::optional<ChatAdminState> admin = state.adminState(chat);
    // An owner may edit even without an admin state; others need bit 0x1 in myRights, so 0x5
    // passes and 0x4 does not.
    m.mayEdit = state.iAmOwnerOf(chat) || (admin && (admin->myRights & kRightChangeInfo) != 0);
    m.isChannel = isChannelKind(chat) && !chat.isGuildChannel();
    // Channels of both sorts list their members to managers only. In other chats the list is open
    // unless an admin state is present and marks the members hidden.
    if (isChannelKind(chat) || chat.isGuildChannel()) m.showMembers = m.manage;
    else if (admin && admin->membersHidden) m.showMembers = m.manage;
    else m.showMembers = true;
    m.showGifts = isChannelKind(chat) && chat.guildId.isEmpty() && state.screens.giftsAvailable;
    m.showWallet = m.showGifts && m.manage;
    m.subtitle = subtitleFor(chat, m.count);
    m.mainRows << InfoRow::media;
    if (m.showMembers) m.mainRows << InfoRow::members;
    if (state.canIManageInviteLinks(chat)) m.mainRows << InfoRow::invites;
    if (m.manage) {
        if (m.isChannel) m.manageRows << InfoRow::stats;
        m.manageRows << InfoRow::admins;
        if (!m.isChannel) m.manageRows << InfoRow::permissions;
        if (m.mayEdit) m.manageRows << InfoRow::settings;
        m.manageRows << InfoRow::banned << InfoRow::recent;
    }
    m.leave = leaveRowFor(state, chat);
    // The leave label is kept as source text and does not change with the language; the version
    // makes the models differ, so InfoView::refresh builds again.
    m.localeVersion = state.localeVersion();
    return m;
}

}  // namespace chatinfo

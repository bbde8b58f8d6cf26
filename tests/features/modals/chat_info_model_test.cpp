// The chat info modal's rules without widgets: which rows each viewer sees in each kind of chat,
// the leave row, the subtitle, the page table, which chat is shown, and who may act on a member.

#include "features/modals/chat_info/chat_info_model.h"
#include "features/modals/chat_info/member_rows.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "state/guild_perms.h"
#include "state/guild_state.h"

#include <gtest/gtest.h>

namespace chat_info_model_test {

using namespace Qt::Literals::StringLiterals;
using namespace chatinfo;

namespace {

using R = InfoRow;

Chat chatOf(const char *id, const char *kind, bool group, const char *guildId = "") {
    Chat c;
    c.id = QString::fromLatin1(id);
    c.name = u"Чат"_s;
    c.kind = QString::fromLatin1(kind);
    c.group = group;
    c.guildId = QString::fromLatin1(guildId);
    return c;
}

// Stores the state a server answer would have left, so the rules run without a server. It is keyed
// by the chat's id, and a second call for the same chat replaces the first.
void viewAs(AppState &state, const Chat &chat, const char *role, qint64 rights, bool membersHidden = false) {
    ChatAdminState s;
    s.myRole = QString::fromLatin1(role);
    s.myRights = rights;
    s.membersHidden = membersHidden;
    state.admin.adminStates.insert(chat.id, s);
}

// Runs infoModel() over the viewer's role, rights and the kind of chat, and compares both row
// lists with their order. Owners get their rows with rights 0, because the role is enough; an
// admin's rights decide on invites and settings; a plain member gets no management rows.
TEST(ChatInfoModel, RowsEachViewerSeesInEachKindOfChat) {
    const Chat group = chatOf("g", "group", true);
    const Chat channel = chatOf("c", "channel", true);
    const Chat guild = chatOf("gch_1", "guild_text", false, "guild1");
    struct Case {
        const char *name;
        Chat chat;
        const char *role;
        qint64 rights;
        bool hidden;
        QList<R> main, manage;
        bool mayEdit;
    };
    const QList<R> ownerGroup{R::admins, R::permissions, R::settings, R::banned, R::recent};
    // Right 0x10 brings the invites row, and 0x1 brings settings and mayEdit. Permissions is a row
    // of groups and guild channels, while a channel has stats instead. A plain member sees the
    // members row in a group, unless members are hidden, but not in a channel; an admin sees it
    // even when they are hidden.
    const Case cases[] = {
        {"owner, group", group, "owner", 0, false, {R::media, R::members, R::invites}, ownerGroup, true},
        {"owner, channel",
         channel,
         "owner",
         0,
         false,
         {R::media, R::members, R::invites},
         {R::stats, R::admins, R::settings, R::banned, R::recent},
         true},
        // An admin without the info right: no settings, the other management rows.
        {"admin without bit 1, group",
         group,
         "admin",
         0x10,
         false,
         {R::media, R::members, R::invites},
         {R::admins, R::permissions, R::banned, R::recent},
         false},
        {"admin with bit 1, channel",
         channel,
         "admin",
         0x1,
         false,
         {R::media, R::members},
         {R::stats, R::admins, R::settings, R::banned, R::recent},
         true},
        {"member, group", group, "member", 0, false, {R::media, R::members}, {}, false},
        {"member, group hiding members", group, "member", 0, true, {R::media}, {}, false},
        {"admin, group hiding members",
         group,
         "admin",
         0,
         true,
         {R::media, R::members},
         {R::admins, R::permissions, R::banned, R::recent},
         false},
        {"member, channel", channel, "member", 0, false, {R::media}, {}, false},
        {"member, guild channel", guild, "member", 0, false, {R::media}, {}, false},
        {"admin, guild channel",
         guild,
         "admin",
         0,
         false,
         {R::media, R::members},
         {R::admins, R::permissions, R::banned, R::recent},
         false},
    };
    for (const Case &c : cases) {
        AppState state;
        viewAs(state, c.chat, c.role, c.rights, c.hidden);
        const InfoModel m = infoModel(state, c.chat);
        EXPECT_EQ(m.mainRows, c.main) << c.name;
        EXPECT_EQ(m.manageRows, c.manage) << c.name;
        EXPECT_EQ(m.mayEdit, c.mayEdit) << c.name;
    }
}

TEST(ChatInfoModel, GiftsOnlyForChannelsOutsideGuildsWhileAvailable) {
    struct Case {
        Chat chat;
        bool available;
        const char *role;
        bool gifts, wallet;
    };
    // The owner of a channel gets gifts and the wallet, a member the gifts alone. The last three
    // cases each take one condition away from the first: availability, the channel kind, and being
    // outside a guild. The last keeps the kind "channel", so the kind is not what turns the gifts
    // off.
    const Case cases[] = {
        {chatOf("c", "channel", true), true, "owner", true, true},
        {chatOf("c", "channel", true), true, "member", true, false},
        {chatOf("c", "channel", true), false, "owner", false, false},
        {chatOf("g", "group", true), true, "owner", false, false},
        {chatOf("gch_1", "channel", false, "guild1"), true, "owner", false, false},
    };
    for (const Case &c : cases) {
        AppState state;
        state.screens.giftsAvailable = c.available;
        viewAs(state, c.chat, c.role, 0);
        const InfoModel m = infoModel(state, c.chat);
        EXPECT_EQ(m.showGifts, c.gifts) << c.chat.id.toStdString() << c.role;
        EXPECT_EQ(m.showWallet, c.wallet) << c.chat.id.toStdString() << c.role;
    }
}

// The same row can delete or leave, so the label and the action are checked as a pair. For a guild
// channel, either the right to manage channels or the owner role turns leaving the guild into
// deleting the channel; elsewhere the owner deletes and others leave.
TEST(ChatInfoModel, LeaveRowLabelAndAction) {
    struct Case {
        const char *name;
        Chat chat;
        const char *role;
        bool guildManage;
        const char *label;
        LeaveAction action;
    };
    using A = LeaveAction;
    // The case without a guild id keeps the server wording but leaves just the chat, since there
    // is no guild to leave; setting the viewer up as a manager changes nothing there.
    const Case cases[] = {
        {"guild channel, guild manager", chatOf("gch_1", "guild_text", false, "gd"), "member", true, "Удалить канал",
         A::deleteChannel},
        {"guild channel, owner", chatOf("gch_1", "guild_text", false, "gd"), "owner", false, "Удалить канал",
         A::deleteChannel},
        {"guild channel, member", chatOf("gch_1", "guild_text", false, "gd"), "member", false, "Выйти из сервера",
         A::leaveGuild},
        {"guild kind without a guild id", chatOf("gch_2", "guild_text", false), "member", true, "Выйти из сервера",
         A::leaveChat},
        {"owned channel", chatOf("c", "channel", true), "owner", false, "Удалить канал", A::deleteChat},
        {"owned group", chatOf("g", "group", true), "owner", false, "Удалить группу", A::deleteChat},
        {"subscribed channel", chatOf("c", "channel", true), "member", false, "Отписаться", A::leaveChat},
        {"joined group", chatOf("g", "group", true), "admin", false, "Выйти из группы", A::leaveChat},
    };
    for (const Case &c : cases) {
        AppState state;
        if (c.guildManage) {
            // Managing channels comes with the guild's @everyone role here.
            GuildSnapshot guild;
            guild.guild.id = c.chat.guildId;
            // The role has the guild's own id, which makes it the role that everyone holds, so the
            // viewer need not be listed as a member.
            guild.roles = {GuildRole{.id = c.chat.guildId, .perms = kGuildManageChannels}};
            state.guilds().snapshots.insert(c.chat.guildId, guild);
        }
        viewAs(state, c.chat, c.role, 0);
        const LeaveRow row = leaveRowFor(state, c.chat);
        EXPECT_EQ(row.label, QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(row.action, c.action) << c.name;
        // Ties the flag to the wording: "Удалить группу" must set deletes and "Отписаться" must
        // not. A new deleting label has to begin with the same word.
        EXPECT_EQ(row.deletes, row.label.startsWith(u"Удалить"_s)) << c.name;
    }
}

// A count above zero is added after the dot; zero and -1 leave the kind alone. So a group with 1
// gives "Группа · 1 участн.". The abbreviated noun is the same for 1 and 5, so no plural forms are
// needed.
TEST(ChatInfoModel, SubtitleByCount) {
    const Chat group = chatOf("g", "group", true), channel = chatOf("c", "channel", true);
    const Chat guild = chatOf("gch_1", "guild_text", false, "gd");
    const QString dot = u" · "_s;
    EXPECT_EQ(subtitleFor(group, 0), l10n::tr("Группа"));
    EXPECT_EQ(subtitleFor(channel, -1), l10n::tr("Канал"));
    EXPECT_EQ(subtitleFor(group, 1), l10n::tr("Группа") + dot + u"1 "_s + l10n::tr("участн."));
    EXPECT_EQ(subtitleFor(channel, 5), l10n::tr("Канал") + dot + u"5 "_s + l10n::tr("подписч."));
    // A guild channel is called a channel but counts members, where a plain channel counts
    // subscribers.
    EXPECT_EQ(subtitleFor(guild, 5), l10n::tr("Канал") + dot + u"5 "_s + l10n::tr("участн."));
}

TEST(ChatInfoModel, PageTableAndBackSteps) {
    // Key asked for, whether the viewer may manage, page shown. Unknown and empty keys fall back
    // to info, and so does "stats" for someone who may not manage. Keys are matched with their
    // case, so "Banned" is unknown.
    const std::tuple<const char *, bool, const char *> pages[] = {
        {"members", false, "members"}, {"nonsense", true, "info"}, {"", true, "info"},
        {"stats", false, "info"},      {"stats", true, "stats"},   {"Banned", true, "info"},
    };
    for (const auto &[key, manage, page] : pages)
        EXPECT_EQ(pageFor(QString::fromLatin1(key), manage), QString::fromLatin1(page)) << key;
    for (const char *key : {"adminEdit", "restrict", "addMembers"})
        EXPECT_EQ(backPageOf(QString::fromLatin1(key)), u"members"_s);
    for (const char *key : {"materials", "members", "admins", "banned", "invites", "recent"})
        EXPECT_EQ(backPageOf(QString::fromLatin1(key)), u"info"_s);
}

TEST(ChatInfoModel, ResolvesTheChatAndNothingForAnUnknownId) {
    AppState state;
    // Chats are kept in three places: this list, the pending chat and the guild snapshots. p_new
    // and gch_9 are missing from the list, so finding them proves that the other two are searched.
    state.chats = {chatOf("g", "group", true), chatOf("c", "channel", true)};
    state.openChat.activeChatId = u"c"_s;
    Chat pending = chatOf("p_new", "group", true);
    state.openChat.pendingChat = pending;
    Chat channel = chatOf("gch_9", "guild_text", false, "gd");
    state.guilds().snapshots.insert(u"gd"_s, GuildSnapshot{.guild = {.id = u"gd"_s}, .channels = {channel}});
    // The first value is the id set, the second the id expected. An unset and an empty id both
    // mean the active chat, "c"; an id that is set but unknown gives nothing, because falling back
    // would let the modal act on a different chat.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, u"c"_s},                                                         // no chat set: the active chat
        {u""_s, u"c"_s},          {u"g"_s, u"g"_s},          {u"p_new"_s, u"p_new"_s},  // the pending chat
        {u"gch_9"_s, u"gch_9"_s}, {u"gone"_s, std::nullopt},  // removed while shown: nothing, never the active chat
    };
    for (const auto &[set, shown] : cases) {
        state.admin.chatInfoChatId = set;
        const std::optional<Chat> chat = resolveChat(state);
        EXPECT_EQ(chat ? std::optional(chat->id) : std::nullopt, shown) << set.value_or(u"(unset)"_s).toStdString();
    }
}

TEST(MemberRows, WhoMayBeActedOn) {
    const auto member = [](const char *id, const char *role) {
        ChatMember m;
        m.id = QString::fromLatin1(id);
        m.role = QString::fromLatin1(role);
        return m;
    };
    struct Case {
        ChatMember m;
        bool manage;
        bool actionable;
    };
    // The viewer must be able to manage, and the target must be neither an owner by role, nor the
    // chat's owner by id, nor the viewer. u_chat_owner has the role "admin", so the id check is
    // what stops it. u_x appears twice and differs in the manage flag alone.
    const Case cases[] = {
        {member("u_owner", "owner"), true, false},
        {member("u_chat_owner", "admin"), true, false},  // the chat's owner id, whatever the role
        {member("u_me", "admin"), true, false},          // the viewer's own card
        {member("u_x", "member"), true, true},
        {member("u_y", "admin"), true, true},
        {member("u_x", "member"), false, false},  // a viewer who cannot manage
    };
    for (const Case &c : cases) {
        MemberRows rows(MemberRows::Kind::members);
        rows.setData({c.m}, {.chatOwnerId = u"u_chat_owner"_s, .myId = u"u_me"_s, .manage = c.manage});
        EXPECT_EQ(rows.actionable(c.m), c.actionable) << c.m.id.toStdString();
        // toggleExpanded() keeps the same rule: for a member who cannot be acted on it leaves
        // expandedId() empty, so no action row opens.
        rows.toggleExpanded(c.m.id);
        EXPECT_EQ(rows.expandedId().isEmpty(), !c.actionable) << c.m.id.toStdString();
    }
}

TEST(MemberRows, FilteredPagesKeepTheirRolesInStoredOrder) {
    const auto member = [](const char *id, const char *role) {
        ChatMember m;
        m.id = QString::fromLatin1(id);
        m.role = QString::fromLatin1(role);
        return m;
    };
    const QList<ChatMember> full{member("a", "owner"), member("b", "member"), member("c", "admin"),
                                 member("d", "banned"), member("e", "member")};
    const QList<ChatMember> noBanned{member("a", "owner"), member("b", "member")};
    struct Case {
        MemberRows::Kind kind;
        QList<ChatMember> list;
        QStringList shown;
    };
    // The rows filter the stored list themselves and keep its order. For admins the test is "not a
    // plain member", so from a to e it keeps a, c and d, the banned one included.
    const Case cases[] = {
        {MemberRows::Kind::members, full, {"a", "b", "c", "d", "e"}},
        {MemberRows::Kind::admins, full, {"a", "c", "d"}},  // every role above "member"
        {MemberRows::Kind::banned, full, {"d"}},
        // The full list, before the banned list has arrived: nobody banned.
        {MemberRows::Kind::banned, noBanned, {}},
    };
    for (const Case &c : cases) {
        MemberRows rows(c.kind);
        rows.setData(c.list, {.manage = true});
        QStringList shown;
        for (int r = 0; r < rows.rowCount(); ++r)
            if (const ChatMember *m = rows.memberAt(r)) shown << m->id;
        EXPECT_EQ(shown, c.shown) << int(c.kind);
        if (c.shown.isEmpty()) {
            // Nobody to show still makes one row, the placeholder, so the count is 1 and not 0.
            ASSERT_EQ(rows.rowCount(), 1);
            EXPECT_EQ(rows.rowAccessibleName(0), l10n::tr("Никто не заблокирован"));
        }
    }
}

}  // namespace

}  // namespace chat_info_model_test

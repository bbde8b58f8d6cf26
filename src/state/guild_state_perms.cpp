// GuildState: the signed-in user's rights in a guild, the members and the name colours their
// roles give.

#include "state/guild_state.h"

#include "services/tolvar_service.h"
#include "state/app_state.h"
#include "state/guild_perms.h"

#include <QPointer>

namespace guild_state_perms {

// Value of one hex digit in either case, so 'a' and 'A' are both 10, or -1 for anything else.
// Comparing code units keeps out digits of other scripts.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace guild_state_perms

// Combines the rights of the user's roles and channels into one mask. An owner gets -1, which has
// every bit set, so any test against the mask passes. Without a snapshot only ownership is known,
// and a non-owner gets 0.
qint64 GuildState::myGuildPerms(const QString &guildId) const {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot) {
        const std::optional<Guild> guild = guildById(guildId);
        return guild && guild->iAmOwner ? -1 : 0;
    }
    if (snapshot->guild.iAmOwner) return -1;
    qint64 perms = 0;
    const QStringList &mine = snapshot->guild.myRoleIds;
    // The role whose id equals the guild's id applies to every member and is counted even when it
    // is missing from `myRoleIds`. Masks are joined by OR, so 1 and 4 give 5.
    for (const GuildRole &role : snapshot->roles)
        if (role.id == guildId || mine.contains(role.id)) perms |= role.perms;
    // A right granted in any one channel counts as held in the guild.
    for (const Chat &channel : snapshot->channels) perms |= channel.myPerms;
    return perms;
}

bool GuildState::canGuild(const QString &guildId, qint64 bits) const {
    bool owner = false;
    // The guild list is asked first; the snapshot serves a guild that is loaded but not listed.
    if (const std::optional<Guild> guild = guildById(guildId)) owner = guild->iAmOwner;
    else if (const GuildSnapshot *snapshot = snapshots.find(guildId)) owner = snapshot->guild.iAmOwner;
    if (owner) return true;
    const qint64 perms = myGuildPerms(guildId);
    // One matching bit is enough: for `bits` 6, a mask of 2 passes. The administrator bit passes
    // any request.
    return (perms & kGuildAdministrator) != 0 || (perms & bits) != 0;
}

bool GuildState::canManage(const QString &guildId) const { return canGuild(guildId, kGuildManageChannels); }
bool GuildState::canManageRoles(const QString &guildId) const { return canGuild(guildId, kGuildManageRoles); }
bool GuildState::canManageGuild(const QString &guildId) const { return canGuild(guildId, kGuildManageGuild); }
bool GuildState::canInvite(const QString &guildId) const { return canGuild(guildId, kGuildCreateInvite); }

std::optional<QColor> GuildState::_hex(const QString &text) {
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#'))) return std::nullopt;
    // Digits only: the number parser would also take a sign or spaces.
    uint v = 0;
    for (qsizetype i = 1; i < 7; ++i) {
        const int digit = guild_state_perms::hexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        v = (v << 4) | static_cast<uint>(digit);
    }
    // Each digit shifted in four bits, so "#FF8000" gives 0xFF8000, split here into 255, 128 and
    // 0.
    return QColor(static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255));
}

// The coloured role with the highest position wins. A role without a colour is passed over, so one
// at position 5 yields to a coloured one at 3. If the winner's colour can't be read, there is no
// colour, not the next role's.
std::optional<QColor> GuildState::memberColor(const QString &guildId, const QStringList &roleIds) const {
    const GuildSnapshot *snapshot = snapshots.find(guildId);
    if (!snapshot) return std::nullopt;
    const GuildRole *best = nullptr;
    for (const GuildRole &role : snapshot->roles) {
        if (role.id == guildId || role.color.isEmpty() || !roleIds.contains(role.id)) continue;
        // The strict comparison keeps the earlier role in the list when positions are equal.
        if (!best || role.position > best->position) best = &role;
    }
    return best ? _hex(best->color) : std::nullopt;
}

// Works without a request, from roles stored by members() or setMemberRoles; a user not stored yet
// has no colour.
std::optional<QColor> GuildState::memberColorCached(const QString &guildId, const QString &userId) const {
    const auto guild = memberRoles.constFind(guildId);
    if (guild == memberRoles.cend()) return std::nullopt;
    const auto roles = guild->constFind(userId);
    if (roles == guild->cend() || roles->isEmpty()) return std::nullopt;
    return memberColor(guildId, *roles);
}

QCoro::Task<QList<GuildMemberInfo>> GuildState::members(QString guildId) {
    QPointer<GuildState> self(this);
    const AppState::AccountMark mark = app._accountMark();
    TolvarService *service = app.service;
    if (!service) co_return {};
    QList<GuildMemberInfo> list;
    try {
        list = co_await service->getGuildMembers(guildId, QString());
    } catch (...) {
        co_return {};
    }
    if (!self || !app._sameAccount(mark)) co_return {};
    // Loading the members also fills the cache that memberColorCached reads, hence the account
    // check before it.
    QHash<QString, QStringList> &cache = memberRoles[guildId];
    for (const GuildMemberInfo &member : std::as_const(list)) cache.insert(member.userId, member.roleIds);
    co_return list;
}

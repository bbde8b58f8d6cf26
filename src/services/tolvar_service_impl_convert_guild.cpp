// Guild replies and voice-state events turned into the guild records of the model. Pure: every
// absent wire field reads as its default, so a partial reply converts to a partial record.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "chat.pb.h"
#include "guilds.pb.h"

namespace {

using facade_wire::qstr;
using facade_wire::qstrings;

}  // namespace

// Gathers one guild reply into a single record by running each list through its own converter.
// List order is kept as delivered; nothing is sorted by position here, nor are channels grouped
// under their categories.
GuildSnapshot TolvarServiceImpl::_snapshotFromPb(const tolvar::GuildResponse &response) {
    GuildSnapshot snapshot;
    // No presence check is made, so a caller that must tell a missing guild from a real one can
    // look for an empty id.
    snapshot.guild = _guildFromPb(response.guild());  // an absent guild reads as an empty one
    snapshot.categories.reserve(response.categories_size());
    for (const tolvar::GuildCategory &category : response.categories())
        snapshot.categories.append(_categoryFromPb(category));
    snapshot.channels.reserve(response.channels_size());
    // Channels use the ordinary chat converter, so their previews are sanitised and their pinned
    // quotes resolved just as for direct chats.
    for (const tolvar::Chat &channel : response.channels()) snapshot.channels.append(_chatFromProto(channel));
    snapshot.roles.reserve(response.roles_size());
    for (const tolvar::Role &role : response.roles()) snapshot.roles.append(_roleFromPb(role));
    snapshot.voiceStates.reserve(response.voice_states_size());
    // The same converter takes a single voice state, so a snapshot entry and a separately
    // converted state are filled alike.
    for (const tolvar::VoiceState &state : response.voice_states()) snapshot.voiceStates.append(_voiceFromPb(state));
    return snapshot;
}

// Shared by _snapshotFromPb and _invitePreviewFromPb, so a field added here shows up in both full
// guilds and invite previews.
Guild TolvarServiceImpl::_guildFromPb(const tolvar::Guild &guild) {
    return Guild{
        .id = qstr(guild.id()),
        .name = qstr(guild.name()),
        .iconUrl = qstr(guild.icon_url()),
        .bannerUrl = qstr(guild.banner_url()),
        .description = qstr(guild.description()),
        .username = qstr(guild.username()),
        .systemChannelId = qstr(guild.system_channel_id()),
        .accent = qstr(guild.accent()),
        .memberCount = guild.member_count(),
        .myRoleIds = qstrings(guild.my_role_ids()),
        .iAmOwner = guild.i_am_owner(),
    };
}

GuildRole TolvarServiceImpl::_roleFromPb(const tolvar::Role &role) {
    // Brace initialisation rejects narrowing conversions, so perms is converted to qint64
    // explicitly. The permission bits are passed on without being interpreted.
    return GuildRole{
        .id = qstr(role.id()),
        .guildId = qstr(role.guild_id()),
        .name = qstr(role.name()),
        .color = qstr(role.color()),
        .hoist = role.hoist(),
        .mentionable = role.mentionable(),
        .perms = qint64(role.perms()),
        .position = role.position(),
    };
}

VoiceState TolvarServiceImpl::_voiceFromPb(const tolvar::VoiceState &state) {
    // An unset present field reads as false, so a state lacking it looks like a user who is not in
    // the channel.
    return VoiceState{
        .channelId = qstr(state.channel_id()),
        .userId = qstr(state.user_id()),
        .present = state.present(),
        .muted = state.muted(),
        .streaming = state.streaming(),
        .name = qstr(state.name()),
        .avatarUrl = qstr(state.avatar_url()),
    };
}

GuildMemberInfo TolvarServiceImpl::_memberFromPb(const tolvar::GuildMember &member) {
    // Initials get no "?" substitute here, unlike story authors, so they may be empty. Nick and
    // name also stay separate, leaving the choice between them to the caller.
    return GuildMemberInfo{
        .userId = qstr(member.user_id()),
        .name = qstr(member.name()),
        .avatar = qstr(member.avatar()),
        .avatarUrl = qstr(member.avatar_url()),
        .initials = qstr(member.initials()),
        .nick = qstr(member.nick()),
        .roleIds = qstrings(member.role_ids()),
        .joinedAt = qint64(member.joined_at()),
        .timeoutUntil = qint64(member.timeout_until()),
        .owner = member.owner(),
    };
}

GuildCategory TolvarServiceImpl::_categoryFromPb(const tolvar::GuildCategory &category) {
    // Position is carried as data only; the caller orders the categories if it needs them ordered.
    return GuildCategory{.id = qstr(category.id()), .name = qstr(category.name()), .position = category.position()};
}

GuildBan TolvarServiceImpl::_banFromPb(const tolvar::GuildBan &ban) {
    return GuildBan{
        .userId = qstr(ban.user_id()),
        .name = qstr(ban.name()),
        .avatarUrl = qstr(ban.avatar_url()),
        .reason = qstr(ban.reason()),
        .by = qstr(ban.by()),
        .at = qint64(ban.at()),
    };
}

AuditEntry TolvarServiceImpl::_auditEntryFromPb(const tolvar::AuditEntry &entry) {
    // Action and target stay raw strings, so an action this client does not know still yields an
    // entry instead of being dropped.
    return AuditEntry{
        .actor = qstr(entry.actor()),
        .action = qstr(entry.action()),
        .target = qstr(entry.target()),
        .detail = qstr(entry.detail()),
        .at = qint64(entry.at()),
    };
}

Overwrite TolvarServiceImpl::_overwriteFromPb(const tolvar::OverwritePb &overwrite) {
    // Only a deny mask is taken from the wire. An absent mask reads as 0, which denies nothing.
    return Overwrite{
        .targetId = qstr(overwrite.target_id()),
        .targetType = qstr(overwrite.target_type()),
        .deny = qint64(overwrite.deny()),
    };
}

GuildInvitePreview TolvarServiceImpl::_invitePreviewFromPb(const tolvar::GuildInvitePreview &preview) {
    // A preview without a guild still converts, giving a guild with an empty id.
    return GuildInvitePreview{.guild = _guildFromPb(preview.guild()), .alreadyMember = preview.already_member()};
}

VoiceJoin TolvarServiceImpl::_voiceJoinFromPb(const tolvar::JoinVoiceResponse &join) {
    // The url and token are copied whatever configured says, so the caller must test that flag
    // itself before trying to connect.
    return VoiceJoin{.url = qstr(join.url()), .token = qstr(join.token()), .configured = join.configured()};
}

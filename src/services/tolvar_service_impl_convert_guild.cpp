// Guild replies and voice-state events turned into the guild records of the model. Pure: every
// absent wire field reads as its default, so a partial reply converts to a partial record.

#include "services/tolvar_service_impl.h"

#include "chat.pb.h"
#include "guilds.pb.h"

namespace {

QString str(const std::string &value) { return QString::fromStdString(value); }

QStringList strings(const google::protobuf::RepeatedPtrField<std::string> &values) {
    QStringList list;
    list.reserve(values.size());
    for (const std::string &value : values) list.append(str(value));
    return list;
}

}  // namespace

GuildSnapshot TolvarServiceImpl::_snapshotFromPb(const tolvar::GuildResponse &response) {
    GuildSnapshot snapshot;
    snapshot.guild = _guildFromPb(response.guild());  // an absent guild reads as an empty one
    snapshot.categories.reserve(response.categories_size());
    for (const tolvar::GuildCategory &category : response.categories())
        snapshot.categories.append(_categoryFromPb(category));
    snapshot.channels.reserve(response.channels_size());
    for (const tolvar::Chat &channel : response.channels()) snapshot.channels.append(_chatFromProto(channel));
    snapshot.roles.reserve(response.roles_size());
    for (const tolvar::Role &role : response.roles()) snapshot.roles.append(_roleFromPb(role));
    snapshot.voiceStates.reserve(response.voice_states_size());
    for (const tolvar::VoiceState &state : response.voice_states()) snapshot.voiceStates.append(_voiceFromPb(state));
    return snapshot;
}

Guild TolvarServiceImpl::_guildFromPb(const tolvar::Guild &guild) {
    return Guild{
        .id = str(guild.id()),
        .name = str(guild.name()),
        .iconUrl = str(guild.icon_url()),
        .bannerUrl = str(guild.banner_url()),
        .description = str(guild.description()),
        .username = str(guild.username()),
        .systemChannelId = str(guild.system_channel_id()),
        .accent = str(guild.accent()),
        .memberCount = guild.member_count(),
        .myRoleIds = strings(guild.my_role_ids()),
        .iAmOwner = guild.i_am_owner(),
    };
}

GuildRole TolvarServiceImpl::_roleFromPb(const tolvar::Role &role) {
    return GuildRole{
        .id = str(role.id()),
        .guildId = str(role.guild_id()),
        .name = str(role.name()),
        .color = str(role.color()),
        .hoist = role.hoist(),
        .mentionable = role.mentionable(),
        .perms = qint64(role.perms()),
        .position = role.position(),
    };
}

VoiceState TolvarServiceImpl::_voiceFromPb(const tolvar::VoiceState &state) {
    return VoiceState{
        .channelId = str(state.channel_id()),
        .userId = str(state.user_id()),
        .present = state.present(),
        .muted = state.muted(),
        .streaming = state.streaming(),
        .name = str(state.name()),
        .avatarUrl = str(state.avatar_url()),
    };
}

GuildMemberInfo TolvarServiceImpl::_memberFromPb(const tolvar::GuildMember &member) {
    return GuildMemberInfo{
        .userId = str(member.user_id()),
        .name = str(member.name()),
        .avatar = str(member.avatar()),
        .avatarUrl = str(member.avatar_url()),
        .initials = str(member.initials()),
        .nick = str(member.nick()),
        .roleIds = strings(member.role_ids()),
        .joinedAt = qint64(member.joined_at()),
        .timeoutUntil = qint64(member.timeout_until()),
        .owner = member.owner(),
    };
}

GuildCategory TolvarServiceImpl::_categoryFromPb(const tolvar::GuildCategory &category) {
    return GuildCategory{.id = str(category.id()), .name = str(category.name()), .position = category.position()};
}

GuildBan TolvarServiceImpl::_banFromPb(const tolvar::GuildBan &ban) {
    return GuildBan{
        .userId = str(ban.user_id()),
        .name = str(ban.name()),
        .avatarUrl = str(ban.avatar_url()),
        .reason = str(ban.reason()),
        .by = str(ban.by()),
        .at = qint64(ban.at()),
    };
}

AuditEntry TolvarServiceImpl::_auditEntryFromPb(const tolvar::AuditEntry &entry) {
    return AuditEntry{
        .actor = str(entry.actor()),
        .action = str(entry.action()),
        .target = str(entry.target()),
        .detail = str(entry.detail()),
        .at = qint64(entry.at()),
    };
}

Overwrite TolvarServiceImpl::_overwriteFromPb(const tolvar::OverwritePb &overwrite) {
    return Overwrite{
        .targetId = str(overwrite.target_id()),
        .targetType = str(overwrite.target_type()),
        .deny = qint64(overwrite.deny()),
    };
}

GuildInvitePreview TolvarServiceImpl::_invitePreviewFromPb(const tolvar::GuildInvitePreview &preview) {
    return GuildInvitePreview{.guild = _guildFromPb(preview.guild()), .alreadyMember = preview.already_member()};
}

VoiceJoin TolvarServiceImpl::_voiceJoinFromPb(const tolvar::JoinVoiceResponse &join) {
    return VoiceJoin{.url = str(join.url()), .token = str(join.token()), .configured = join.configured()};
}

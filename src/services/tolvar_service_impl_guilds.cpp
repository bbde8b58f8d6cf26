// The guild and voice calls: one unary call of the guild service each, its reply converted to
// guild records, and each failure turned into the call's own failure value. They keep no state
// and return whatever arrives, also after an account switch: the guild state decides what to keep.

#include "services/tolvar_service_impl.h"

#include "services/facade_reply.h"
#include "services/facade_wire_helpers.h"
#include "services/rpc_bridge.h"

#include "chat.pb.h"
#include "guilds.grpc.pb.h"

#include <type_traits>

namespace {

using GuildAsync = tolvar::GuildService::StubInterface::async_interface;

using facade_wire::addStrings;
using facade_wire::str;

// A repeated wire field as a list of records, in wire order.
template <typename Record, typename Wire>
QList<Record> all(const google::protobuf::RepeatedPtrField<Wire> &items, Record (*convert)(const Wire &)) {
    // Reserving first avoids regrowth while the converted records are appended. No items give an
    // empty list.
    QList<Record> records;
    records.reserve(items.size());
    for (const Wire &item : items) records.append(convert(item));
    return records;
}

// Shared by the calls that need nothing but the guild: reading it, deleting or leaving it, and
// listing its bans and audit log.
tolvar::GuildIdRequest guildIdRequest(const QString &guildId) {
    tolvar::GuildIdRequest request;
    request.set_guild_id(str(guildId));
    return request;
}

// Used for both previewing and joining, so the two send the slug in the same form.
tolvar::GuildSlugRequest slugRequest(const QString &slug) {
    tolvar::GuildSlugRequest request;
    request.set_slug(str(slug));
    return request;
}

// Sorts a failed status into the words the caller of setGuildUsername works with. AlreadyExists
// becomes "taken" and InvalidArgument "invalid", while anything else, such as a lost connection,
// ends as "error".
QString slugOutcome(RpcCode code) {
    switch (code) {
    case RpcCode::AlreadyExists: return QStringLiteral("taken");
    case RpcCode::InvalidArgument: return QStringLiteral("invalid");
    default: return QStringLiteral("error");
    }
}

}  // namespace

QCoro::Task<QList<Guild>> TolvarServiceImpl::fetchGuilds() {
    // The failure is passed on instead of becoming an empty list, because an empty list would look
    // like an account that is in no guild.
    co_return co_await logAndRethrow(
        "fetchGuilds", convertReply(_guilds->unary(&GuildAsync::GetGuilds, "GetGuilds", tolvar::Empty()),
                                    [](const tolvar::GuildList &reply) { return all(reply.guilds(), &_guildFromPb); }));
}

QCoro::Task<std::optional<GuildSnapshot>> TolvarServiceImpl::getGuild(QString guildId) {
    // Nothing is returned when the call fails, so a caller cannot tell a missing guild from a
    // connection problem by the result alone.
    co_return co_await logAndGiveNothing(
        "getGuild",
        convertReply(_guilds->unary(&GuildAsync::GetGuild, "GetGuild", guildIdRequest(guildId)), &_snapshotFromPb),
        std::optional<GuildSnapshot>());
}

QCoro::Task<QList<GuildMemberInfo>> TolvarServiceImpl::getGuildMembers(QString guildId, QString query) {
    tolvar::GetGuildMembersRequest request;
    request.set_guild_id(str(guildId));
    request.set_query(str(query));
    // Limit and offset are both sent as zero, so this call asks for no particular page and only
    // the query narrows the result.
    request.set_limit(0);
    request.set_offset(0);
    // A failure gives an empty list, the same result as a query that matches nobody.
    co_return co_await logAndGiveNothing(
        "getGuildMembers",
        convertReply(_guilds->unary(&GuildAsync::GetGuildMembers, "GetGuildMembers", std::move(request)),
                     [](const tolvar::GuildMemberList &reply) { return all(reply.members(), &_memberFromPb); }),
        QList<GuildMemberInfo>());
}

// A successful join brings the snapshot of the guild with it, in the same form as getGuild, so no
// second call is needed to show it.
QCoro::Task<std::optional<GuildSnapshot>> TolvarServiceImpl::joinGuildBySlug(QString slug) {
    co_return co_await logAndGiveNothing(
        "joinGuildBySlug",
        convertReply(_guilds->unary(&GuildAsync::JoinGuildByInvite, "JoinGuildByInvite", slugRequest(slug)),
                     &_snapshotFromPb),
        std::optional<GuildSnapshot>());
}

QCoro::Task<std::optional<GuildInvitePreview>> TolvarServiceImpl::previewGuildInvite(QString slug) {
    // Goes through the silent wrapper, unlike the join itself: a preview that fails simply yields
    // nothing.
    co_return co_await silently(
        convertReply(_guilds->unary(&GuildAsync::PreviewGuildInvite, "PreviewGuildInvite", slugRequest(slug)),
                     &_invitePreviewFromPb),
        std::optional<GuildInvitePreview>());
}

// Three endings are kept apart: a refusal with a text reaches the caller as ServiceRefused, a
// refusal without one gives nothing, and any other exception is logged and gives nothing as well.
QCoro::Task<std::optional<GuildSnapshot>> TolvarServiceImpl::createGuild(QString name, QString templateId) {
    tolvar::CreateGuildRequest request;
    request.set_name(str(name));
    request.set_icon_url(std::string());
    // The trailing underscore comes from protobuf, which adds it where a field name is a C++
    // keyword, here template.
    request.set_template_(str(templateId));
    try {
        // The await has to stand inside the try block. Returning the task unawaited would let its
        // exception surface past the handlers below.
        co_return co_await refusalFromStatus(convertReply(
            _guilds->unary(&GuildAsync::CreateGuild, "CreateGuild", std::move(request)), &_snapshotFromPb));
    } catch (const ServiceRefused &) {
        // Passed on untouched so that the caller can show the text of the refusal. This handler
        // stands before the broader ones, since catch (...) would otherwise swallow it.
        throw;
    } catch (const RpcError &) {
        // A refusal without a text: nothing to show and nothing to log.
    } catch (...) {
        // Reached only by exceptions that are neither a ServiceRefused nor an RpcError.
        _logFail("createGuild", std::current_exception());
    }
    co_return std::nullopt;
}

// All fields of the record are sent each time, with no sign of which ones changed. The caller
// therefore has to fill in the values that should stay as well as the new ones.
QCoro::Task<std::optional<Guild>> TolvarServiceImpl::updateGuild(QString guildId, GuildFields fields) {
    tolvar::UpdateGuildRequest request;
    request.set_guild_id(str(guildId));
    request.set_name(str(fields.name));
    request.set_description(str(fields.description));
    request.set_icon_url(str(fields.iconUrl));
    request.set_banner_url(str(fields.bannerUrl));
    request.set_accent(str(fields.accent));
    request.set_system_channel_id(str(fields.systemChannelId));
    co_return co_await logAndGiveNothing(
        "updateGuild",
        convertReply(_guilds->unary(&GuildAsync::UpdateGuild, "UpdateGuild", std::move(request)), &_guildFromPb),
        std::optional<Guild>());
}

QCoro::Task<bool> TolvarServiceImpl::deleteGuild(QString guildId) {
    // There is no record to convert, so completes stands in for convertReply and the result only
    // tells whether the call went through.
    co_return co_await logAndGiveNothing(
        "deleteGuild", completes(_guilds->unary(&GuildAsync::DeleteGuild, "DeleteGuild", guildIdRequest(guildId))),
        false);
}

QCoro::Task<bool> TolvarServiceImpl::leaveGuild(QString guildId) {
    // Reports in the same way as deleteGuild, with false for a failure.
    co_return co_await logAndGiveNothing(
        "leaveGuild", completes(_guilds->unary(&GuildAsync::LeaveGuild, "LeaveGuild", guildIdRequest(guildId))), false);
}

QCoro::Task<std::optional<QString>> TolvarServiceImpl::setGuildUsername(QString guildId, QString username) {
    tolvar::SetGuildUsernameRequest request;
    request.set_guild_id(str(guildId));
    request.set_username(str(username));
    // Works with status codes and not with a plain success flag, because the caller needs to know
    // why a name was refused. A name in use arrives as "taken" through slugOutcome.
    co_return co_await statusToCodeText(
        _guilds->unary(&GuildAsync::SetGuildUsername, "SetGuildUsername", std::move(request)), slugOutcome);
}

// The expiry and the usage limit are passed on as given, without conversion or range check, so the
// caller must already use the units the server expects.
QCoro::Task<std::optional<InviteLink>> TolvarServiceImpl::createGuildInvite(QString guildId, qint64 expiresAt,
                                                                            int usageLimit) {
    tolvar::CreateGuildInviteRequest request;
    request.set_guild_id(str(guildId));
    request.set_expires_at(expiresAt);
    request.set_usage_limit(usageLimit);
    co_return co_await logAndGiveNothing(
        "createGuildInvite",
        convertReply(_guilds->unary(&GuildAsync::CreateGuildInvite, "CreateGuildInvite", std::move(request)),
                     &_inviteFromPb),
        std::optional<InviteLink>());
}

// Returns the category as the server built it, which is how the caller learns the new id.
QCoro::Task<std::optional<GuildCategory>> TolvarServiceImpl::createGuildCategory(QString guildId, QString name) {
    tolvar::CreateCategoryRequest request;
    request.set_guild_id(str(guildId));
    request.set_name(str(name));
    co_return co_await logAndGiveNothing(
        "createGuildCategory",
        convertReply(_guilds->unary(&GuildAsync::CreateCategory, "CreateCategory", std::move(request)),
                     &_categoryFromPb),
        std::optional<GuildCategory>());
}

// Uses the general update call but fills in only the name next to the two ids.
QCoro::Task<std::optional<GuildCategory>> TolvarServiceImpl::renameGuildCategory(QString guildId, QString categoryId,
                                                                                 QString name) {
    tolvar::UpdateCategoryRequest request;
    request.set_guild_id(str(guildId));
    request.set_category_id(str(categoryId));
    request.set_name(str(name));
    co_return co_await logAndGiveNothing(
        "renameGuildCategory",
        convertReply(_guilds->unary(&GuildAsync::UpdateCategory, "UpdateCategory", std::move(request)),
                     &_categoryFromPb),
        std::optional<GuildCategory>());
}

// Sends the guild id along with the category id, as the other category calls do. The result is
// false when the call fails.
QCoro::Task<bool> TolvarServiceImpl::deleteGuildCategory(QString guildId, QString categoryId) {
    tolvar::DeleteCategoryRequest request;
    request.set_guild_id(str(guildId));
    request.set_category_id(str(categoryId));
    co_return co_await logAndGiveNothing(
        "deleteGuildCategory",
        completes(_guilds->unary(&GuildAsync::DeleteCategory, "DeleteCategory", std::move(request))), false);
}

QCoro::Task<std::optional<Chat>> TolvarServiceImpl::createGuildChannel(QString guildId, QString name, QString kind,
                                                                       QString parentId) {
    tolvar::CreateChannelRequest request;
    request.set_guild_id(str(guildId));
    request.set_name(str(name));
    request.set_kind(str(kind));
    request.set_parent_id(str(parentId));
    // A new channel starts without a topic; updateGuildChannel can set one later.
    request.set_topic(std::string());
    // Guild channels are converted to the same Chat record that chats use, hence _chatFromProto
    // and not a converter of the guild records.
    co_return co_await logAndGiveNothing(
        "createGuildChannel",
        convertReply(_guilds->unary(&GuildAsync::CreateChannel, "CreateChannel", std::move(request)), &_chatFromProto),
        std::optional<Chat>());
}

// Name, topic and parent are written on every call, so a caller changing one of them must pass the
// current values of the others. Only the avatar can be left out.
QCoro::Task<std::optional<Chat>> TolvarServiceImpl::updateGuildChannel(QString guildId, QString channelId, QString name,
                                                                       QString parentId, QString topic,
                                                                       std::optional<QString> avatarUrl) {
    tolvar::UpdateChannelRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    request.set_name(str(name));
    request.set_topic(str(topic));
    request.set_parent_id(str(parentId));
    // Without an address the server keeps the avatar; an empty address removes it.
    request.set_set_avatar(avatarUrl.has_value());
    // No address and an empty address both end up as an empty string here, so the flag above is
    // what tells them apart: it is false in the first case and true in the second.
    request.set_avatar_url(str(avatarUrl.value_or(QString())));
    co_return co_await logAndGiveNothing(
        "updateGuildChannel",
        convertReply(_guilds->unary(&GuildAsync::UpdateChannel, "UpdateChannel", std::move(request)), &_chatFromProto),
        std::optional<Chat>());
}

// Reports success as a flag; a failure is logged under the method's name and gives false.
QCoro::Task<bool> TolvarServiceImpl::deleteGuildChannel(QString guildId, QString channelId) {
    tolvar::DeleteChannelRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    co_return co_await logAndGiveNothing(
        "deleteGuildChannel",
        completes(_guilds->unary(&GuildAsync::DeleteChannel, "DeleteChannel", std::move(request))), false);
}

// Sends all placements in one request, so a move that touches several channels is a single call.
// It returns no value, so the caller learns of a failure through the exception.
QCoro::Task<> TolvarServiceImpl::reorderChannels(QString guildId, QList<ChannelPlacement> placements) {
    tolvar::ReorderChannelsRequest request;
    request.set_guild_id(str(guildId));
    for (const ChannelPlacement &placement : placements) {
        tolvar::ChannelPosition *position = request.add_positions();
        // Only the fields that are present are written. A placement with a channel id and position
        // 2 but no parent goes out with the parent unset, which is different from setting it to an
        // empty string.
        if (placement.channelId) position->set_channel_id(str(*placement.channelId));
        if (placement.parentId) position->set_parent_id(str(*placement.parentId));
        if (placement.position) position->set_position(*placement.position);
    }
    co_await logAndRethrow("reorderChannels", completes(_guilds->unary(&GuildAsync::ReorderChannels, "ReorderChannels",
                                                                       std::move(request))));
}

QCoro::Task<QList<Overwrite>> TolvarServiceImpl::getChannelOverwrites(QString guildId, QString channelId) {
    tolvar::ChannelIdPair request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    // An empty list can mean that the channel has no overwrites or that the call failed, and the
    // silent wrapper does not tell the two apart. Code that edits overwrites should not take an
    // empty result as proof that there are none.
    co_return co_await silently(
        convertReply(
            _guilds->unary(&GuildAsync::GetChannelOverwrites, "GetChannelOverwrites", std::move(request)),
            [](const tolvar::ChannelOverwriteList &reply) { return all(reply.overwrites(), &_overwriteFromPb); }),
        QList<Overwrite>());
}

// Writes one overwrite for one target. To change several targets the caller has to make several
// calls, each of which can fail by itself.
QCoro::Task<> TolvarServiceImpl::setChannelOverwrite(QString guildId, QString channelId, qint64 allow, qint64 deny,
                                                     QString targetId, QString targetType) {
    tolvar::SetChannelOverwriteRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    // The pointer leads into the request, so the fields must be filled before the request is moved
    // into the call and the pointer must not be used after that.
    tolvar::OverwritePb *overwrite = request.mutable_overwrite();
    overwrite->set_target_id(str(targetId));
    overwrite->set_target_type(str(targetType));
    overwrite->set_allow(allow);
    overwrite->set_deny(deny);
    // The failure is rethrown because the method has no result that could report it.
    co_await logAndRethrow("setChannelOverwrite", completes(_guilds->unary(&GuildAsync::SetChannelOverwrite,
                                                                           "SetChannelOverwrite", std::move(request))));
}

QCoro::Task<std::optional<GuildRole>> TolvarServiceImpl::createRole(QString guildId, QString name, QString color,
                                                                    qint64 perms) {
    tolvar::CreateRoleRequest request;
    request.set_guild_id(str(guildId));
    request.set_name(str(name));
    request.set_color(str(color));
    request.set_perms(perms);
    // A new role starts with both switches off, and the caller has no parameter for them here.
    // updateRole can turn them on afterwards.
    request.set_hoist(false);
    request.set_mentionable(false);
    co_return co_await logAndGiveNothing(
        "createRole",
        convertReply(_guilds->unary(&GuildAsync::CreateRole, "CreateRole", std::move(request)), &_roleFromPb),
        std::optional<GuildRole>());
}

// Like updateGuild this sends the whole record: name, colour, permissions and both switches go out
// even if only one was changed.
QCoro::Task<std::optional<GuildRole>> TolvarServiceImpl::updateRole(QString guildId, QString roleId,
                                                                    RoleFields fields) {
    tolvar::UpdateRoleRequest request;
    request.set_guild_id(str(guildId));
    request.set_role_id(str(roleId));
    request.set_name(str(fields.name));
    request.set_color(str(fields.color));
    request.set_perms(fields.perms);
    request.set_hoist(fields.hoist);
    request.set_mentionable(fields.mentionable);
    co_return co_await logAndGiveNothing(
        "updateRole",
        convertReply(_guilds->unary(&GuildAsync::UpdateRole, "UpdateRole", std::move(request)), &_roleFromPb),
        std::optional<GuildRole>());
}

QCoro::Task<bool> TolvarServiceImpl::deleteRole(QString guildId, QString roleId) {
    tolvar::DeleteRoleRequest request;
    request.set_guild_id(str(guildId));
    request.set_role_id(str(roleId));
    // The silent wrapper is used here, in contrast to the other delete calls of this group, so a
    // failure shows only in the false result.
    co_return co_await silently(completes(_guilds->unary(&GuildAsync::DeleteRole, "DeleteRole", std::move(request))),
                                false);
}

// The ids are sent as one complete list and not as additions and removals. A caller adding a role
// has to include the ones the member should keep.
QCoro::Task<> TolvarServiceImpl::setMemberRoles(QString guildId, QString userId, QStringList roleIds) {
    tolvar::SetMemberRolesRequest request;
    request.set_guild_id(str(guildId));
    request.set_user_id(str(userId));
    addStrings(request.mutable_role_ids(), roleIds);
    // Rethrown so that the caller can undo a change it has already shown.
    co_await logAndRethrow(
        "setMemberRoles", completes(_guilds->unary(&GuildAsync::SetMemberRoles, "SetMemberRoles", std::move(request))));
}

// The reason is sent even when it is empty. Failures are logged and thrown on, as in the other
// calls that act on a member.
QCoro::Task<> TolvarServiceImpl::banGuildMember(QString guildId, QString userId, QString reason) {
    tolvar::BanGuildMemberRequest request;
    request.set_guild_id(str(guildId));
    request.set_user_id(str(userId));
    request.set_reason(str(reason));
    co_await logAndRethrow(
        "banGuildMember", completes(_guilds->unary(&GuildAsync::BanGuildMember, "BanGuildMember", std::move(request))));
}

// Carries the same fields as a ban but in a request type of its own, so the two cannot share a
// builder.
QCoro::Task<> TolvarServiceImpl::kickGuildMember(QString guildId, QString userId, QString reason) {
    tolvar::KickGuildMemberRequest request;
    request.set_guild_id(str(guildId));
    request.set_user_id(str(userId));
    request.set_reason(str(reason));
    co_await logAndRethrow("kickGuildMember", completes(_guilds->unary(&GuildAsync::KickGuildMember, "KickGuildMember",
                                                                       std::move(request))));
}

QCoro::Task<> TolvarServiceImpl::timeoutMember(QString guildId, QString userId, qint64 untilMs, QString reason) {
    tolvar::TimeoutMemberRequest request;
    request.set_guild_id(str(guildId));
    request.set_user_id(str(userId));
    // The end of the timeout is passed as given: this is a point in time, not a duration, so the
    // caller has to add the length to the current time first.
    request.set_until_ms(untilMs);
    request.set_reason(str(reason));
    co_await logAndRethrow("timeoutMember",
                           completes(_guilds->unary(&GuildAsync::TimeoutMember, "TimeoutMember", std::move(request))));
}

// Takes no reason, unlike the ban it lifts.
QCoro::Task<> TolvarServiceImpl::unbanGuildMember(QString guildId, QString userId) {
    tolvar::UnbanGuildMemberRequest request;
    request.set_guild_id(str(guildId));
    request.set_user_id(str(userId));
    co_await logAndRethrow("unbanGuildMember", completes(_guilds->unary(&GuildAsync::UnbanGuildMember,
                                                                        "UnbanGuildMember", std::move(request))));
}

QCoro::Task<QList<GuildBan>> TolvarServiceImpl::listGuildBans(QString guildId) {
    // A failure gives an empty list without any further sign, so an empty result does not prove
    // that nobody is banned.
    co_return co_await silently(
        convertReply(_guilds->unary(&GuildAsync::ListGuildBans, "ListGuildBans", guildIdRequest(guildId)),
                     [](const tolvar::GuildBanList &reply) { return all(reply.bans(), &_banFromPb); }),
        QList<GuildBan>());
}

QCoro::Task<QList<AuditEntry>> TolvarServiceImpl::getGuildAuditLog(QString guildId) {
    // Handled like the ban list: the entries keep the order of the reply, and a failed call looks
    // the same as an empty log.
    co_return co_await silently(
        convertReply(_guilds->unary(&GuildAsync::GetGuildAuditLog, "GetGuildAuditLog", guildIdRequest(guildId)),
                     [](const tolvar::GuildAuditLog &reply) { return all(reply.entries(), &_auditEntryFromPb); }),
        QList<AuditEntry>());
}

QCoro::Task<std::optional<VoiceJoin>> TolvarServiceImpl::joinVoice(QString guildId, QString channelId) {
    tolvar::JoinVoiceRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    // Sends the id of this client's connection together with the channel. It is read while the
    // request is being built, so a later change of _connectionId does not reach a call already
    // under way.
    request.set_client_id(str(_connectionId));
    // Nothing is returned on failure, so the caller must check the result before it uses the join
    // data.
    co_return co_await logAndGiveNothing(
        "joinVoice",
        convertReply(_guilds->unary(&GuildAsync::JoinVoice, "JoinVoice", std::move(request)), &_voiceJoinFromPb),
        std::optional<VoiceJoin>());
}

QCoro::Task<> TolvarServiceImpl::leaveVoice(QString guildId, QString channelId) {
    tolvar::LeaveVoiceRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    // A failure here is logged and goes no further, so the caller can finish leaving on its side
    // whatever the server answered. No converter is needed because the reply is not used.
    co_await logAndCarryOn("leaveVoice", _guilds->unary(&GuildAsync::LeaveVoice, "LeaveVoice", std::move(request)));
}

// The full set of flags is sent each time, not just the one that changed. Muting while streaming,
// for example, must again pass streaming as true.
QCoro::Task<> TolvarServiceImpl::updateVoiceState(QString guildId, QString channelId, VoiceFlags flags) {
    tolvar::UpdateVoiceStateRequest request;
    request.set_guild_id(str(guildId));
    request.set_channel_id(str(channelId));
    request.set_muted(flags.muted);
    request.set_deafened(flags.deafened);
    request.set_streaming(flags.streaming);
    request.set_video(false);  // the camera never goes into a voice channel from here
    // Failures are treated as in leaveVoice: they are logged and do not interrupt the caller.
    co_await logAndCarryOn("updateVoiceState",
                           _guilds->unary(&GuildAsync::UpdateVoiceState, "UpdateVoiceState", std::move(request)));
}

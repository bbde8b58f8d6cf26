// The administration calls of groups and channels: members and rights, the chat's public
// username, info and settings, bans, restrictions, roles and tags, ownership, creating and
// deleting owned chats, invitation links and the log of recent administrator actions.

#include "services/tolvar_service_impl.h"

#include "services/facade_wire_helpers.h"
#include "services/facade_reply.h"
#include "services/rpc_bridge.h"

#include "chat.grpc.pb.h"

namespace {

using ChatAsync = tolvar::ChatService::StubInterface::async_interface;

using facade_wire::addStrings;
using facade_wire::qstr;
using facade_wire::str;

// Builds one member row from the wire form. The plain fields are copied as they stand, while the
// admin and tag parts are separate submessages and are read only when the wire has them.
// membersFromPb calls this for every entry of a reply.
ChatMember memberFromPb(const tolvar::ChatMember &wire) {
    ChatMember member;
    member.id = qstr(wire.id());
    member.name = qstr(wire.name());
    member.avatar = qstr(wire.avatar());
    member.initials = qstr(wire.initials());
    member.role = qstr(wire.role());
    member.avatarUrl = qstr(wire.avatar_url());
    member.username = qstr(wire.username());
    member.restrictedUntil = wire.restricted_until();
    member.perms = wire.perms();
    // Reading an unset protobuf submessage yields a default instance rather than an error. Without
    // this test an ordinary member would have rights, title and anon overwritten with zero, empty
    // and false instead of keeping the defaults of ChatMember.
    if (wire.has_admin()) {
        member.rights = wire.admin().rights();
        member.title = qstr(wire.admin().title());
        member.anon = wire.admin().anon();
    }
    // The same presence rule as for the admin part: without the test, a member with no tag would
    // be given one with an empty role, an empty label and colour 0.
    if (wire.has_tag())
        member.tag =
            MemberTag{.role = qstr(wire.tag().role()), .label = qstr(wire.tag().label()), .rgb = wire.tag().rgb()};
    return member;
}

// The optional returned here is filled even when the reply has no members. In getChatMembers an
// empty list therefore means that nobody matched, while an empty optional comes from the fallback
// for a failed call.
std::optional<QList<ChatMember>> membersFromPb(const tolvar::ChatMembersResponse &reply) {
    QList<ChatMember> members;
    members.reserve(reply.members_size());
    for (const tolvar::ChatMember &wire : reply.members()) members.append(memberFromPb(wire));
    return members;
}

// Converts the admin state that getChatAdminState returns, again as an optional that is filled
// whenever a reply arrived. It reads nothing about signed messages or disabled calls, so a caller
// of setChatSettings has to take those two values from elsewhere.
std::optional<ChatAdminState> adminStateFromPb(const tolvar::ChatAdminState &wire) {
    ChatAdminState state;
    state.kind = qstr(wire.kind());
    state.ownerId = qstr(wire.owner_id());
    state.myRole = qstr(wire.my_role());
    state.myRights = wire.my_rights();
    state.defaultPerms = wire.default_perms();
    state.myRestrictedUntil = wire.my_restricted_until();
    state.slowmodeSeconds = wire.slowmode_seconds();
    state.autodeleteDays = wire.autodelete_days();
    state.historyVisible = wire.history_visible();
    state.membersHidden = wire.members_hidden();
    // Presence matters here because 0 is a meaningful mask. A wire value of 0 that is present is
    // stored as 0, while an absent one leaves myEffectivePerms at its default, so the two cases
    // can stay apart.
    if (wire.has_my_effective_perms()) state.myEffectivePerms = wire.my_effective_perms();
    state.readersVisible = wire.readers_visible();
    return state;
}

// Keeps the entries in the order of the reply and passes the time through without changing its
// unit.
QList<AdminActionEntry> actionsFromPb(const tolvar::RecentActionsResponse &reply) {
    QList<AdminActionEntry> actions;
    actions.reserve(reply.actions_size());
    for (const tolvar::AdminActionPb &wire : reply.actions()) {
        // The detail text is not shown anywhere, so it is not kept.
        actions.append(AdminActionEntry{.actor = qstr(wire.actor()),
                                        .action = qstr(wire.action()),
                                        .target = qstr(wire.target()),
                                        .messageId = qstr(wire.message_id()),
                                        .at = wire.at()});
    }
    return actions;
}

// Listed links and a newly created one both go through _inviteFromPb, here and in linkFromPb, so a
// change to the link fields needs making only there.
QList<InviteLink> linksFromPb(const tolvar::InviteLinkList &reply) {
    QList<InviteLink> links;
    links.reserve(reply.links_size());
    for (const tolvar::InviteLinkPb &wire : reply.links()) links.append(TolvarServiceImpl::_inviteFromPb(wire));
    return links;
}

// Wraps the shared conversion in an optional because createInviteLink falls back to an empty
// std::optional of the same type. The converter's return type and that fallback have to match.
std::optional<InviteLink> linkFromPb(const tolvar::InviteLinkPb &wire) {
    return TolvarServiceImpl::_inviteFromPb(wire);
}

// The preview carries the chat itself, its member count and whether the user is already in it, so
// a caller can decide between opening the chat and offering to join before it calls joinByInvite
// with the same token.
std::optional<InvitePreview> previewFromPb(const tolvar::InvitePreview &wire) {
    return InvitePreview{.chat = TolvarServiceImpl::_chatFromProto(wire.chat()),
                         .memberCount = wire.member_count(),
                         .alreadyMember = wire.already_member()};
}

// Returns a plain Chat, not an optional, because createGroup has no fallback value: a refused
// creation has to reach the caller as an error.
Chat createdChat(const tolvar::CreateGroupResponse &reply) { return TolvarServiceImpl::_chatFromProto(reply.chat()); }

// Differs from createdChat in its reply type and in the optional, which matches the empty fallback
// in joinByInvite. The chat conversion is the same.
std::optional<Chat> joinedChat(const tolvar::CreateChatResponse &reply) {
    return TolvarServiceImpl::_chatFromProto(reply.chat());
}

// The chat-info screens word these codes themselves.
QString usernameRefusal(RpcCode code) {
    // Only two codes get a word of their own. For example, AlreadyExists gives "taken", but
    // Unavailable or PermissionDenied both give "error", so the screens cannot tell a lost
    // connection from missing rights. A new word added here also needs wording in those screens.
    switch (code) {
    case RpcCode::AlreadyExists: return QStringLiteral("taken");
    case RpcCode::InvalidArgument: return QStringLiteral("invalid");
    default: return QStringLiteral("error");
    }
}

// FailedPrecondition is read as an attempt to remove the owner. Any other code, PermissionDenied
// for instance, becomes the general "error".
QString removalRefusal(RpcCode code) {
    return code == RpcCode::FailedPrecondition ? QStringLiteral("owner") : QStringLiteral("error");
}

// Serves the calls that need nothing but the chat id: GetChatAdminState, GetRecentActions,
// DeleteChat and ListInviteLinks.
tolvar::ChatIdRequest chatIdRequest(const QString &chatId) {
    tolvar::ChatIdRequest request;
    request.set_chat_id(str(chatId));
    return request;
}

}  // namespace

// The strings are taken by value, as in the other coroutines here, so that they live in the
// coroutine frame. A reference could dangle once the call suspends. Query and filter are passed on
// as given, and no filtering is done on this side.
QCoro::Task<std::optional<QList<ChatMember>>> TolvarServiceImpl::getChatMembers(QString chatId, QString query,
                                                                                QString filter) {
    tolvar::GetChatMembersRequest request;
    request.set_chat_id(str(chatId));
    request.set_query(str(query));
    request.set_filter(str(filter));
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::GetChatMembers, "GetChatMembers", std::move(request)),
                     membersFromPb),
        std::optional<QList<ChatMember>>());
}

// Reading state uses the silent style with an empty optional as the fallback, so the caller must
// test the optional before it relies on any right or permission in it.
QCoro::Task<std::optional<ChatAdminState>> TolvarServiceImpl::getChatAdminState(QString chatId) {
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::GetChatAdminState, "GetChatAdminState", chatIdRequest(chatId)),
                     adminStateFromPb),
        std::optional<ChatAdminState>());
}

// A refusal comes back as one of the short words of usernameRefusal instead of an exception, so
// the caller has to look at the returned value to learn that the name was not accepted.
QCoro::Task<std::optional<QString>> TolvarServiceImpl::setChatUsername(QString chatId, QString username) {
    tolvar::SetChatUsernameRequest request;
    request.set_chat_id(str(chatId));
    request.set_username(str(username));
    co_return co_await statusToCodeText(
        _chatClient().unary(&ChatAsync::SetChatUsername, "SetChatUsername", std::move(request)), usernameRefusal);
}

// Name and description travel together in one request. To change just one of them, the caller must
// pass the current value of the other as well.
QCoro::Task<> TolvarServiceImpl::setChatInfo(QString chatId, QString name, QString description) {
    tolvar::SetChatInfoRequest request;
    request.set_chat_id(str(chatId));
    request.set_name(str(name));
    request.set_description(str(description));
    co_await logAndRethrow(QStringLiteral("setChatInfo"),
                           _chatClient().unary(&ChatAsync::SetChatInfo, "SetChatInfo", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::setChatAvatar(QString chatId, QString avatarUrl) {
    tolvar::SetChatAvatarRequest request;
    request.set_chat_id(str(chatId));
    request.set_avatar_url(str(avatarUrl));
    co_await logAndRethrow(QStringLiteral("setChatAvatar"),
                           _chatClient().unary(&ChatAsync::SetChatAvatar, "SetChatAvatar", std::move(request)));
}

// Every setting is written into the request on every call, and no argument means "leave as it is".
// To raise slow mode from 0 to 30, a caller passes 30 together with the present value of each
// other setting. The five booleans stand side by side, so a swapped pair still compiles. Note too
// that callsDisabled is true when calls are off, whereas historyVisible and readersVisible are
// true when something is shown.
QCoro::Task<> TolvarServiceImpl::setChatSettings(QString chatId, int slowmodeSeconds, int autodeleteDays,
                                                 bool historyVisible, bool signMessages, bool callsDisabled,
                                                 bool membersHidden, bool readersVisible) {
    tolvar::SetChatSettingsRequest request;
    request.set_chat_id(str(chatId));
    request.set_slowmode_seconds(slowmodeSeconds);
    request.set_autodelete_days(autodeleteDays);
    request.set_history_visible(historyVisible);
    request.set_sign_messages(signMessages);
    request.set_calls_disabled(callsDisabled);
    request.set_members_hidden(membersHidden);
    request.set_readers_visible(readersVisible);
    co_await logAndRethrow(QStringLiteral("setChatSettings"),
                           _chatClient().unary(&ChatAsync::SetChatSettings, "SetChatSettings", std::move(request)));
}

// The mask is sent whole, not as a difference. To add one permission, the caller must combine its
// bit with the current defaultPerms first.
QCoro::Task<> TolvarServiceImpl::setDefaultPermissions(QString chatId, qint64 perms) {
    tolvar::SetDefaultPermissionsRequest request;
    request.set_chat_id(str(chatId));
    request.set_perms(perms);
    co_await logAndRethrow(
        QStringLiteral("setDefaultPermissions"),
        _chatClient().unary(&ChatAsync::SetDefaultPermissions, "SetDefaultPermissions", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::banMember(QString chatId, QString userId) {
    tolvar::BanMemberRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    co_await logAndRethrow(QStringLiteral("banMember"),
                           _chatClient().unary(&ChatAsync::BanMember, "BanMember", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::unbanMember(QString chatId, QString userId) {
    tolvar::UnbanMemberRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    co_await logAndRethrow(QStringLiteral("unbanMember"),
                           _chatClient().unary(&ChatAsync::UnbanMember, "UnbanMember", std::move(request)));
}

// One request serves both directions. The lift flag asks for the restriction to be removed, yet
// perms and untilMs are sent along in that case too. The end time is in milliseconds, unlike the
// whole seconds used for scheduled texts.
QCoro::Task<> TolvarServiceImpl::restrictMember(QString chatId, QString userId, qint64 perms, qint64 untilMs,
                                                bool lift) {
    tolvar::RestrictMemberRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    request.set_perms(perms);
    request.set_until(untilMs);
    request.set_lift(lift);
    co_await logAndRethrow(QStringLiteral("restrictMember"),
                           _chatClient().unary(&ChatAsync::RestrictMember, "RestrictMember", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::setMemberRole(QString chatId, QString userId, bool admin, qint64 rights, QString title,
                                               bool anon) {
    tolvar::SetMemberRoleRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    request.set_admin(admin);
    // mutable_rights creates the submessage, so the request carries rights even when admin is
    // false. The pointer belongs to the request and must not be used after the request is moved
    // into the call.
    tolvar::AdminRights *adminRights = request.mutable_rights();
    adminRights->set_rights(rights);
    adminRights->set_title(str(title));
    adminRights->set_anon(anon);
    co_await logAndRethrow(QStringLiteral("setMemberRole"),
                           _chatClient().unary(&ChatAsync::SetMemberRole, "SetMemberRole", std::move(request)));
}

QCoro::Task<> TolvarServiceImpl::setMemberTag(QString chatId, QString userId, QString label, quint32 rgb) {
    tolvar::SetMemberTagRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    request.set_label(str(label));
    request.set_rgb(rgb);
    // Awaited directly, without the logging wrapper of the neighbouring setters. An exception from
    // the call goes straight to the caller, which has to handle it.
    co_await _chatClient().unary(&ChatAsync::SetMemberTag, "SetMemberTag", std::move(request));
}

QCoro::Task<> TolvarServiceImpl::transferOwnership(QString chatId, QString userId) {
    tolvar::TransferOwnershipRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    co_await logAndRethrow(QStringLiteral("transferOwnership"),
                           _chatClient().unary(&ChatAsync::TransferOwnership, "TransferOwnership", std::move(request)));
}

// All users go into one request and the task returns no value, so the caller learns only that the
// call as a whole succeeded or threw, not what happened to a single user.
QCoro::Task<> TolvarServiceImpl::addMembers(QString chatId, QStringList userIds) {
    tolvar::AddMembersRequest request;
    request.set_chat_id(str(chatId));
    addStrings(request.mutable_user_ids(), userIds);
    co_await logAndRethrow(QStringLiteral("addMembers"),
                           _chatClient().unary(&ChatAsync::AddMembers, "AddMembers", std::move(request)));
}

// Follows the pattern of setChatUsername with its own code table: the refusal is returned as a
// word, so that removing an owner can be told apart from other failures.
QCoro::Task<std::optional<QString>> TolvarServiceImpl::removeMember(QString chatId, QString userId) {
    tolvar::RemoveMemberRequest request;
    request.set_chat_id(str(chatId));
    request.set_user_id(str(userId));
    co_return co_await statusToCodeText(
        _chatClient().unary(&ChatAsync::RemoveMember, "RemoveMember", std::move(request)), removalRefusal);
}

// The fallback is an empty list, so a failed call and a chat without recorded actions look the
// same to the caller. getChatMembers keeps these cases apart with an optional.
QCoro::Task<QList<AdminActionEntry>> TolvarServiceImpl::getRecentActions(QString chatId) {
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::GetRecentActions, "GetRecentActions", chatIdRequest(chatId)),
                     actionsFromPb),
        QList<AdminActionEntry>());
}

// The kind text selects what is created, so groups and channels share this one call. A failure
// goes through refusalFromStatus rather than a silent fallback, since there is no sensible Chat to
// return instead.
QCoro::Task<Chat> TolvarServiceImpl::createGroup(QString name, QString description, QStringList memberIds,
                                                 QString kind) {
    tolvar::CreateGroupRequest request;
    request.set_name(str(name));
    request.set_description(str(description));
    addStrings(request.mutable_member_ids(), memberIds);
    request.set_kind(str(kind));
    co_return co_await refusalFromStatus(
        convertReply(_chatClient().unary(&ChatAsync::CreateGroup, "CreateGroup", std::move(request)), createdChat));
}

// The reply has no content of interest, so completes turns its arrival into true and the fallback
// supplies false. The reason for a failure is not passed on.
QCoro::Task<bool> TolvarServiceImpl::deleteOwnedGroup(QString chatId) {
    co_return co_await silently(
        completes(_chatClient().unary(&ChatAsync::DeleteChat, "DeleteChat", chatIdRequest(chatId))), false);
}

QCoro::Task<QList<InviteLink>> TolvarServiceImpl::listInviteLinks(QString chatId) {
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::ListInviteLinks, "ListInviteLinks", chatIdRequest(chatId)),
                     linksFromPb),
        QList<InviteLink>());
}

// expiresAt and usageLimit are forwarded without a check or a unit conversion, so they must
// already be in the form that the service expects.
QCoro::Task<std::optional<InviteLink>> TolvarServiceImpl::createInviteLink(QString chatId, qint64 expiresAt,
                                                                           int usageLimit) {
    tolvar::CreateInviteLinkRequest request;
    request.set_chat_id(str(chatId));
    request.set_expires_at(expiresAt);
    request.set_usage_limit(usageLimit);
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::CreateInviteLink, "CreateInviteLink", std::move(request)),
                     linkFromPb),
        std::optional<InviteLink>());
}

// The token identifies the link within the chat. Unlike listing and creating, revoking rethrows a
// failure, so a caller cannot mistake a link that still works for a revoked one.
QCoro::Task<> TolvarServiceImpl::revokeInviteLink(QString chatId, QString token) {
    tolvar::RevokeInviteLinkRequest request;
    request.set_chat_id(str(chatId));
    request.set_token(str(token));
    co_await logAndRethrow(QStringLiteral("revokeInviteLink"),
                           _chatClient().unary(&ChatAsync::RevokeInviteLink, "RevokeInviteLink", std::move(request)));
}

QCoro::Task<std::optional<InvitePreview>> TolvarServiceImpl::previewInvite(QString token) {
    tolvar::PreviewInviteRequest request;
    request.set_token(str(token));
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::PreviewInvite, "PreviewInvite", std::move(request)),
                     previewFromPb),
        std::optional<InvitePreview>());
}

// Gives the joined chat, or an empty optional if the call failed. The cause is lost, so an expired
// token and a broken connection look alike here.
QCoro::Task<std::optional<Chat>> TolvarServiceImpl::joinByInvite(QString token) {
    tolvar::JoinByInviteRequest request;
    request.set_token(str(token));
    co_return co_await silently(
        convertReply(_chatClient().unary(&ChatAsync::JoinByInvite, "JoinByInvite", std::move(request)), joinedChat),
        std::optional<Chat>());
}

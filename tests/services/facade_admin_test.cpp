// The administration calls against the fake backend over TLS on loopback: every wrapper answered
// and failed, with its request, its result and its failure style; the status words of the
// username and member-removal calls; the refusal of group creation.

#include "facade_call_table.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"

namespace facade_admin_test {

namespace {

using namespace facade_table;
using testing_support::Outcome;
using testing_support::run;
using testing_support::threw;

// Builds the full gRPC path by which the fake backend is scripted: chat("BanMember") gives
// "/tolvar.ChatService/BanMember".
std::string chat(const char *method) { return std::string("/tolvar.ChatService/") + method; }

using FacadeAdminTest = FacadeCallTest;

// The arguments are picked so that a mix-up shows in the request. The permissions 0x100000001 are
// 4294967297, which a 32-bit field would cut to 1, and the five flags of setChatSettings
// alternate, so swapping two neighbours changes the message. Some fields come from the wrapper and
// not from the caller: filter "all" in getChatMembers, lift false in restrictMember.
TEST_F(FacadeAdminTest, EveryCallSendsItsRequestAndKeepsItsFailureStyle) {
    const tolvar::Empty empty;
    // The first member fills the nested admin and tag messages; the second has neither, which
    // covers the conversion of absent ones.
    const auto members = pb<tolvar::ChatMembersResponse>(R"(
        members { id: "m1" name: "Ann" avatar: "A" initials: "AN" role: "admin"
                  admin { rights: 5 title: "Boss" anon: true } restricted_until: 1700000000000 perms: 7
                  avatar_url: "https://cdn.example/a.png" username: "ann"
                  tag { label: "Lead" rgb: 16746496 role: "admin" } }
        members { id: "m2" name: "Bob" initials: "B" role: "member" })");
    // The colour is the same number in two notations: 16746496 is 0xFF8800. For the second member
    // the fields left out here must compare equal to their defaults, so an absent tag or admin
    // message must not leave anything behind. Designated initializers have to follow the order of
    // declaration, which is why the tag stands first.
    const QList<ChatMember> expectedMembers = {
        {.tag = MemberTag{.role = "admin", .label = "Lead", .rgb = 0xFF8800},
         .id = "m1",
         .name = "Ann",
         .avatar = "A",
         .initials = "AN",
         .avatarUrl = "https://cdn.example/a.png",
         .username = "ann",
         .role = "admin",
         .rights = 5,
         .title = "Boss",
         .anon = true,
         .restrictedUntil = 1700000000000,
         .perms = 7},
        {.id = "m2", .name = "Bob", .initials = "B", .role = "member"},
    };
    // No effective permissions in the reply: the model computes them itself.
    const auto adminState = pb<tolvar::ChatAdminState>(R"(
        kind: "group" owner_id: "u0" my_role: "admin" my_rights: 12 default_perms: 255
        my_restricted_until: 0 slowmode_seconds: 30 autodelete_days: 7 history_visible: true
        members_hidden: true readers_visible: true)");
    // The unset myEffectivePerms is the point of this value: a field missing from the reply must
    // stay unset and not turn into 0, which would mean no permissions at all. The last test of the
    // file covers the opposite case.
    const ChatAdminState expectedState{.kind = "group",
                                       .ownerId = "u0",
                                       .myRole = "admin",
                                       .myRights = 12,
                                       .defaultPerms = 255,
                                       .myRestrictedUntil = 0,
                                       .myEffectivePerms = std::nullopt,
                                       .slowmodeSeconds = 30,
                                       .autodeleteDays = 7,
                                       .historyVisible = true,
                                       .readersVisible = true,
                                       .membersHidden = true};
    // The second action carries only an actor and an action, so its target, message id and time
    // must come out as defaults.
    const auto actions = pb<tolvar::RecentActionsResponse>(R"(
        actions { actor: "u1" action: "ban" target: "u2" detail: "spam" at: 1700000000123 message_id: "msg9" }
        actions { actor: "u3" action: "pin" })");
    // The detail "spam" of the reply has no counterpart here; the other fields of the first action
    // are all compared.
    const QList<AdminActionEntry> expectedActions = {
        {.actor = "u1", .action = "ban", .target = "u2", .messageId = "msg9", .at = 1700000000123},
        {.actor = "u3", .action = "pin"},
    };
    // The expected chat is made from this same reply with _chatFromProto, so the row checks that
    // the wrapper returns the converted chat, not that the conversion is right. The same holds for
    // the joined chat, the preview's chat and the invite links.
    const auto group = pb<tolvar::CreateGroupResponse>(R"(chat { id: "g1" name: "Team" })");
    // Two links with different tokens, so that the expected list also fixes their order.
    const auto links = pb<tolvar::InviteLinkList>(R"(
        links { token: "t1" chat_id: "c1" expires_at: 1800000000000 usage_limit: 5 uses: 2 }
        links { token: "t2" revoked: true })");
    const auto link = pb<tolvar::InviteLinkPb>(R"(token: "t3" chat_id: "c1")");
    // The count and the membership flag are written out by hand in the expected preview; only its
    // chat goes through the converter.
    const auto preview = pb<tolvar::InvitePreview>(R"(chat { id: "g2" name: "Club" } member_count: 12
                                                      already_member: true)");
    const auto joined = pb<tolvar::CreateChatResponse>(R"(chat { id: "g3" name: "Joined" })");

    // Each row names the call, its path, the scripted reply, the failure style, the call itself
    // and the request it must send. In a withResult row the two values after the lambda are the
    // result when answered and the result when failed: deleteOwnedGroup gives true, then false.
    // The CodeText rows read the other way round from what one may expect: no value means success
    // and "error" means failure. A withoutResult row has neither value. A new wrapper needs a row
    // here to be covered.
    const std::vector<CallCase> cases = {
        withResult(
            "getChatMembers", chat("GetChatMembers"), members, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getChatMembers("c1", "an"); }, expectedMembers, std::nullopt,
            sends<tolvar::GetChatMembersRequest>(R"(chat_id: "c1" query: "an" filter: "all")")),
        withResult(
            "getChatAdminState", chat("GetChatAdminState"), adminState, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getChatAdminState("c1"); }, expectedState, std::nullopt,
            sends<tolvar::ChatIdRequest>(R"(chat_id: "c1")")),
        withResult(
            "setChatUsername", chat("SetChatUsername"), empty, Style::CodeText,
            [](TolvarServiceImpl &s) { return s.setChatUsername("c1", "team"); }, std::nullopt, QString("error"),
            sends<tolvar::SetChatUsernameRequest>(R"(chat_id: "c1" username: "team")")),
        withoutResult(
            "setChatInfo", chat("SetChatInfo"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.setChatInfo("c1", "Team", "About"); },
            sends<tolvar::SetChatInfoRequest>(R"(chat_id: "c1" name: "Team" description: "About")")),
        withoutResult(
            "setChatAvatar", chat("SetChatAvatar"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.setChatAvatar("c1", "https://cdn.example/g.png"); },
            sends<tolvar::SetChatAvatarRequest>(R"(chat_id: "c1" avatar_url: "https://cdn.example/g.png")")),
        withoutResult(
            "setChatSettings", chat("SetChatSettings"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.setChatSettings("c1", 30, 7, true, false, true, false, true); },
            sends<tolvar::SetChatSettingsRequest>(R"(chat_id: "c1" slowmode_seconds: 30 autodelete_days: 7
                          history_visible: true sign_messages: false calls_disabled: true members_hidden: false
                          readers_visible: true)")),
        withoutResult(
            "setDefaultPermissions", chat("SetDefaultPermissions"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.setDefaultPermissions("c1", 0x1'0000'0001LL); },
            sends<tolvar::SetDefaultPermissionsRequest>(R"(chat_id: "c1" perms: 4294967297)")),
        withoutResult(
            "banMember", chat("BanMember"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.banMember("c1", "u2"); },
            sends<tolvar::BanMemberRequest>(R"(chat_id: "c1" user_id: "u2")")),
        withoutResult(
            "unbanMember", chat("UnbanMember"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.unbanMember("c1", "u2"); },
            sends<tolvar::UnbanMemberRequest>(R"(chat_id: "c1" user_id: "u2")")),
        withoutResult(
            "restrictMember", chat("RestrictMember"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.restrictMember("c1", "u2", 3, 1700000000000); },
            sends<tolvar::RestrictMemberRequest>(
                R"(chat_id: "c1" user_id: "u2" perms: 3 until: 1700000000000 lift: false)")),
        withoutResult(
            "setMemberRole", chat("SetMemberRole"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.setMemberRole("c1", "u2", true, 12, "Mod", true); },
            sends<tolvar::SetMemberRoleRequest>(
                R"(chat_id: "c1" user_id: "u2" admin: true rights { rights: 12 title: "Mod" anon: true })")),
        withoutResult(
            "setMemberTag", chat("SetMemberTag"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.setMemberTag("c1", "u2", "Lead", 0xFF8800u); },
            sends<tolvar::SetMemberTagRequest>(R"(chat_id: "c1" user_id: "u2" label: "Lead" rgb: 16746496)")),
        withoutResult(
            "transferOwnership", chat("TransferOwnership"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.transferOwnership("c1", "u2"); },
            sends<tolvar::TransferOwnershipRequest>(R"(chat_id: "c1" user_id: "u2")")),
        withoutResult(
            "addMembers", chat("AddMembers"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) {
                // Each id must become its own user_ids entry, in the order given.
                return s.addMembers("c1", {"u2", "u3"});
            },
            sends<tolvar::AddMembersRequest>(R"(chat_id: "c1" user_ids: "u2" user_ids: "u3")")),
        withResult(
            "removeMember", chat("RemoveMember"), empty, Style::CodeText,
            [](TolvarServiceImpl &s) { return s.removeMember("c1", "u2"); }, std::nullopt, QString("error"),
            sends<tolvar::RemoveMemberRequest>(R"(chat_id: "c1" user_id: "u2")")),
        withResult(
            "getRecentActions", chat("GetRecentActions"), actions, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getRecentActions("c1"); }, expectedActions, {},
            sends<tolvar::ChatIdRequest>(R"(chat_id: "c1")")),
        withResult(
            "createGroup", chat("CreateGroup"), group, Style::Refusal,
            [](TolvarServiceImpl &s) {
                // The kind is passed on as given: "channel" must arrive in the request even though
                // the method is named for groups. The ids land in member_ids, not in user_ids as
                // for addMembers.
                return s.createGroup("Team", "About", {"u2", "u3"}, "channel");
            },
            TolvarServiceImpl::_chatFromProto(group.chat()), {},
            sends<tolvar::CreateGroupRequest>(
                R"(name: "Team" description: "About" member_ids: "u2" member_ids: "u3" kind: "channel")")),
        withResult(
            "deleteOwnedGroup", chat("DeleteChat"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.deleteOwnedGroup("c1"); }, true, false,
            sends<tolvar::ChatIdRequest>(R"(chat_id: "c1")")),
        withResult(
            "listInviteLinks", chat("ListInviteLinks"), links, Style::Silent,
            [](TolvarServiceImpl &s) { return s.listInviteLinks("c1"); },
            QList<InviteLink>{TolvarServiceImpl::_inviteFromPb(links.links(0)),
                              TolvarServiceImpl::_inviteFromPb(links.links(1))},
            {}, sends<tolvar::ChatIdRequest>(R"(chat_id: "c1")")),
        // A permanent, unlimited link asks with zeros.
        withResult(
            "createInviteLink", chat("CreateInviteLink"), link, Style::Silent,
            [](TolvarServiceImpl &s) { return s.createInviteLink("c1", 0, 0); }, TolvarServiceImpl::_inviteFromPb(link),
            std::nullopt, sends<tolvar::CreateInviteLinkRequest>(R"(chat_id: "c1" expires_at: 0 usage_limit: 0)")),
        withoutResult(
            "revokeInviteLink", chat("RevokeInviteLink"), empty, Style::Rethrow,
            [](TolvarServiceImpl &s) { return s.revokeInviteLink("c1", "t1"); },
            sends<tolvar::RevokeInviteLinkRequest>(R"(chat_id: "c1" token: "t1")")),
        withResult(
            "previewInvite", chat("PreviewInvite"), preview, Style::Silent,
            [](TolvarServiceImpl &s) { return s.previewInvite("t1"); },
            InvitePreview{
                .chat = TolvarServiceImpl::_chatFromProto(preview.chat()), .memberCount = 12, .alreadyMember = true},
            std::nullopt, sends<tolvar::PreviewInviteRequest>(R"(token: "t1")")),
        withResult(
            "joinByInvite", chat("JoinByInvite"), joined, Style::Silent,
            [](TolvarServiceImpl &s) { return s.joinByInvite("t1"); }, TolvarServiceImpl::_chatFromProto(joined.chat()),
            std::nullopt, sends<tolvar::JoinByInviteRequest>(R"(token: "t1")")),
    };
    // Up to here nothing has been called: the rows hold lambdas that take the service as a
    // parameter, and the calls are made from inside the table run.
    runTable(backend, service, cases);
}

// The word depends on the call as well as on the status. ALREADY_EXISTS is "taken" for a username
// but plain "error" for a removal, and FAILED_PRECONDITION is "owner" for a removal but "error"
// for a username.
TEST_F(FacadeAdminTest, UsernameAndRemovalFailuresBecomeStatusWordsWithoutALogLine) {
    struct Case {
        const char *name;
        std::optional<grpc::StatusCode> failure;  // none: answered
        // The expected word from setChatUsername; none means that the call succeeded.
        std::optional<QString> username;
        // The same for removeMember.
        std::optional<QString> removal;
    };
    // The last two rows are statuses with no word of their own: both calls must fall back to
    // "error" and not throw.
    const Case cases[] = {
        {"answered", std::nullopt, std::nullopt, std::nullopt},
        {"already exists", grpc::StatusCode::ALREADY_EXISTS, "taken", "error"},
        {"invalid argument", grpc::StatusCode::INVALID_ARGUMENT, "invalid", "error"},
        {"failed precondition", grpc::StatusCode::FAILED_PRECONDITION, "error", "owner"},
        {"unavailable", grpc::StatusCode::UNAVAILABLE, "error", "error"},
        {"permission denied", grpc::StatusCode::PERMISSION_DENIED, "error", "error"},
    };
    // Stands outside the loop, so that the single check at the end covers all twelve calls.
    FacadeLog log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both methods are scripted anew in each round, before either is called, so no answer from
        // the previous case is left in force.
        for (const char *method : {"SetChatUsername", "RemoveMember"}) {
            // The server's text "refused" must not get through: the expected words come from the
            // status code alone.
            if (c.failure) backend.fail(chat(method), *c.failure, "refused");
            else backend.reply(chat(method), tolvar::Empty());
        }
        // The outer optional says whether the call ended with a value, the inner one holds the
        // word. Success is thus a present outer with an empty inner. The explicit type keeps that
        // apart: compared directly, an unset c.username would stand for a call that gave no value
        // at all.
        EXPECT_EQ(run(service.setChatUsername("c1", "team")).value, std::optional<std::optional<QString>>(c.username));
        EXPECT_EQ(run(service.removeMember("c1", "u2")).value, std::optional<std::optional<QString>>(c.removal));
    }
    // These failures are reported to the caller through their words, so even the fallback "error"
    // must leave the log empty.
    EXPECT_TRUE(FacadeLog::lines().isEmpty()) << FacadeLog::lines().join('\n').toStdString();
}

// Two failures of the same call: one with a message becomes a ServiceRefused carrying that text,
// one without stays an RPC error whose code the caller can still read.
TEST_F(FacadeAdminTest, GroupCreationRefusedWithAMessageShowsExactlyThatMessage) {
    FacadeLog log;
    // The text is not ASCII, so the comparison below also checks that it is decoded as UTF-8.
    backend.fail(chat("CreateGroup"), grpc::StatusCode::RESOURCE_EXHAUSTED, "Слишком много групп");
    const Outcome<Chat> refused = run(service.createGroup("Team", "", {}, "group"));
    // Fatal on purpose: the next line reads the refusal's text, which makes sense only for this
    // type of error.
    ASSERT_TRUE(threw<ServiceRefused>(refused));
    EXPECT_EQ(refusalText(refused.error), QString("Слишком много групп"));

    // Without an explanation the failure itself reaches the caller.
    backend.fail(chat("CreateGroup"), grpc::StatusCode::UNAVAILABLE, "");
    // The second script replaces the first for the same path, and the request is the same too, so
    // the different outcome comes from the failure alone.
    const Outcome<Chat> failed = run(service.createGroup("Team", "", {}, "group"));
    EXPECT_TRUE(isRpcError(failed.error, RpcCode::Unavailable));
    EXPECT_FALSE(threw<ServiceRefused>(failed));
    // Covers both failures above, as the log was set up before the first of them.
    EXPECT_TRUE(FacadeLog::lines().isEmpty());
}

// The counterpart of the admin state row in the table, where the field is absent and must stay
// unset.
TEST_F(FacadeAdminTest, AdminStateKeepsTheServersEffectivePermissionsWhenSent) {
    // The zero is written out in the reply and stands beside default_perms 255, so reading the
    // wrong field would show as 255.
    backend.reply(chat("GetChatAdminState"),
                  pb<tolvar::ChatAdminState>(R"(default_perms: 255 my_restricted_until: 0 my_effective_perms: 0)"));
    // The first value belongs to the outcome, the second call unwraps it. If the service call
    // threw, value() throws as well and the test fails here. What is left is the service's own
    // optional, which is empty when it has no state to give.
    const std::optional<ChatAdminState> state = run(service.getChatAdminState("c1")).value.value();
    // Has to be fatal, since the next line dereferences the state.
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->myEffectivePerms, std::optional<qint64>(0));  // sent as 0: not the same as absent
}

}  // namespace

}  // namespace facade_admin_test

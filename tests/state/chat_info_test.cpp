// Chat info and administration against the fake server: overlapping loads, the role a mini chat
// waits for, member lists, names and public names, adding members, the back step, recent
// actions, and every administration change with its refresh or its failure.

#include "open_chat_fixture.h"

#include "guilds.pb.h"
#include "support/state_log.h"
#include "state/guild_state.h"

#include <atomic>
#include <functional>

namespace chat_info_test {

using namespace open_chat_testing;

namespace {

using testing_support::StateLog;

// Only the role is filled in and every other field keeps its protobuf default, so a test built on
// this answer can tell answers apart by role alone.
tolvar::ChatAdminState wireState(const char *role) {
    tolvar::ChatAdminState s;
    s.set_my_role(role);
    return s;
}

// Ids start at u10, so wireMembers(3) holds u10, u11 and u12. A count of 0 gives a successful
// answer with no rows, which the state treats differently from a failed call: the empty answer
// replaces the stored list, the failure keeps it.
tolvar::ChatMembersResponse wireMembers(int count) {
    tolvar::ChatMembersResponse list;
    for (int i = 0; i < count; ++i) {
        auto *m = list.add_members();
        m->set_id(QStringLiteral("u%1").arg(i + 10).toStdString());
        m->set_name("Member");
        m->set_role("member");
    }
    return list;
}

class ChatInfoTest : public OpenChatTest {
protected:
    // Tests reach these rows by index, so the order matters: chats[0] is the group g and chats[1]
    // is the channel ch.
    ChatInfoTest() { state->chats = {row("g", "Group", true), row("ch", "Channel", false, "channel")}; }
    /// The requests of `method`, waiting for `expected` of them (calls the state started without
    /// waiting can still be on their way).
    size_t count(const char *method, size_t expected = 0) { return requests(method, expected).size(); }
};

// Two fetches for one chat overlap and the older one answers last. The newer answer must stay
// stored, and the older one must neither overwrite it nor cause a notification when it finally
// arrives.
TEST_F(ChatInfoTest, OnlyTheNewestAdministrationFetchStoresAndNotifies) {
    // The server's handler, not its record of the request, decides which answer a call gets:
    // the second fetch starts only once the first call has taken the slow answer.
    std::atomic<int> answered = 0;
    // The counter picks the answer: the first call gets "member" after 300 ms, each later one gets
    // "admin" at once. It is atomic so that the handler can raise it on a different thread from
    // the one that polls it.
    backend.on(chatPath("GetChatAdminState"), [&answered](const fakes::FakeCall &) {
        return ++answered == 1 ? fakes::FakeReply::of(wireState("member"), std::chrono::milliseconds(300))
                               : fakes::FakeReply::of(wireState("admin"));
    });
    // A QCoro task starts running when it is created, so this call is already on its way while the
    // test merely holds the task.
    auto first = state->fetchAdminState("g");
    ASSERT_TRUE(settle([&answered] { return answered.load() == 1; }));
    auto second = state->fetchAdminState("g");
    run(std::move(second));
    EXPECT_EQ(state->admin.adminStates.value("g").myRole, "admin");
    // The first call is still waiting for its slow answer here, yet the role no longer counts as
    // being fetched, because only the newest fetch decides that.
    EXPECT_FALSE(state->isFetchingRole("g"));
    // Taken after the second fetch has finished, so a higher number later could only come from the
    // outdated answer.
    const int seen = notifications;
    run(std::move(first));
    EXPECT_EQ(state->admin.adminStates.value("g").myRole, "admin");
    EXPECT_EQ(notifications, seen);
}

// A channel shown in the mini chat reports that it needs its role both while the fetch runs and
// after it has failed. A failed fetch stores no entry at all, so an unknown role is not mistaken
// for a role without rights, and posting stays off until a real answer arrives.
TEST_F(ChatInfoTest, AChannelInTheMiniChatWaitsForItsRole) {
    state->composer.miniChatId = QStringLiteral("ch");
    backend.fail(chatPath("GetChatAdminState"), grpc::StatusCode::PERMISSION_DENIED, "no");
    auto failing = state->fetchAdminState("ch");
    // Asked before the task is awaited, so this covers the time during the fetch; the same
    // question after run covers the failure.
    EXPECT_TRUE(state->miniChannelNeedsRole("ch"));
    run(std::move(failing));
    EXPECT_TRUE(state->miniChannelNeedsRole("ch"));
    EXPECT_FALSE(state->admin.adminStates.contains("ch"));
    state->subWindow = true;
    EXPECT_FALSE(state->canIPost(state->chats[1]));

    // This answer takes the place of the scripted failure, so the same chat can now get its role
    // and both checks turn around.
    backend.reply(chatPath("GetChatAdminState"), wireState("owner"));
    run(state->fetchAdminState("ch"));
    EXPECT_FALSE(state->miniChannelNeedsRole("ch"));
    EXPECT_TRUE(state->canIPost(state->chats[1]));

    // A group in the mini chat never waits.
    state->composer.miniChatId = QStringLiteral("g");
    // The 50 ms delay keeps the fetch open during the next check, so the "no" is given while the
    // role is still unknown and not because it has arrived.
    backend.reply(chatPath("GetChatAdminState"), wireState("member"), std::chrono::milliseconds(50));
    auto group = state->fetchAdminState("g");
    EXPECT_FALSE(state->miniChannelNeedsRole("g"));
    // The task is run to its end so that it does not outlive the state it works on.
    run(std::move(group));
}

// When the chat's own member list comes back empty, a guild channel shows the guild's members
// instead. This holds only for the unfiltered list: an empty "admins" list is a real result and
// has to stay empty.
TEST_F(ChatInfoTest, GuildMembersStandInOnlyForTheFullListOfAGuildChannel) {
    Chat channel = row("gch_1", "general", false, "guild_text");
    channel.guildId = QStringLiteral("g1");
    // The channel is put only into the guild's snapshot and not into state->chats, so its guild
    // has to be found through the snapshot.
    state->guilds().snapshots.insert("g1", GuildSnapshot{.guild = {.id = "g1"}, .channels = {channel}});
    tolvar::GuildMemberList guildMembers;
    tolvar::GuildMember *owner = guildMembers.add_members();
    // Ann has the owner flag and no nick, so her row keeps her name and gets the role "owner".
    owner->set_user_id("u5"), owner->set_name("Ann"), owner->set_avatar("grad"), owner->set_initials("A");
    owner->set_owner(true);
    tolvar::GuildMember *member = guildMembers.add_members();
    // Bob has a nick and no owner flag. The nick replaces the name, and the role falls back to
    // "member".
    member->set_user_id("u6"), member->set_name("Bob"), member->set_nick("Bobby");
    backend.reply("/tolvar.GuildService/GetGuildMembers", guildMembers);
    // An empty success is needed here, since that is the case in which the guild's members step
    // in.
    backend.reply(chatPath("GetChatMembers"), wireMembers(0));

    run(state->fetchMembers("gch_1"));
    const QList<ChatMember> rows = state->admin.members.value("gch_1");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, "Ann");
    EXPECT_EQ(rows[0].role, "owner");
    EXPECT_EQ(rows[0].avatar, "grad");
    EXPECT_EQ(rows[1].name, "Bobby");
    EXPECT_EQ(rows[1].role, "member");

    run(state->fetchMembers("gch_1", "admins"));
    EXPECT_TRUE(state->admin.members.value("gch_1").isEmpty());
    // The one call comes from the first fetch, which shows that the filtered fetch did not even
    // ask the guild service.
    EXPECT_EQ(backend.calls("/tolvar.GuildService/GetGuildMembers").size(), 1u);
}

// The stored count moves only upwards: 3 listed members leave a count of 5 alone, while 7 listed
// members raise it to 7. The list itself is replaced each time, so it can be shorter than the
// count next to it.
TEST_F(ChatInfoTest, TheMemberCountIsRaisedButNeverLowered) {
    state->chats[0].memberCount = 5;
    backend.reply(chatPath("GetChatMembers"), wireMembers(3));
    run(state->fetchMembers("g"));
    EXPECT_EQ(state->admin.members.value("g").size(), 3);
    EXPECT_EQ(state->chats[0].memberCount, 5);
    backend.reply(chatPath("GetChatMembers"), wireMembers(7));
    run(state->fetchMembers("g"));
    EXPECT_EQ(state->chats[0].memberCount, 7);

    // No answer leaves the last list.
    backend.fail(chatPath("GetChatMembers"), grpc::StatusCode::PERMISSION_DENIED, "no");
    // The 7 rows of the last good answer survive the refusal, so a failed reload does not blank an
    // open member list.
    run(state->fetchMembers("g"));
    EXPECT_EQ(state->admin.members.value("g").size(), 7);
}

// setChatTag returns the error text, or nullopt on success. It trims the input, drops the leading
// @ and lowers the case before sending, so "  @MyChat " goes out as "mychat". The chat's own
// username changes only after the server has accepted the new one.
TEST_F(ChatInfoTest, NamesAndPublicNames) {
    state->chats[0].username = QStringLiteral("old");
    backend.fail(chatPath("SetChatUsername"), grpc::StatusCode::ALREADY_EXISTS, "taken");
    EXPECT_EQ(value(state->setChatTag("g", "  @MyChat ")), QStringLiteral("taken"));
    const auto asked = backend.calls(chatPath("SetChatUsername")).back().requestAs<tolvar::SetChatUsernameRequest>();
    EXPECT_EQ(asked.username(), "mychat");
    EXPECT_EQ(state->chats[0].username, "old");

    backend.reply(chatPath("SetChatUsername"), tolvar::Empty());
    EXPECT_EQ(value(state->setChatTag("g", "@MyChat")), std::nullopt);
    EXPECT_EQ(state->chats[0].username, "mychat");

    backend.reply(chatPath("SetChatInfo"), tolvar::Empty());
    // An empty name leaves the present name in place, while the description is still stored.
    EXPECT_TRUE(value(state->saveChatInfo("g", "", "About us")));
    EXPECT_EQ(state->chats[0].name, "Group");
    EXPECT_EQ(state->chats[0].description, "About us");
}

// The server's text reaches the toast, trimmed, only if the call was refused and the text is not
// empty. UNAVAILABLE counts as a transport problem, so its "try later" gives way to the fixed
// text, and so does a refusal with an empty message.
TEST_F(ChatInfoTest, AddingMembersShowsTheServersReasonOnlyWhenItIsOne) {
    struct Case {
        const char *label;
        grpc::StatusCode code;
        const char *message;
        QString toast;
    };
    const Case cases[] = {
        {"refusal with a message", grpc::StatusCode::FAILED_PRECONDITION, "  Privacy settings forbid it ",
         QStringLiteral("Privacy settings forbid it")},
        {"server unavailable", grpc::StatusCode::UNAVAILABLE, "try later",
         QStringLiteral("Не удалось добавить участников")},
        {"refusal without a message", grpc::StatusCode::PERMISSION_DENIED, "",
         QStringLiteral("Не удалось добавить участников")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        StateLog log;
        backend.fail(chatPath("AddMembers"), c.code, c.message);
        EXPECT_FALSE(value(state->addMembersToChat("g", {"u7"})));
        EXPECT_EQ(state->composer.toast, c.toast);
        EXPECT_TRUE(StateLog::has("[AppState] addMembers failed:"));
    }
    EXPECT_FALSE(value(state->addMembersToChat("g", {})));

    backend.reply(chatPath("AddMembers"), tolvar::Empty());
    // The baseline is read before the successful call, because the refresh that follows must add
    // exactly one request to it.
    const size_t states = count("GetChatAdminState");
    EXPECT_TRUE(value(state->addMembersToChat("g", {"u7", "u8"})));
    // The refresh may still be on its way when addMembersToChat returns, so the count is told to
    // wait for one more request.
    EXPECT_EQ(count("GetChatAdminState", states + 1), states + 1);
    EXPECT_EQ(backend.calls(chatPath("AddMembers")).back().requestAs<tolvar::AddMembersRequest>().user_ids_size(), 2);
}

// The table holds the whole path upwards: the member tools go back to "members", and "invites" and
// "recent" go back to "info". On "info" the step is not consumed and the view stays, which leaves
// the caller free to handle it.
TEST_F(ChatInfoTest, BackGoesOneViewUp) {
    struct Case {
        const char *from;
        bool consumed;
        const char *to;
    };
    const Case cases[] = {{"restrict", true, "members"},   {"adminEdit", true, "members"},
                          {"addMembers", true, "members"}, {"invites", true, "info"},
                          {"recent", true, "info"},        {"info", false, "info"}};
    state->overlays.modal = QStringLiteral("chatInfo");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        state->admin.chatInfoView = QString::fromLatin1(c.from);
        EXPECT_EQ(state->chatInfoBack(), c.consumed);
        EXPECT_EQ(state->admin.chatInfoView, QString::fromLatin1(c.to));
    }
    // With another modal open the step must not touch the chat info view, even when that view
    // holds a value it could otherwise go back from.
    state->overlays.modal = QStringLiteral("profile");
    state->admin.chatInfoView = QStringLiteral("restrict");
    EXPECT_FALSE(state->chatInfoBack());
    EXPECT_EQ(state->admin.chatInfoView, "restrict");
}

// The answer for recent actions is stored only if that view is still showing when it arrives. The
// first fetch loses its view during the 100 ms wait and leaves the list empty; the second keeps it
// and stores the one row.
TEST_F(ChatInfoTest, RecentActionsAreDroppedOnceTheViewChanged) {
    tolvar::RecentActionsResponse actions;
    actions.add_actions()->set_action("ban");
    backend.reply(chatPath("GetRecentActions"), actions, std::chrono::milliseconds(100));

    state->openChatInfo("g");
    EXPECT_EQ(state->overlays.modal, QStringLiteral("chatInfo"));
    state->setChatInfoView("recent");
    // The fetch is started but not awaited, so the next line can change the view while the answer
    // is pending.
    auto late = state->fetchRecentActions("g");
    state->setChatInfoView("members");
    run(std::move(late));
    EXPECT_TRUE(state->admin.recentActions.isEmpty());

    state->setChatInfoView("recent");
    run(state->fetchRecentActions("g"));
    ASSERT_EQ(state->admin.recentActions.size(), 1);
    EXPECT_EQ(state->admin.recentActions[0].action, "ban");
}

// Each case runs twice, first accepted and then refused. Acceptance must cause exactly one refresh
// call; refusal must set the toast, write the log line under the case's label and cause no
// refresh. A new administration method can be covered by adding a row.
TEST_F(ChatInfoTest, EveryAdministrationChangeRefreshesOnSuccessAndToastsOnFailure) {
    using Op = std::function<QCoro::Task<>(AppState &)>;
    // The method is the call whose answer is scripted. Two operations can share one, as promote
    // and demote share SetMemberRole, so the label is what tells them apart in a failing run.
    struct Case {
        const char *label;
        const char *method;
        const char *logLabel;
        Op op;
        const char *refresh;  // the call that shows the server's new state
    };
    const Case cases[] = {
        {"settings", "SetChatSettings", "setChatSettings",
         [](AppState &s) -> QCoro::Task<> {
             // An Op returns Task<>, but setChatSettings yields a value, so a small coroutine
             // awaits it and drops the result. The lambda captures nothing, which matters because
             // a coroutine's captures would live in the lambda object and not in its frame.
             co_await s.setChatSettings("g", {.slowmodeSeconds = 30, .signMessages = true});
         },
         "GetChatAdminState"},
        {"photo", "SetChatAvatar", "setChatAvatar",
         [](AppState &s) { return s.setChatAvatarPhoto("g", QByteArray("png"), "png"); }, "GetChats"},
        {"owner", "TransferOwnership", "transferOwnership",
         [](AppState &s) -> QCoro::Task<> { co_await s.transferOwnership("g", "u2"); }, "GetChatMembers"},
        {"promote", "SetMemberRole", "setMemberRole",
         [](AppState &s) { return s.promoteAdmin("g", "u2", 8 | 16, "Mod", true); }, "GetChatMembers"},
        {"demote", "SetMemberRole", "setMemberRole", [](AppState &s) { return s.demoteAdmin("g", "u2"); },
         "GetChatMembers"},
        {"ban", "BanMember", "banMember", [](AppState &s) { return s.banMember("g", "u2"); }, "GetChatMembers"},
        {"unban", "UnbanMember", "unbanMember", [](AppState &s) { return s.unbanMember("g", "u2"); }, "GetChatMembers"},
        {"restrict", "RestrictMember", "restrictMember",
         [](AppState &s) { return s.restrictMember("g", "u2", 1, 1'750'000'000'000); }, "GetChatMembers"},
        {"lift", "RestrictMember", "restrictMember", [](AppState &s) { return s.liftRestriction("g", "u2"); },
         "GetChatMembers"},
        {"default permissions", "SetDefaultPermissions", "setDefaultPermissions",
         [](AppState &s) { return s.setDefaultPerms("g", 1 | 2); }, "GetChatAdminState"},
        {"revoke link", "RevokeInviteLink", "revokeInviteLink",
         [](AppState &s) { return s.revokeInviteLink("g", "t1"); }, "ListInviteLinks"},
    };
    uploads->bytes = QStringLiteral("/media/avatar.png");
    // The photo case reloads the chat list, and the steps after the loop look up ch again, so the
    // served list has to contain both chats.
    serveChats({startup_testing::wireChat("g", 1000), startup_testing::wireChat("ch", 900)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        backend.reply(chatPath(c.method), tolvar::Empty());
        // Earlier cases use the same refresh calls, so only the difference from this number says
        // anything about the present case.
        const size_t before = count(c.refresh);
        run(c.op(*state));
        // No expected number is passed, so the refresh must already have reached the server when
        // the operation's task ends.
        EXPECT_EQ(count(c.refresh), before + 1);

        StateLog log;
        backend.fail(chatPath(c.method), grpc::StatusCode::PERMISSION_DENIED, "not allowed");
        // Without the reset, the toast of the previous case, which has the same text, would
        // satisfy the check below.
        state->composer.toast.reset();
        const size_t settled = count(c.refresh);
        run(c.op(*state));
        EXPECT_EQ(state->composer.toast, QStringLiteral("Не удалось сохранить"));
        EXPECT_TRUE(StateLog::has(QStringLiteral("[AppState] %1 failed:").arg(c.logLabel)));
        EXPECT_EQ(count(c.refresh), settled);
    }

    // The unban reloads the banned list; settings show what was saved.
    backend.reply(chatPath("UnbanMember"), tolvar::Empty());
    // The loop left UnbanMember scripted to fail, so the success had to be scripted again before
    // this call.
    run(state->unbanMember("g", "u2"));
    EXPECT_EQ(backend.calls(chatPath("GetChatMembers")).back().requestAs<tolvar::GetChatMembersRequest>().filter(),
              "banned");
    backend.reply(chatPath("SetChatSettings"), tolvar::Empty());
    // The channel is used here because no step has given it a role: its entry reads "none" and
    // still shows the slow mode of 60 that was just saved.
    EXPECT_TRUE(
        value(state->setChatSettings("ch", {.slowmodeSeconds = 60, .signMessages = true, .callsDisabled = true})));
    EXPECT_EQ(state->admin.adminStates.value("ch").slowmodeSeconds, 60);
    EXPECT_EQ(state->admin.adminStates.value("ch").myRole, "none");
    // The chat is looked up by id because the photo case reloaded the list. The assertion guards
    // the dereferences that follow.
    const auto channel = state->_lookupChat("ch");
    ASSERT_TRUE(channel);
    EXPECT_TRUE(channel->signMessages);
    EXPECT_TRUE(channel->callsDisabled);
}

// Invite links are kept for the chat whose info is open and are held newest first, the reverse of
// the order in which the server sends them here.
TEST_F(ChatInfoTest, InviteRightsLinksAndJoining) {
    tolvar::InviteLinkList links;
    links.add_links()->set_token("old");
    links.add_links()->set_token("new");
    backend.reply(chatPath("ListInviteLinks"), links);
    // This has to be set before the fetch, since links are stored only for the chat named here.
    state->admin.chatInfoChatId = "g";
    run(state->fetchInviteLinks("g"));
    ASSERT_EQ(state->previews.inviteLinks.size(), 2);
    EXPECT_EQ(state->previews.inviteLinks[0].token, "new");
    EXPECT_EQ(state->previews.inviteLinksChatId, "g");
    // The links of a chat whose info is no longer open are dropped.
    tolvar::InviteLinkList other;
    other.add_links()->set_token("elsewhere");
    backend.reply(chatPath("ListInviteLinks"), other);
    // The info of g is still open, so the answer for ch changes neither the stored rows nor the
    // chat id they belong to.
    run(state->fetchInviteLinks("ch"));
    EXPECT_EQ(state->previews.inviteLinksChatId, "g");
    EXPECT_EQ(state->previews.inviteLinks[0].token, "new");

    backend.fail(chatPath("CreateInviteLink"), grpc::StatusCode::PERMISSION_DENIED, "no");
    run(state->createInviteLink("g", 0, 0));
    EXPECT_EQ(state->composer.toast, QStringLiteral("Не удалось создать ссылку"));

    backend.fail(chatPath("JoinByInvite"), grpc::StatusCode::NOT_FOUND, "no");
    EXPECT_FALSE(value(state->joinByInvite("bad")));
    EXPECT_EQ(state->composer.toast, QStringLiteral("Ссылка недействительна"));

    // With these default permissions a plain member may invite, so the right comes from the chat's
    // defaults and not from the role.
    state->admin.adminStates.insert("g", ChatAdminState{.myRole = "member", .defaultPerms = 32});
    // The fetch mark and its token are set by hand to look like a role fetch in progress, so that
    // forgetting the permissions has something to clear besides the stored role.
    state->admin.roleFetching.insert("g");
    state->admin._adminFetchTokens.insert("g", 1);
    EXPECT_TRUE(state->canIInvite(state->chats[0]));
    // Forgetting removes the stored role and the fetch mark together. Without an entry the right
    // to invite falls back to no.
    state->_forgetChatPermissions("g");
    EXPECT_FALSE(state->canIInvite(state->chats[0]));
    EXPECT_FALSE(state->isFetchingRole("g"));
    EXPECT_FALSE(state->miniChannelNeedsRole("g"));
}

}  // namespace

}  // namespace chat_info_test

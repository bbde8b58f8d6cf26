// Opening a chat and the read side of the open chat against the fake server: counters, the
// mention jump, which loads start for which kind of chat, threads, placeholders for direct
// chats no list holds, and the cached comment count.

#include "open_chat_fixture.h"

#include "state/discussion_state.h"
#include "state/guild_state.h"

namespace open_chat_test {

using namespace open_chat_testing;

namespace {

class OpenChatOpsTest : public OpenChatTest {
protected:
    // The signed-in user is u1, which is what makes this a mention of me. Seq 9 places it after
    // the ordinary message with seq 1.
    Message mentionOfMe(const QString &id) {
        Message m = incoming(id, 9, "hi @demo");
        m.mentions = {QStringLiteral("u1")};
        return m;
    }
    // Opening a chat starts its loads without waiting: wait for the calls a case expects.
    size_t calls(const char *method, size_t expected = 0) { return requests(method, expected).size(); }
    std::vector<fakes::FakeCall> markUnreads(size_t expected = 0) { return requests("MarkUnread", expected); }
};

TEST_F(OpenChatOpsTest, OpeningAChatWithUnreadMessagesAndAMentionClearsTheCountersAndJumps) {
    struct Case {
        const char *label;
        bool mentionLoaded;
    };
    for (const Case c : {Case{"mention loaded", true}, Case{"mention not loaded yet", false}}) {
        SCOPED_TRACE(c.label);
        remakeState();
        Chat chat = row("c1", "One");
        chat.unread = 3;
        chat.mentionCount = 1;
        state->chats = {chat};
        state->msgs.insert("c1", c.mentionLoaded ? QList<Message>{incoming("a", 1, "x"), mentionOfMe("mm")}
                                                 : QList<Message>{incoming("a", 1, "x")});
        state->sync.historyLoaded.insert("c1");
        const qint64 chatsBefore = state->chatsVersion;

        state->openChatWith("c1");

        EXPECT_EQ(state->active(), "c1");
        // The count has to be saved before the chat's own counter is cleared; taken afterwards it
        // would be 0 instead of 3.
        EXPECT_EQ(state->search.unreadAtOpen, 3);
        EXPECT_EQ(state->chats[0].unread, 0);
        EXPECT_EQ(state->chats[0].mentionCount, 0);
        EXPECT_GT(state->chatsVersion, chatsBefore);
        // With the mention already in msgs, the jump target is its message id. Without it there is
        // no message to aim at, so the chat id waits in pendingMentionJump and jumpTarget stays
        // unset. Only one of the two is set in each case.
        if (c.mentionLoaded) {
            EXPECT_EQ(state->search.jumpTarget, QStringLiteral("mm"));
            EXPECT_FALSE(state->search.pendingMentionJump);
        } else {
            EXPECT_FALSE(state->search.jumpTarget);
            EXPECT_EQ(state->search.pendingMentionJump, QStringLiteral("c1"));
        }
        // The opening doesn't wait for this request, so the helper is told to expect one call. The
        // ASSERT guards back(), which is undefined on an empty vector.
        const auto sent = markUnreads(1);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().requestAs<tolvar::MarkUnreadRequest>().chat_id(), "c1");
        EXPECT_FALSE(sent.back().requestAs<tolvar::MarkUnreadRequest>().unread());
    }
}

TEST_F(OpenChatOpsTest, APendingOrPreviewedChatIsOpenedWithoutServerCalls) {
    // A group is the demanding input: held in state->chats it would fetch administration state and
    // members, as the next test shows. Here nothing may be fetched, and the unread count of 4 both
    // survives and stays out of unreadAtOpen.
    Chat local = row("local", "Draft group", true);
    local.unread = 4;
    local.mentionCount = 2;
    struct Case {
        const char *label;
        bool pending;
    };
    for (const Case c : {Case{"pending", true}, Case{"preview", false}}) {
        SCOPED_TRACE(c.label);
        remakeState();
        backend.clearCalls();
        if (c.pending) state->openChat.pendingChat = local;
        else state->openChat.previewChat = local;
        // A jump still waiting for another chat is stale once this one opens, so it has to be
        // dropped even on the path without server calls.
        state->search.pendingMentionJump = QStringLiteral("other");
        state->openChatWith("local");
        EXPECT_EQ(state->search.unreadAtOpen, 0);
        EXPECT_FALSE(state->search.pendingMentionJump);
        EXPECT_EQ(state->activeChat().unread, 4);
        EXPECT_TRUE(markUnreads().empty());
        EXPECT_EQ(calls("GetChatAdminState"), 0u);
        EXPECT_EQ(calls("GetChatMembers"), 0u);
    }
}

TEST_F(OpenChatOpsTest, EachKindOfChatStartsItsOwnLoads) {
    struct Case {
        const char *label;
        Chat chat;
        bool guild;
        size_t adminFetches;
        size_t memberFetches;
    };
    Chat guildText = row("gch_1", "general", false, "guild_text");
    guildText.guildId = QStringLiteral("g1");
    Chat guildGroup = guildText;
    guildGroup.id = QStringLiteral("gch_2");
    guildGroup.group = true;
    // Members are fetched for a channel and for a group, whether by flag or by kind.
    // Administration state is narrower: the kind group without the flag doesn't ask for it, nor
    // does a guild channel even with the flag set.
    const Case cases[] = {
        {"direct chat", row("dm_u1_u2", "Bob"), false, 0, 0},
        {"kind group without the flag", row("kg", "Kind group", false, "group"), false, 0, 1},
        {"group", row("g", "Group", true), false, 1, 1},
        {"channel", row("ch", "Channel", false, "channel"), false, 1, 1},
        {"guild channel", guildText, true, 0, 0},
        {"guild channel with the group flag", guildGroup, true, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        remakeState();
        backend.clearCalls();
        // A guild channel is placed in its guild's snapshot and not in state->chats, so the
        // activeChat checks below also cover the lookup through snapshots.
        if (c.guild) state->guilds().snapshots.insert(c.chat.guildId, GuildSnapshot{.channels = {c.chat}});
        else state->chats = {c.chat};
        state->openChatWith(c.chat.id);
        EXPECT_EQ(calls("GetChatAdminState", c.adminFetches), c.adminFetches);
        EXPECT_EQ(calls("GetChatMembers", c.memberFetches), c.memberFetches);
        EXPECT_EQ(state->activeChat().id, c.chat.id);
        EXPECT_TRUE(state->hasActiveChat());
    }

    // A chat whose administration state and members are known asks for neither again.
    remakeState();
    backend.clearCalls();
    state->chats = {row("g", "Group", true)};
    state->admin.adminStates.insert("g", ChatAdminState{});
    // An empty member list still counts as known: the presence of the key stops the fetch, not the
    // number of members.
    state->admin.members.insert("g", {});
    state->openChatWith("g");
    EXPECT_EQ(calls("GetChatAdminState"), 0u);
    EXPECT_EQ(calls("GetChatMembers"), 0u);
}

TEST_F(OpenChatOpsTest, OpeningResetsTheViewsOfOneChat) {
    state->chats = {row("G", "Discussion", true), row("X", "Other")};
    state->admin.threadRootId = QStringLiteral("R");
    // The thread root belongs to the discussion in group G, so opening G keeps it while selection,
    // search, menu and stage are reset. Opening X, outside that group, ends the discussion and
    // clears the root.
    state->discussion().active = DiscussionInfo{.groupId = QStringLiteral("G"), .rootMessageId = QStringLiteral("R")};
    state->composer.selecting = true;
    state->composer.selectedIdx = {1, 2};
    state->search.inChatSearchOpen = true;
    state->composer.ctxMenu = CtxMenu{};
    state->guilds().stageOpen = true;

    const qint64 requests = state->paging.mobileChatOpenRequests;
    state->openChatWith("G");
    EXPECT_EQ(state->admin.threadRootId, "R");
    EXPECT_FALSE(state->composer.selecting);
    EXPECT_TRUE(state->composer.selectedIdx.isEmpty());
    EXPECT_FALSE(state->search.inChatSearchOpen);
    EXPECT_FALSE(state->composer.ctxMenu);
    EXPECT_FALSE(state->guilds().stageOpen);
    EXPECT_EQ(state->paging.mobileChatOpenRequests, requests + 1);

    // With false as the second argument the chat opens without raising the mobile request counter,
    // which therefore stays one above its start.
    state->openChatWith("X", false);
    EXPECT_TRUE(state->admin.threadRootId.isEmpty());
    EXPECT_EQ(state->paging.mobileChatOpenRequests, requests + 1);
    EXPECT_FALSE(state->discussion().active) << "the discussion ends outside its group";
}

TEST_F(OpenChatOpsTest, ADirectChatNoListHoldsGetsAPlaceholderForItsPeer) {
    UserResult bob;
    bob.id = QStringLiteral("u2");
    bob.name = QStringLiteral("Bob");
    bob.verified = true;
    state->paging.users.insert("u2", bob);

    // Signed in as the lower id, then as the higher one.
    state->openChat.activeChatId = QStringLiteral("dm_u1_u2");
    Chat placeholder = state->activeChat();
    EXPECT_EQ(placeholder.peerId, "u2");
    EXPECT_EQ(placeholder.name, "Bob");
    EXPECT_TRUE(placeholder.verified);
    EXPECT_FALSE(placeholder.group);
    // A placeholder can be read through activeChat and chatById but isn't a held chat. Code that
    // needs a real one has to ask hasActiveChat, because the placeholder has its peer filled in.
    EXPECT_FALSE(state->hasActiveChat());
    EXPECT_EQ(state->chatById("dm_u1_u2")->peerId, placeholder.peerId);

    state->openChat.activeChatId = QStringLiteral("dm_u0_u1");
    placeholder = state->activeChat();
    EXPECT_EQ(placeholder.peerId, "u0");
    // u0 isn't in the user cache. The peer still follows from the id, as the part that isn't the
    // signed-in u1, but there is no name to fill in.
    EXPECT_TRUE(placeholder.name.isEmpty());

    // Nobody signed in: the cached user whose direct-chat id it is.
    AppState bare(AppStateEnv{.preferences = prefs.get(), .secureStore = &secure, .supportDir = dir.path()});
    bare.paging.users.insert("u2", bob);
    // With nobody signed in, the id can't be split into self and peer, so the cached users decide.
    // dm_a_b belongs to none of them, which gives an empty chat.
    bare.openChat.activeChatId = bare.dmIdFor("u2");
    EXPECT_EQ(bare.activeChat().peerId, "u2");
    bare.openChat.activeChatId = QStringLiteral("dm_a_b");
    EXPECT_TRUE(bare.activeChat().id.isEmpty());
    bare.dispose();
}

TEST_F(OpenChatOpsTest, WithNoChatOpenThereIsNoActiveChat) {
    state->chats = {row("c1", "One")};
    EXPECT_TRUE(state->activeChat().id.isEmpty());
    EXPECT_TRUE(state->activeMsgs().isEmpty());
    EXPECT_FALSE(state->hasActiveChat());
    EXPECT_FALSE(state->isSavedActive());
}

TEST_F(OpenChatOpsTest, TheThreadCommentCountFollowsTheTimeline) {
    Message root = incoming("R", 1, "post");
    Message reply1 = incoming("r1", 2, "one");
    reply1.threadRootId = QStringLiteral("R");
    Message reply2 = incoming("r2", 3, "two");
    reply2.threadRootId = QStringLiteral("R");
    Message elsewhere = incoming("x", 4, "other");
    // Only r1 and r2 carry the thread root R; the root post itself and x don't count, hence 2 out
    // of four messages.
    state->msgs.insert("G", {root, reply1, elsewhere, reply2});
    openQuietly("G");
    state->admin.threadRootId = QStringLiteral("R");
    EXPECT_TRUE(state->inThread());
    EXPECT_FALSE(state->inThreadView(elsewhere));
    EXPECT_EQ(state->threadCommentCount(), 2);

    Message reply3 = incoming("r3", 5, "three");
    reply3.threadRootId = QStringLiteral("R");
    state->msgs["G"].append(reply3);
    // The append above changes msgs directly. The count is cached, so without this bump it could
    // still answer 2.
    state->_bumpMsgs();
    EXPECT_EQ(state->threadCommentCount(), 3);
}

}  // namespace

}  // namespace open_chat_test

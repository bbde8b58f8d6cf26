// The server searches for users and groups, the recent and suggested chats, and opening what was
// found, against the fake backend.

#include "app_state_startup_fixture.h"

#include "state/recent_search_store.h"

#include "chat.pb.h"
#include "support/ui_test.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace app_state_global_search_test {

namespace {

using namespace startup_testing;
using namespace std::chrono_literals;

using testing_support::waitUntil;

Chat row(const QString &id, const QString &name, bool group = false) {
    Chat c;
    c.id = id;
    c.name = name;
    c.group = group;
    c.av = "#123";
    c.txt = name.left(1);
    c.prev = "last line";
    return c;
}

tolvar::SearchGroupsResponse groupsNamed(const char *name) {
    tolvar::SearchGroupsResponse reply;
    auto *g = reply.add_groups();
    g->set_id(std::string("g_") + name);
    g->set_name(name);
    g->set_username(name);
    return reply;
}

tolvar::SearchUsersResponse usersNamed(const char *name) {
    tolvar::SearchUsersResponse reply;
    auto *u = reply.add_users();
    u->set_id(std::string("id_") + name);
    u->set_name(name);
    return reply;
}

class GlobalSearchTest : public StartupTest {
protected:
    void SetUp() override {
        signIn("u1");
        state->standInCalls.clear();
        toastLog.clear();
        state->chats = {row("c1", "Anna"), row("dm_u1_u2", "Boris"), row("g1", "Club", true)};
        state->_bumpChats();
    }
};

TEST_F(GlobalSearchTest, LateAnswersForAnOlderTextAreDropped) {
    backend.reply(chatPath("SearchGroups"), groupsNamed("old"), 200ms);
    state->openChat.chatSearch = "ol";
    auto late = state->searchGroups("ol");
    state->openChat.chatSearch = "old";  // typed on while the answer was on its way
    run(std::move(late));
    EXPECT_TRUE(state->search.groupResults.isEmpty());

    backend.reply(chatPath("SearchGroups"), groupsNamed("old"));
    run(state->searchGroups("old"));
    ASSERT_EQ(state->search.groupResults.size(), 1);
    EXPECT_EQ(state->search.groupResults[0].name, "old");

    // Two user searches in flight: only the newer one installs its answer, whatever comes first.
    backend.reply(chatPath("SearchUsers"), usersNamed("first"), 300ms);
    auto older = state->searchUsers("fir");
    backend.reply(chatPath("SearchUsers"), usersNamed("second"));
    run(state->searchUsers("seco"));
    run(std::move(older));
    ASSERT_EQ(state->search.userResults.size(), 1);
    EXPECT_EQ(state->search.userResults[0].name, "second");
    EXPECT_FALSE(state->search.userSearchLoading);

    // Clearing the field empties every list at once.
    state->setChatSearch("");
    EXPECT_TRUE(state->search.userResults.isEmpty());
    EXPECT_TRUE(state->search.groupResults.isEmpty());
    run(state->searchUsers("ab"));
    EXPECT_EQ(backend.calls(chatPath("SearchUsers")).size(), 2u) << "two characters ask nothing";
}

TEST_F(GlobalSearchTest, RecentsKeepTwelveRememberRowsAndSurviveARestart) {
    for (int i = 0; i < 13; ++i) {
        state->chats.append(row(QString("r%1").arg(i), QString("Room %1").arg(i)));
        state->pushRecent(QString("r%1").arg(i));
    }
    ASSERT_EQ(state->search.recentChatIds.size(), 12);
    EXPECT_EQ(state->search.recentChatIds.front(), "r12");
    EXPECT_FALSE(state->search.recentChatIds.contains("r0"));
    EXPECT_TRUE(state->search._recentChatRows.contains("r0")) << "trimming keeps the row";

    state->removeRecent("r5");
    EXPECT_FALSE(state->search._recentChatRows.contains("r5"));
    state->pushRecent("dm_u1_u2");

    // A chat that left the list still shows from its remembered row, also after a restart.
    state->chats.removeIf([](const Chat &c) { return c.id == "r12"; });
    makeState();
    signIn("u1");
    EXPECT_EQ(state->search.recentChatIds.size(), 12);
    EXPECT_EQ(state->search.recentChatIds.front(), "dm_u1_u2");
    const QList<Chat> recent = state->recentChats();
    ASSERT_FALSE(recent.isEmpty());
    EXPECT_EQ(recent[0].prev, "") << "a direct chat's row is stored without its preview";
    EXPECT_EQ(recent[1].id, "r12");
    EXPECT_EQ(recent[1].prev, "last line");
}

TEST_F(GlobalSearchTest, SuggestionsSkipRecentsAndSavedMessages) {
    state->openChat.savedChatId = "dm_u1_u1";
    state->chats.append(row("dm_u1_u1", "Saved"));
    for (int i = 0; i < 8; ++i) state->chats.append(row(QString("s%1").arg(i), "More"));
    state->_bumpChats();
    state->pushRecent("c1");
    QStringList ids;
    for (const Chat &c : state->suggestedChats()) ids << c.id;
    EXPECT_EQ(ids.size(), 6);
    EXPECT_FALSE(ids.contains("c1"));
    EXPECT_FALSE(ids.contains("dm_u1_u1"));
}

TEST_F(GlobalSearchTest, OpeningAMemberChatAPublicGroupAndANewDirectChat) {
    state->setChatSearch("an");
    state->openChatFromSearch("c1");
    EXPECT_EQ(state->active(), "c1");
    EXPECT_EQ(state->search.recentChatIds, QStringList({"c1"}));
    EXPECT_EQ(state->openChat.chatSearch, "");

    // A public group the user is not in opens as a preview; one without a tag only toasts.
    state->openGroupResult(
        GroupResult{.id = "pub", .name = "Open", .username = "open", .members = 40, .channel = true});
    EXPECT_EQ(state->active(), "pub");
    ASSERT_TRUE(state->openChat.previewChat);
    EXPECT_EQ(state->openChat.previewChat->kind, "channel");
    EXPECT_EQ(state->openChat.previewChat->memberCount, 40);
    EXPECT_TRUE(state->msgs.contains("pub"));
    EXPECT_TRUE(waitUntil([this] {
        for (const auto &call : backend.calls(chatPath("GetHistory")))
            if (call.requestAs<tolvar::HistoryRequest>().chat_id() == "pub") return true;
        return false;
    })) << "the preview loads its history";
    state->openGroupResult(GroupResult{.id = "hidden", .name = "Closed"});
    EXPECT_EQ(state->active(), "pub");
    EXPECT_EQ(toastLog.count("Нет публичного тега"), 1);
    state->openGroupResult(GroupResult{.id = "g1", .name = "Club"});
    EXPECT_EQ(state->active(), "g1") << "a group the user is in opens as itself";

    // A user without a direct chat: a pending chat, no history, promoted by the first send.
    state->setChatSearch("ver");
    state->openDmWithUser(UserResult{.id = "u0", .name = "Vera", .verified = true});
    EXPECT_EQ(state->active(), "dm_u0_u1");
    ASSERT_TRUE(state->openChat.pendingChat);
    EXPECT_EQ(state->openChat.pendingChat->peerId, "u0");
    EXPECT_TRUE(state->openChat.pendingChat->verified);
    EXPECT_EQ(state->openChat.chatSearch, "");
    EXPECT_EQ(count("_ensureHistory:dm_u0_u1"), 0);
    EXPECT_TRUE(state->paging.users.contains("u0"));
    state->_promoteDraftChat();
    EXPECT_FALSE(state->openChat.pendingChat);
    EXPECT_EQ(state->chats.front().id, "dm_u0_u1");
    EXPECT_EQ(state->search.recentChatIds.front(), "dm_u0_u1");

    // A user who has a direct chat already opens it: by the id rule, or by its peer when the
    // server named the chat otherwise; a group whose peer field names the user is not it.
    Chat named = row("dm_u3", "Mira");
    named.peerId = "u3";
    Chat group = row("g_u4", "Team", true);
    group.peerId = "u4";
    state->chats.append(named);
    state->chats.append(group);
    state->_bumpChats();
    const struct {
        const char *user;
        const char *opens;
        bool pending;
    } cases[] = {{"u2", "dm_u1_u2", false}, {"u3", "dm_u3", false}, {"u4", "dm_u1_u4", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        state->openDmWithUser(UserResult{.id = c.user, .name = "Someone"});
        EXPECT_EQ(state->active(), c.opens);
        EXPECT_EQ(state->openChat.pendingChat.has_value(), c.pending);
    }
    EXPECT_FALSE(state->msgs.contains("dm_u1_u3")) << "no empty chat beside the existing one";
}

}  // namespace

}  // namespace app_state_global_search_test

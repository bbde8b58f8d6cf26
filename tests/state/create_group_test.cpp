// Creating a group or a channel through the window state against the fake backend over TLS: the
// request's fields, the count rule, the new chat first and open, the toasts of a refusal and of a
// transport failure, and an account switch during the wait.

#include "app_state_startup_fixture.h"

#include "l10n/l10n.h"
#include "state/app_state.h"

#include "chat.pb.h"

#include <QCoreApplication>

namespace create_group_test {

using namespace startup_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// A member count of 0 leaves the field unset, which stands for a server that reports no count. The
// name is fixed whatever the request asked for, so tests compare the id or the count of the new
// chat.
tolvar::CreateGroupResponse created(const char *id, const char *kind, int members) {
    tolvar::CreateGroupResponse reply;
    tolvar::Chat *chat = reply.mutable_chat();
    chat->set_id(id);
    chat->set_name("Походы");
    chat->set_kind(kind);
    chat->set_group(true);
    if (members > 0) chat->set_member_count(members);
    return reply;
}

class CreateGroupTest : public StartupTest {
protected:
    // One chat is there from the start, so a test can see that a new chat goes in front of it and
    // that a failure leaves the list at one entry.
    CreateGroupTest() {
        signIn(u"u1"_s);
        Chat old;
        old.id = u"dm_u1_u2"_s;
        old.name = u"Боб"_s;
        state->chats = {old};
    }
    bool create(QString name, QString description, QStringList ids, QString kind) {
        return value(state->createGroupChat(std::move(name), std::move(description), std::move(ids), std::move(kind)));
    }
    // A missing toast reads as an empty string, which lets the tests compare plain strings.
    QString toast() const { return state->composer.toast.value_or(QString()); }
};

TEST_F(CreateGroupTest, SendsTheFourValuesAndPutsTheChatFirstAndOpen) {
    backend.reply(chatPath("CreateGroup"), created("g_new", "group", 0));
    ASSERT_TRUE(create(u"Походы"_s, u"По субботам"_s, {u"u2"_s, u"u3"_s}, u"group"_s));

    const auto calls = backend.calls(chatPath("CreateGroup"));
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls.front().requestAs<tolvar::CreateGroupRequest>();
    EXPECT_EQ(request.name(), "Походы");
    EXPECT_EQ(request.description(), "По субботам");
    ASSERT_EQ(request.member_ids_size(), 2);
    EXPECT_EQ(request.member_ids(0), "u2");
    EXPECT_EQ(request.member_ids(1), "u3");
    EXPECT_EQ(request.kind(), "group");

    ASSERT_EQ(state->chats.size(), 2);
    EXPECT_EQ(state->chats.front().id, u"g_new"_s);
    EXPECT_EQ(state->openChat.activeChatId, u"g_new"_s);
    // Opening the new chat also gives it an entry for its messages, though none has been loaded.
    EXPECT_TRUE(state->msgs.contains(u"g_new"_s));
}

// Without a server count, the count is the picked people other than oneself, plus oneself. Picking
// u2 and u3 gives 3, picking u1 and u2 as u1 gives 2, and picking nobody gives 1. A count from the
// server wins: 40 stays 40 although one person was picked.
TEST_F(CreateGroupTest, MemberCountFollowsThePickedPeopleWhenTheServerGivesNone) {
    const struct {
        const char *label;
        int serverCount;
        QStringList ids;
        qint64 expected;
    } cases[] = {
        {"two picked, none reported", 0, {u"u2"_s, u"u3"_s}, 3},
        {"the own id is not counted", 0, {u"u1"_s, u"u2"_s}, 2},
        {"a channel with nobody", 0, {}, 1},
        {"the server's own count", 40, {u"u2"_s}, 40},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets its own id, g_0 to g_3, so that no case returns a chat the list already
        // holds.
        const std::string id = "g_" + std::to_string(n++);
        backend.reply(chatPath("CreateGroup"), created(id.c_str(), "channel", c.serverCount));
        ASSERT_TRUE(create(u"Канал"_s, {}, c.ids, u"channel"_s)) << c.label;
        EXPECT_EQ(state->chats.front().memberCount, c.expected) << c.label;
    }
    // The last case picked only u2, and that one id is all that is sent: the creator is counted
    // locally but not added to the request.
    EXPECT_EQ(backend.calls(chatPath("CreateGroup")).back().requestAs<tolvar::CreateGroupRequest>().member_ids_size(),
              1);
}

// A refusal shows the server's own text, while UNAVAILABLE shows the fixed one. In both cases the
// list keeps its single old chat and no chat is opened.
TEST_F(CreateGroupTest, FailuresToastAndInsertNothing) {
    backend.fail(chatPath("CreateGroup"), grpc::StatusCode::FAILED_PRECONDITION, "Слишком много групп");
    EXPECT_FALSE(create(u"Походы"_s, {}, {}, u"group"_s));
    EXPECT_EQ(toast(), u"Слишком много групп"_s);

    backend.fail(chatPath("CreateGroup"), grpc::StatusCode::UNAVAILABLE, "");
    EXPECT_FALSE(create(u"Походы"_s, {}, {}, u"group"_s));
    EXPECT_EQ(toast(), l10n::tr("Не удалось создать"));
    EXPECT_EQ(state->chats.size(), 1);
    EXPECT_EQ(state->openChat.activeChatId, QString());
}

TEST_F(CreateGroupTest, AnUnreachableServerReadsAsTheFixedTextNotTheTransportsOwn) {
    // The client's own transport failures (status 14 with gRPC's English text) are no refusal.
    backend.shutdown();
    EXPECT_FALSE(create(u"Походы"_s, {}, {}, u"group"_s));
    EXPECT_EQ(toast(), l10n::tr("Не удалось создать"));
    EXPECT_EQ(state->chats.size(), 1);
}

// The answer belongs to the account that asked. If another account is signed in when it arrives,
// the task must return false and leave that account's list and open chat alone.
TEST_F(CreateGroupTest, ALateAnswerForAnotherAccountInsertsNothing) {
    backend.reply(chatPath("CreateGroup"), created("g_late", "group", 2), std::chrono::milliseconds(300));
    // The request leaves here as u1. Its 300 ms delay leaves room for the sign-out and the sign-in
    // as u7 before the answer is awaited.
    QCoro::Task<bool> task = state->createGroupChat(u"Походы"_s, {}, {u"u2"_s}, u"group"_s);
    run(state->clearSession());
    signIn(u"u7"_s);
    EXPECT_FALSE(QCoro::waitFor(std::move(task)));
    // The check looks for the late id and not at the size of the list, since the new account may
    // have chats of its own.
    for (const Chat &c : state->chats) EXPECT_NE(c.id, u"g_late"_s);
    EXPECT_NE(state->openChat.activeChatId, u"g_late"_s);
}

}  // namespace

}  // namespace create_group_test

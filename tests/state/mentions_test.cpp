// Mention suggestions against the fake server over TLS: the local pool, the candidate rules, the
// exact-handle hiding, inserting a handle, the server's member search 180 ms later and the answers
// that must not land; and the composer's Enter giving one send.

#include "open_chat_fixture.h"

#include "features/chat/composer/composer.h"
#include "util/selectable_editable_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

namespace mentions_test {

using namespace open_chat_testing;

namespace {

ChatMember member(const QString &id, const QString &name, const QString &handle = QString()) {
    ChatMember m;
    m.id = id;
    m.name = name;
    m.username = handle;
    m.role = QStringLiteral("member");
    return m;
}

// The id follows the sequence number, so seq 2 gives "m2". Sender id and name are set apart,
// because the suggestions are built from the authors of messages too.
Message from(const QString &senderId, const QString &sender, qint64 seq) {
    Message m = incoming(QStringLiteral("m%1").arg(seq), seq, QStringLiteral("t"));
    m.senderId = senderId;
    m.sender = sender;
    return m;
}

// Builds the server's member list from the same structures the local pool uses, so a test can give
// both sides equal or differing people.
tolvar::ChatMembersResponse wire(const QList<ChatMember> &members) {
    tolvar::ChatMembersResponse list;
    for (const ChatMember &m : members) {
        auto *w = list.add_members();
        w->set_id(m.id.toStdString());
        w->set_name(m.name.toStdString());
        w->set_username(m.username.toStdString());
        w->set_role("member");
    }
    return list;
}

QStringList memberIds(const QList<ChatMember> &list) {
    QStringList out;
    for (const ChatMember &m : list) out << m.id;
    return out;
}

// Opens a group and can switch to a direct chat, the two cases whose local pools differ. A member
// search reaches the server as GetChatMembers, so counting those calls counts the searches.
class MentionsTest : public OpenChatTest {
protected:
    MentionsTest() {
        state->chats = {row("g", "Group", true, "group"), row("dm_u1_u2", "Bob")};
        openQuietly("g");
    }
    // The handler copies the members and the delay, as it answers long after this call has
    // returned.
    void serveMembers(const QList<ChatMember> &members,
                      std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        backend.on(chatPath("GetChatMembers"),
                   [members, delay](const fakes::FakeCall &) { return fakes::FakeReply::of(wire(members), delay); });
    }
    size_t searches() { return requests("GetChatMembers").size(); }
};

TEST_F(MentionsTest, LocalPoolAndCandidateRules) {
    // The pool joins the known members with the authors in the timeline. u3 occurs in both and is
    // listed once, u4 comes from a message alone, and the message with an empty sender id adds
    // nobody.
    state->admin.members.insert("g", {member("u1", "Me", "demo"), member("u3", "Carol", "carol")});
    state->msgs["g"] = {from("u4", "Dave", 1), from("u3", "Carol again", 2), from("", "Nobody", 3)};
    // The arguments are the query without its at sign and the range of the typed mention: a lone
    // "@" is an empty query over 0 to 1.
    state->updateMentionQuery("", 0, 1);
    EXPECT_EQ(memberIds(state->mentionMatches()), (QStringList{"u1", "u3", "u4"})) << "in a group the user is listed";

    openQuietly("dm_u1_u2");
    state->msgs["dm_u1_u2"] = {from("u1", "Me", 1), from("u2", "Bob", 2)};
    state->updateMentionQuery("", 0, 1);
    EXPECT_EQ(memberIds(state->mentionMatches()), QStringList{"u2"})
        << "in a direct chat the user's own messages do not count";

    openQuietly("g");
    QList<ChatMember> ten;
    for (int i = 0; i < 10; ++i) ten << member(QStringLiteral("x%1").arg(i), QStringLiteral("Xavier %1").arg(i));
    state->admin.members.insert("g", ten);
    // Without the timeline the ten members are the whole pool, so the next check measures the
    // limit of eight and nothing else. The query "xav" also shows that case is ignored.
    state->msgs.remove("g");
    state->updateMentionQuery("xav", 0, 4);
    EXPECT_EQ(state->mentionMatches().size(), 8);
    state->updateMentionQuery("nobody", 0, 7);
    EXPECT_TRUE(state->mentionMatches().isEmpty());
}

TEST_F(MentionsTest, TheOneExactHandleHidesTheList) {
    // The stored "@ann" counts as equal to the typed "ann". Annette's handle also begins with the
    // query, but the exact match still hides the whole list because nothing is left to complete.
    state->admin.members.insert("g", {member("u3", "Ann", "@ann"), member("u4", "Annette", "anne")});
    state->updateMentionQuery("ann", 0, 4);
    EXPECT_TRUE(state->mentionMatches().isEmpty()) << "one candidate's handle is exactly the query";
    // With two people under the same handle the text does not yet say who is meant, so the choice
    // stays open.
    state->admin.members.insert("g", {member("u3", "Ann", "ann"), member("u4", "Ann Two", "ann")});
    state->updateMentionQuery("ann", 0, 4);
    EXPECT_EQ(state->mentionMatches().size(), 2) << "two exact matches are not one";
}

TEST_F(MentionsTest, ApplyMentionReplacesTheTypedMention) {
    // In "hi @an" the range 3 to 6 becomes "@ann ", so the caret lands at 3 + 5 = 8. The first
    // case keeps the space that was already there, which gives two. For "hi @@an" the range begins
    // at the second at sign, and the one before it is replaced as well. A range up to 9 does not
    // fit "@a", so the text stays and the caret goes to its end, 2.
    const struct {
        const char *text;
        qint64 start, end;
        ChatMember who;
        const char *result;
        qint64 caret;
    } cases[] = {
        {"hi @an and more", 3, 6, member("u3", "Ann", "ann"), "hi @ann  and more", 8},
        {"hi @an", 3, 6, member("u3", "Ann", "@ann"), "hi @ann ", 8},  // stored with its at sign
        {"hi @@an", 4, 7, member("u3", "Ann", "ann"), "hi @ann ", 8},  // two typed at signs
        {"@an", 0, 3, member("u3", "Ann Lee", ""), "@Ann ", 5},        // first word of the name
        {"@a", 0, 9, member("u3", "Ann", "ann"), "@a", 2},             // the range no longer fits
    };
    for (const auto &c : cases) {
        // Sets the range that applyMention consumes; the query text itself does not appear in the
        // results.
        state->updateMentionQuery("x", c.start, c.end);
        const auto [text, caret] = state->applyMention(c.who, QString::fromUtf8(c.text));
        EXPECT_EQ(text, QString::fromUtf8(c.result)) << c.text;
        EXPECT_EQ(caret, c.caret) << c.text;
        // The range is dropped even when it no longer fitted, so a stale one cannot be applied to
        // later text.
        EXPECT_FALSE(state->mentionRange()) << "cleared in every case";
    }
}

TEST_F(MentionsTest, ServerMembersMergeAfterTheDelay) {
    state->admin.members.insert("g", {member("u3", "Carol", "carol")});
    serveMembers({member("u3", "Carol", "carol"), member("u9", "Carla", "carla")});
    state->updateMentionQuery("car", 0, 4);
    EXPECT_EQ(memberIds(state->mentionMatches()), QStringList{"u3"}) << "the local pool at once";
    // The search waits for its delay, so the local match is shown before a request exists.
    EXPECT_EQ(searches(), 0u);
    ASSERT_TRUE(settle([this] { return state->mentionMatches().size() == 2; }));
    // u3 is known on both sides and stays a single entry; the new member from the server follows
    // the local one.
    EXPECT_EQ(memberIds(state->mentionMatches()), (QStringList{"u3", "u9"}));
    const auto calls = requests("GetChatMembers");
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<tolvar::GetChatMembersRequest>();
    EXPECT_EQ(request.chat_id(), "g");
    EXPECT_EQ(request.query(), "car");
    EXPECT_EQ(request.filter(), "all");
}

// Lets a search leave, changes the situation while its answer is on the way, and checks that the
// answer then alters neither the list nor the notification count.
TEST_F(MentionsTest, LateAnswersChangeNothing) {
    struct Case {
        const char *name;
        // Runs between the arrival of the request and its answer.
        std::function<void(AppState &)> meanwhile;
        QStringList shown;
    };
    const std::vector<Case> cases = {
        {"cleared after a send", [](AppState &s) { s.clearMentions(); }, {}},
        {"typed on", [](AppState &s) { s.updateMentionQuery("cara", 0, 5); }, {}},
        {"chat switched", [](AppState &s) { s.openChat.activeChatId = "dm_u1_u2"; }, {"u3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one state, so chat, query, members and recorded calls are put back
        // before each.
        openQuietly("g");
        state->clearMentions();
        state->admin.members.insert("g", {member("u3", "Carol", "carol")});
        backend.clearCalls();
        serveMembers({member("u9", "Carla", "carla")}, std::chrono::milliseconds(300));
        state->updateMentionQuery("car", 0, 4);
        // Waits for the request itself: changing the state earlier would test a cancelled delay
        // instead of a late answer.
        ASSERT_TRUE(settle([this] { return backend.calls(chatPath("GetChatMembers")).size() == 1; }));
        c.meanwhile(*state);
        // Typing on has started the delay of a new search. Its answer would be a valid one and
        // would hide whether the old answer was ignored.
        if (QTimer *timer = state->admin._mentionTimer) timer->stop();  // no second search in this case
        const QStringList before = memberIds(state->mentionMatches());
        const int seen = notifications;
        // Longer than the 300 ms the answer takes, so it has arrived before the comparison.
        QTest::qWait(500);
        EXPECT_EQ(memberIds(state->mentionMatches()), before);
        EXPECT_EQ(notifications, seen) << "the late answer does not notify";
    }
}

TEST_F(MentionsTest, OneEnterIsOneSend) {
    state->chats = {row("g", "Group", true, "group")};
    state->active("g");
    tolvar::Message stored = wireMessage("s1", 5, "hello");
    // Marked as the user's own message, since this is the stored form of what the composer sends.
    stored.set_out(true);
    stored.set_sender_id("u1");
    backend.reply(chatPath("SendMessage"), stored);
    QWidget window;
    window.resize(600, 400);
    // The window is the parent and deletes the composer with it. It is declared after the
    // fixture's state, so the composer goes before the state it refers to.
    auto *composer = new Composer(*state, &window);
    composer->setGeometry(0, 300, 600, 100);
    window.show();
    // The window is made active and exposed before the editor takes the focus, as the keys are
    // meant to reach it the way a user's would.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPlainTextEdit *editor = composer->field()->plainEditor();
    editor->setFocus();
    QTest::keyClicks(editor, "hello");
    QTest::keyClick(editor, Qt::Key_Return);
    // The first Return has already emptied the field, so the second finds nothing to send.
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(settle([this] { return !requests("SendMessage").empty(); }));
    // Gives a mistaken second request time to arrive before the requests are counted.
    QTest::qWait(100);
    EXPECT_EQ(requests("SendMessage").size(), 1u);
    EXPECT_EQ(requests("SendMessage")[0].requestAs<tolvar::SendRequest>().text(), "hello");
    EXPECT_EQ(composer->field()->text(), "");
    // The answer confirms the bubble the Enter showed: one message, the stored one.
    ASSERT_TRUE(settle([this] { return state->outboxState.outbox.isEmpty(); }));
    EXPECT_EQ(ids("g"), QStringList({"s1"}));
}

}  // namespace

}  // namespace mentions_test

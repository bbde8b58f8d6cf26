// Polls (votes shown at once and rolled back exactly, new options and closing after the server,
// posting with its refusals), the call invite picker's candidates and invitations, direct-chat
// peers and suggested posts, against the in-memory facade.

#include "fakes/fake_tolvar_families.h"
#include "l10n/l10n.h"
#include "models/call_records.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/call_engine.h"
#include "state/message_live_state.h"
#include "support/scripted_call_signaling.h"
#include "support/toast_log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace polls_test {

using namespace Qt::Literals::StringLiterals;
using fakes::FakeTolvarService;

namespace {

// Runs the event loop for six passes without waiting on a clock. One pass may queue work for the
// next, such as a continuation that resumes another, so a single pass could return too early.
void settle() {
    for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

const QString kGroup = u"g_team"_s;
const QString kOther = u"g_other"_s;

// The id doubles as the text, so a test names an option once. `me` marks the user's own vote.
PollOption opt(const char *id, qint64 votes, bool me = false) {
    return PollOption{.id = QString::fromLatin1(id), .text = QString::fromLatin1(id), .votes = votes, .me = me};
}

// Revoting is on by default, and a case that needs it off changes the field afterwards. `total`
// counts voters and not votes, so it need not equal the sum over the options.
PollData poll(QList<PollOption> options, qint64 total, bool voted) {
    PollData p;
    p.question = u"Q?"_s;
    p.options = std::move(options);
    p.totalVoters = total;
    p.iVoted = voted;
    p.allowRevote = true;
    return p;
}

// Passing nullopt makes a message the server does not know yet, which the tests use for the paths
// that must stay local.
Message pollMessage(std::optional<QString> id, PollData data) {
    Message m;
    m.id = std::move(id);
    m.poll = std::move(data);
    m.timeUnix = 100;
    m.viewKey();  // a local message's key is made on first read and shared by later copies
    return m;
}

// The group flag follows from the kind, so the two cannot disagree. An empty `peer` leaves the
// peer to be worked out from the chat id.
Chat row(const QString &id, const QString &kind = {}, const QString &peer = {}) {
    Chat c;
    c.id = id;
    c.name = id;
    c.kind = kind;
    c.group = kind == u"group"_s;
    c.peerId = peer;
    return c;
}

/// The counts a poll shows: per option "id:votes[*]" and the total.
QString shown(const PollData &p) {
    // Puts a whole poll into one string, so a single comparison covers counts, own marks and
    // total. Options with 1 and 2 votes, the second one the user's, and 3 voters give "o1:1 o2:2*
    // | 3 voted".
    QStringList parts;
    for (const PollOption &o : p.options) parts << o.id + u':' + QString::number(o.votes) + (o.me ? u"*"_s : u""_s);
    return parts.join(u' ') + u" | "_s + QString::number(p.totalVoters) + (p.iVoted ? u" voted"_s : u""_s);
}

// Wires an AppState to the in-memory facade, with a signed-in user, two groups and the first of
// them open. The state sees the facade through a plain pointer, so the fixture must keep the
// facade alive while the state uses it.
class PollsTest : public ::testing::Test {
protected:
    PollsTest() {
        AppStateEnv env;
        // The state receives ownership of the signaling object, and the fixture keeps only a plain
        // pointer for reading what was sent. That pointer is null until this factory has run.
        env.callSignaling = [this](AppState &) {
            auto scripted = std::make_unique<testing_support::ScriptedCallSignaling>();
            calls = scripted.get();
            return scripted;
        };
        state = std::make_unique<AppState>(env);
        facade = std::make_unique<FakeTolvarService>();
        facade->fakeUserId = u"u_demo"_s;
        state->service = facade.get();
        AuthUser me;
        me.id = u"u_demo"_s;
        state->auth().user = me;
        state->chats = {row(kGroup, u"group"_s), row(kOther, u"group"_s)};
        state->openChat.activeChatId = kGroup;
        toasts.watch(*state);
    }
    // The destructor body runs before the members are destroyed, so the facade and the toast log
    // still exist while the state shuts down.
    ~PollsTest() override { state->dispose(); }

    // Replaces the chat's whole list, so the message put last is the only one there and `stored`
    // can read the first.
    void put(const Message &m, const QString &chat = kGroup) { state->msgs[chat] = {m}; }
    // Needs a chat whose first message has a poll, so `put` comes first. It reads the state again
    // on each call and so shows the current poll, not the copy the test passed in.
    const PollData &stored(const QString &chat = kGroup) { return *state->msgs[chat].first().poll; }
    // Waits for the task itself, then settles, so that follow-up work queued by the task is done
    // before the test checks anything.
    void run(QCoro::Task<> task) {
        QCoro::waitFor(std::move(task));
        settle();
    }

    testing_support::ScriptedCallSignaling *calls = nullptr;
    std::unique_ptr<AppState> state;
    std::unique_ptr<FakeTolvarService> facade;
    testing_support::ToastLog toasts;
};

TEST_F(PollsTest, VotesShowAtOnceAndFollowTheServer) {
    struct Case {
        const char *name;
        PollData before;
        QStringList ids;
        bool hasId;
        QString local;  // shown right after the tap
        bool calls;     // the server is asked
        bool refused;   // it answers nothing
        QString after;  // shown once it answered
    };
    // The quiz already has the user's vote and does not allow another. This one poll serves two
    // cases: withdrawing passes, while choosing o2 is ignored.
    PollData quiz = poll({opt("o1", 1, true), opt("o2", 0)}, 1, true);
    quiz.quiz = true;
    quiz.allowRevote = false;
    PollData inconsistent = poll({opt("o1", 0, true)}, 0, true);  // a count the server let fall already
    PollData expired = poll({opt("o1", 0), opt("o2", 0)}, 0, false);
    expired.closesAt = 1'000;  // long past
    // Switching moves one vote and keeps the total: o1 falls from 2 to 1, o2 rises from 1 to 2,
    // and 3 voters stay 3. An empty id list withdraws, which takes one from both the option and
    // the total, but not below zero. In the refusal case the tap shows 1 and 6, and the rollback
    // has to bring back 2 and 5 along with the own mark.
    const QList<Case> cases{
        {"switch A to B keeps the voters",
         poll({opt("o1", 2, true), opt("o2", 1)}, 3, true),
         {u"o2"_s},
         true,
         u"o1:1 o2:2* | 3 voted"_s,
         true,
         false,
         u"o1:1 o2:2* | 3 voted"_s},
        {"withdraw lowers the voters",
         poll({opt("o1", 1, true), opt("o2", 1)}, 2, true),
         {},
         true,
         u"o1:0 o2:1 | 1"_s,
         true,
         false,
         u"o1:0 o2:1 | 1"_s},
        {"withdraw never goes below zero", inconsistent, {}, true, u"o1:0 | 0"_s, true, false, u"o1:0 | 0"_s},
        {"a quiz may withdraw", quiz, {}, true, u"o1:0 o2:0 | 0"_s, true, false, u"o1:0 o2:0 | 0"_s},
        {"a second quiz vote makes no call",
         quiz,
         {u"o2"_s},
         true,
         u"o1:1* o2:0 | 1 voted"_s,
         false,
         false,
         u"o1:1* o2:0 | 1 voted"_s},
        {"an expired poll ignores votes",
         expired,
         {u"o1"_s},
         true,
         u"o1:0 o2:0 | 0"_s,
         false,
         false,
         u"o1:0 o2:0 | 0"_s},
        {"a refusal restores exactly",
         poll({opt("o1", 2, true), opt("o2", 5)}, 6, true),
         {u"o2"_s},
         true,
         u"o1:1 o2:6* | 6 voted"_s,
         true,
         true,
         u"o1:2* o2:5 | 6 voted"_s},
        {"without id the vote is local",
         poll({opt("o1", 0), opt("o2", 0)}, 0, false),
         {u"o1"_s},
         false,
         u"o1:1* o2:0 | 1 voted"_s,
         false,
         false,
         u"o1:1* o2:0 | 1 voted"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new facade for each case starts the call counts at zero and drops leftover replies.
        // The assignment destroys the old one, so the state's pointer must be set again before
        // anything uses the service.
        facade = std::make_unique<FakeTolvarService>();
        facade->fakeUserId = u"u_demo"_s;
        state->service = facade.get();
        toasts.clear();
        const Message m = pollMessage(c.hasId ? std::optional(u"m1"_s) : std::nullopt, c.before);
        put(m);
        // Holding the answer keeps the vote in flight, so the poll can be read between the tap and
        // the server's reply.
        facade->hold(u"votePoll"_s);
        // A QCoro task starts running when it is called, so the local change is already in the
        // state on the next line, before anything is awaited.
        QCoro::Task<> voting = state->votePoll(m, c.ids);
        EXPECT_EQ(shown(stored()), c.local);
        // The server agrees with what the tap showed, or answers nothing.
        if (!c.refused && c.calls) facade->reply(u"votePoll"_s, std::optional<PollData>(stored()));
        else if (c.calls) facade->reply(u"votePoll"_s, std::optional<PollData>());
        facade->release(u"votePoll"_s);
        run(std::move(voting));
        // Votes that are ignored, and votes on a message without id, must never reach the server.
        EXPECT_EQ(facade->callCount(u"votePoll"_s), c.calls ? 1 : 0);
        if (c.calls) {
            const QVariantList args = facade->calls(u"votePoll"_s).first();
            EXPECT_EQ(args.value(0).toString(), kGroup);
            EXPECT_EQ(args.value(2).toStringList(), c.ids);
        }
        EXPECT_EQ(shown(stored()), c.after);
        // The toast appears exactly when the server refused. A vote ignored on the device stays
        // silent.
        EXPECT_EQ(toasts.contains(l10n::tr("Не удалось проголосовать")), c.refused);
    }
}

TEST_F(PollsTest, AVoteSignalsItsRowAndARefusalAfterAChatSwitchLandsInThePollsChat) {
    const Message m = pollMessage(u"m1"_s, poll({opt("o1", 0), opt("o2", 0)}, 0, false));
    put(m);
    // Both chats hold a message with the same id but different counts. A rollback that looked up
    // the id in the open chat would change this one.
    put(pollMessage(u"m1"_s, poll({opt("o1", 7), opt("o2", 7)}, 9, false)), kOther);
    QList<QPair<QString, quint32>> signals;
    QObject::connect(&state->messageLive(), &KeyedNotifier::changed, state.get(),
                     [&signals](const ChangeKey &key, quint32 flags) {
                         signals.append({key.chatId, flags});
                     });
    facade->hold(u"votePoll"_s);
    facade->reply(u"votePoll"_s, std::optional<PollData>());
    QCoro::Task<> voting = state->votePoll(m, {u"o1"_s});
    // The chat switches while the vote is still in flight, so the refusal arrives with the other
    // chat open.
    state->openChat.activeChatId = kOther;
    facade->release(u"votePoll"_s);
    run(std::move(voting));
    EXPECT_EQ(shown(stored()), u"o1:0 o2:0 | 0"_s);
    EXPECT_EQ(shown(stored(kOther)), u"o1:7 o2:7 | 9"_s);
    // One signal for the vote shown at once and one for its rollback, both keyed to the poll's own
    // chat although the other one is open by then.
    ASSERT_EQ(signals.size(), 2);
    EXPECT_EQ(signals[0], qMakePair(kGroup, quint32(MessageLiveState::Poll)));
    EXPECT_EQ(signals[1], qMakePair(kGroup, quint32(MessageLiveState::Poll)));
}

TEST_F(PollsTest, NewOptionsAndClosingWaitForTheServer) {
    const Message m = pollMessage(u"m1"_s, poll({opt("o1", 1), opt("o2", 0)}, 1, false));
    // The server's answers are copies of the original poll with one change each, and `m` itself
    // keeps two options and stays open.
    PollData grown = *m.poll;
    grown.options.append(opt("o3", 0));
    PollData closed = *m.poll;
    closed.closed = true;

    // An added option shows only with the server's answer; a refusal changes nothing.
    put(m);
    facade->hold(u"addPollOption"_s);
    facade->reply(u"addPollOption"_s, std::optional<PollData>(grown));
    QCoro::Task<> adding = state->addPollOption(m, u"o3"_s);
    // Still two options while the answer is held: unlike a vote, a new option is not shown in
    // advance.
    EXPECT_EQ(stored().options.size(), 2);
    facade->release(u"addPollOption"_s);
    run(std::move(adding));
    EXPECT_EQ(stored().options.size(), 3);
    EXPECT_EQ(facade->calls(u"addPollOption"_s).first().value(2).toString(), u"o3"_s);
    // No new reply is set for o4, so this attempt counts as refused and the three options stay.
    run(state->addPollOption(m, u"o4"_s));
    EXPECT_EQ(stored().options.size(), 3);
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось добавить вариант")));

    // Closing: refused, then accepted; a message without id closes locally.
    put(m);
    // No reply is set for closing yet, so the first attempt is the refused one. The same call
    // passes once the reply below is in place.
    run(state->closePollMsg(m));
    EXPECT_FALSE(stored().closed);
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось завершить опрос")));
    facade->reply(u"closePoll"_s, std::optional<PollData>(closed));
    run(state->closePollMsg(m));
    EXPECT_TRUE(stored().closed);
    // `m` still carries the open poll, so the closed flag seen below can only come from the local
    // close.
    const Message local = pollMessage(std::nullopt, *m.poll);
    put(local);
    // The two attempts above already count, so the check compares with this number and not with
    // zero.
    const int before = facade->callCount(u"closePoll"_s);
    run(state->closePollMsg(local));
    EXPECT_TRUE(stored().closed);
    EXPECT_EQ(facade->callCount(u"closePoll"_s), before);
    // No local option for a message without id.
    run(state->addPollOption(local, u"x"_s));
    // The two calls are those for o3 and o4, so the option for the message without id added none.
    EXPECT_EQ(facade->callCount(u"addPollOption"_s), 2);
}

TEST_F(PollsTest, SendingAPoll) {
    PollData data = poll({opt("o1", 0), opt("o2", 0)}, 0, false);
    data.quiz = true;
    data.correctId = u"o2"_s;
    data.closesAt = 5'000'000;

    // No right to post: the toast, and the dialog stays with everything in it.
    state->chats.append(row(u"c_news"_s, u"channel"_s));
    // A plain member of a channel may not post there, so the poll is stopped on the device before
    // any call.
    state->admin.adminStates.insert(u"c_news"_s, ChatAdminState{.kind = u"channel"_s, .myRole = u"member"_s});
    state->openChat.activeChatId = u"c_news"_s;
    state->openNewPoll();
    run(state->sendPoll(data));
    EXPECT_TRUE(state->mediaSend.newPollOpen);
    EXPECT_TRUE(toasts.contains(l10n::tr("Только администраторы могут публиковать")));
    EXPECT_EQ(facade->callCount(u"sendText"_s), 0);

    // Refused by the server: closed first, then reopened with what was sent.
    state->openChat.activeChatId = kGroup;
    state->msgs[kGroup].clear();
    // With the answer held, the dialog can be seen closed while the poll is on its way, before the
    // refusal opens it again.
    facade->hold(u"sendText"_s);
    QCoro::Task<> sending = state->sendPoll(data);
    EXPECT_FALSE(state->mediaSend.newPollOpen);
    facade->release(u"sendText"_s);
    run(std::move(sending));
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось отправить")));
    EXPECT_TRUE(state->mediaSend.newPollOpen);
    // The refill has to be there before the next line dereferences it. It holds the whole poll, so
    // the user can try again without typing it anew.
    ASSERT_TRUE(state->newPollRefill);
    EXPECT_EQ(*state->newPollRefill, data);
    // The refused poll must leave no message behind in the chat.
    EXPECT_TRUE(state->msgs[kGroup].isEmpty());
    const QVariantList args = facade->calls(u"sendText"_s).first();
    // The poll travels in the options, and the text argument beside it is empty.
    EXPECT_EQ(args.value(1).toString(), QString());
    const auto options = args.value(2).value<SendTextOptions>();
    ASSERT_TRUE(options.poll);
    EXPECT_EQ(*options.poll, data);

    // Accepted: the dialog closes and the stored message shows once.
    state->closeNewPoll();
    // Closing the dialog by hand drops the refill, so the next opening does not bring back the
    // refused poll.
    EXPECT_FALSE(state->newPollRefill);
    state->openNewPoll();
    Message server = pollMessage(u"m9"_s, data);
    server.senderId = u"u_demo"_s;
    facade->reply(u"sendText"_s, std::optional<Message>(server));
    run(state->sendPoll(data));
    EXPECT_FALSE(state->mediaSend.newPollOpen);
    // Exactly one message, the one with the server's id: a local copy must not remain beside it.
    ASSERT_EQ(state->msgs[kGroup].size(), 1);
    EXPECT_EQ(state->msgs[kGroup].first().id, u"m9"_s);

    // A refusal that lands after the chat changed leaves the dialog closed.
    facade->hold(u"sendText"_s);
    // The earlier task was moved into `run`, so the variable is free for a new one. No reply is
    // set, so this send is refused too.
    sending = state->sendPoll(data);
    state->openChat.activeChatId = kOther;
    facade->release(u"sendText"_s);
    run(std::move(sending));
    // Reopening now would offer the poll in a chat it was not written for.
    EXPECT_FALSE(state->mediaSend.newPollOpen);
}

TEST_F(PollsTest, OpeningTheDialogClosesTheAttachMenu) {
    // Set by hand first, so that the check below can notice the menu being closed.
    state->composer.attachMenuOpen = true;
    state->openNewPoll();
    EXPECT_TRUE(state->mediaSend.newPollOpen);
    EXPECT_FALSE(state->composer.attachMenuOpen);
    state->closeNewPoll();
    EXPECT_FALSE(state->mediaSend.newPollOpen);
}

// The peer is what remains of a direct chat's id without the prefix and the user's own id, on
// whichever side that stands. User ids contain underscores themselves: "dm_u_a_b_u_demo" has to
// give "u_a_b", so cutting at each underscore would not do. A chat with oneself and an id of
// another form have no peer.
TEST_F(PollsTest, DirectChatPeers) {
    AuthUser me;
    me.id = u"u_demo"_s;
    state->auth().user = me;
    EXPECT_EQ(state->dmPeerOf(u"dm_u_demo_u_mira"_s), std::optional(u"u_mira"_s));
    EXPECT_EQ(state->dmPeerOf(u"dm_u_a_b_u_demo"_s), std::optional(u"u_a_b"_s));
    EXPECT_EQ(state->dmPeerOf(u"dm_u_demo_u_demo"_s), std::nullopt);
    EXPECT_EQ(state->dmPeerOf(u"g_x"_s), std::nullopt);
}

TEST_F(PollsTest, CallInviteOffersDirectChatsOutsideTheCall) {
    state->chats = {
        row(u"dm_u_demo_u_mira"_s, {}, u"u_mira"_s),  // the call's own chat
        row(u"dm_u_demo_u_oleg"_s, {}, u"u_oleg"_s),  // already in the call
        row(u"dm_u_demo_u_lev"_s, {}, u"u_lev"_s),
        row(u"dm_u_demo_u_vera"_s),  // no peer id: read from the chat id
        row(u"g_team"_s, u"group"_s),
        row(u"dm_u_demo_u_bot"_s, {}, u"u_bot"_s),
        row(u"dm_u_demo_u_demo"_s),  // saved messages
        row(u"dm_u_ana_u_demo"_s),   // in the call, no peer id
    };
    // Index 5 is the u_bot row, so changing the order of the list above means changing this
    // number.
    state->chats[5].bot = true;
    // Without a call nobody is offered, even though the list already holds suitable chats.
    EXPECT_TRUE(state->callInviteCandidates().isEmpty());
    state->openCallInvite();
    EXPECT_FALSE(state->mediaSend.callInviteOpen);  // only during a call

    state->calls().call = std::make_shared<CallState>(CallState{
        .chatId = u"dm_u_demo_u_mira"_s, .participants = {{.id = u"me"_s}, {.id = u"u_oleg"_s}, {.id = u"u_ana"_s}}});
    // The call id set here is the one the invitation has to name below.
    state->calls().info = tolvar::CallInfo();
    state->calls().info->set_call_id("k1");
    QStringList offered;
    for (const Person &p : state->callInviteCandidates()) offered << p.id;
    // Of the eight chats only two remain, in list order. The call's own chat, the two people
    // already in it, the group, the bot and the saved messages drop out. What is offered is the
    // chat's id, not the user's.
    EXPECT_EQ(offered, QStringList({u"dm_u_demo_u_lev"_s, u"dm_u_demo_u_vera"_s}));

    state->openCallInvite();
    EXPECT_TRUE(state->mediaSend.callInviteOpen);
    state->addCallParticipants({u"dm_u_demo_u_lev"_s, u"dm_u_demo_u_vera"_s});
    settle();
    EXPECT_FALSE(state->mediaSend.callInviteOpen);
    // Chat ids go in and user ids come out: both people travel in one request, and u_vera is found
    // although her row has no peer id.
    EXPECT_EQ(calls->sent, QStringList({u"InviteToCall k1 u_lev,u_vera"_s}));
    EXPECT_TRUE(state->call()->group);
    state->addCallParticipants({});
    settle();
    // An empty choice sends nothing, so the count stays at the one invitation from before.
    EXPECT_EQ(calls->sent.size(), 1);
}

TEST_F(PollsTest, SuggestedPosts) {
    Chat channel = row(u"c_own"_s, u"channel"_s);
    channel.signMessages = false;
    state->chats.append(channel);

    // A blank proposal sends nothing and says nothing.
    bool accepted = true;
    QCoro::connect(state->submitSuggestion(u"c_own"_s, u"   "_s), state.get(), [&accepted](bool ok) { accepted = ok; });
    settle();
    EXPECT_FALSE(accepted);
    EXPECT_EQ(facade->callCount(u"suggestPost"_s), 0);
    EXPECT_TRUE(toasts.texts().isEmpty());

    QCoro::connect(state->submitSuggestion(u"c_own"_s, u"  Пост  "_s), state.get(),
                   [&accepted](bool ok) { accepted = ok; });
    settle();
    EXPECT_TRUE(accepted);
    // The spaces around the text are cut off before it is sent.
    EXPECT_EQ(facade->calls(u"suggestPost"_s).first().value(1).toString(), u"Пост"_s);
    EXPECT_TRUE(toasts.contains(l10n::tr("Пост отправлен на модерацию")));
    // The facade throws here instead of answering. The caller must still get a plain false and the
    // user a toast.
    facade->fail(u"suggestPost"_s, std::make_exception_ptr(std::runtime_error("refused")));
    QCoro::connect(state->submitSuggestion(u"c_own"_s, u"x"_s), state.get(), [&accepted](bool ok) { accepted = ok; });
    settle();
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось отправить")));

    // Approval follows the channel's signatures; a failed one says so, a failed rejection not.
    run(state->approveSuggestion(u"c_own"_s, u"s1"_s));
    // The last argument asks for an unsigned approval, and it is true because the channel was set
    // up with `signMessages` off.
    EXPECT_TRUE(facade->calls(u"approveSuggestion"_s).first().value(2).toBool());
    facade->fail(u"approveSuggestion"_s, std::make_exception_ptr(std::runtime_error("gone")));
    run(state->approveSuggestion(u"c_own"_s, u"s2"_s));
    EXPECT_TRUE(toasts.contains(l10n::tr("Не удалось отправить сообщение")));
    // The earlier failures left toasts behind, and the check for silence after the rejection needs
    // an empty log.
    toasts.clear();
    facade->fail(u"rejectSuggestion"_s, std::make_exception_ptr(std::runtime_error("gone")));
    run(state->rejectSuggestion(u"c_own"_s, u"s3"_s));
    EXPECT_TRUE(toasts.texts().isEmpty());
    facade->fail(u"listSuggestions"_s, std::make_exception_ptr(std::runtime_error("gone")));
    // Filled with one post beforehand, so the empty list at the end shows that the failed fetch
    // still delivered a result.
    QList<SuggestionPost> listed{SuggestionPost{.id = u"x"_s}};
    QCoro::connect(state->fetchSuggestions(u"c_own"_s), state.get(),
                   [&listed](QList<SuggestionPost> posts) { listed = posts; });
    settle();
    EXPECT_TRUE(listed.isEmpty());
}

}  // namespace

}  // namespace polls_test

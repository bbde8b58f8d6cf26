// Polls and suggested posts through the real facade to the fake backend over TLS: what the
// server is asked for a vote (option ids in the order given), a new option, closing, a posted
// poll (an empty text beside it) and an approval in a channel without signatures.

#include "message_flow_fixture.h"

#include "chat.pb.h"

namespace polls_flow_test {

using namespace Qt::Literals::StringLiterals;
using startup_testing::run;

namespace {

// Builds the answer the fake backend gives to the vote, the new option and the closing alike. Its
// poll has one option, unlike the three in the test's message, so the test checks the requests and
// not the poll shown afterwards.
tolvar::PollUpdate wireUpdate(const char *question) {
    tolvar::PollUpdate update;
    update.mutable_poll()->set_question(question);
    tolvar::PollOption *o = update.mutable_poll()->add_options();
    o->set_id("o1");
    o->set_text("a");
    return update;
}

}  // namespace

class PollsFlowTest : public flow_testing::MessageFlowTest {};

TEST_F(PollsFlowTest, PollCallsReachTheServer) {
    signIn();
    Chat group = flow_testing::row(u"g1"_s, u"Group"_s, true, u"group"_s);
    state->chats = {group};
    state->openChat.activeChatId = u"g1"_s;
    Message m = flow_testing::incoming(u"m1"_s, 1, QString());
    // The message carries a poll and no text at all.
    m.text.reset();
    PollData poll;
    poll.question = u"Q"_s;
    // The vote below passes two ids at once, so the poll has to take more than one choice.
    poll.multiple = true;
    poll.allowAdd = true;
    for (const char *id : {"o1", "o2", "o3"}) poll.options << PollOption{.id = QString::fromLatin1(id)};
    m.poll = poll;
    state->msgs[u"g1"_s] = {m};
    // The replies are set before the calls run, so each of the three calls finds its answer
    // waiting.
    backend.reply(chatPath("VotePoll"), wireUpdate("Q"));
    backend.reply(chatPath("AddPollOption"), wireUpdate("Q"));
    backend.reply(chatPath("ClosePoll"), wireUpdate("Q"));

    // The ids go in the reverse of the poll's own order. Sorting them, or rebuilding the list from
    // the poll's options, would send o1 first and break the checks below.
    run(state->votePoll(m, {u"o3"_s, u"o1"_s}));
    run(state->addPollOption(m, u"Ещё"_s));
    run(state->closePollMsg(m));
    const auto votes = requests("VotePoll", 1);
    // A fatal check, because the next line indexes the first call and an empty list must end the
    // test here.
    ASSERT_EQ(votes.size(), 1u);
    const auto vote = votes[0].requestAs<tolvar::VotePollRequest>();
    EXPECT_EQ(vote.chat_id(), "g1");
    EXPECT_EQ(vote.message_id(), "m1");
    ASSERT_EQ(vote.option_ids_size(), 2);
    EXPECT_EQ(vote.option_ids(0), "o3");
    EXPECT_EQ(vote.option_ids(1), "o1");
    const auto added = requests("AddPollOption", 1);
    ASSERT_EQ(added.size(), 1u);
    // Text travels as UTF-8, so a Cyrillic option also shows that the conversion from QString
    // keeps every letter.
    EXPECT_EQ(added[0].requestAs<tolvar::AddPollOptionRequest>().text(), "Ещё");
    const auto closed = requests("ClosePoll", 1);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].requestAs<tolvar::ClosePollRequest>().message_id(), "m1");

    // Posting: the poll goes with an empty text.
    PollData fresh;
    fresh.question = u"Новый?"_s;
    fresh.options = {PollOption{.id = u"o1"_s, .text = u"да"_s}, PollOption{.id = u"o2"_s, .text = u"нет"_s}};
    // The server's version of the posted poll: it has its own id and is marked as outgoing.
    tolvar::Message stored;
    stored.set_id("m2");
    stored.set_out(true);
    *stored.mutable_poll() = wireUpdate("Новый?").poll();
    backend.reply(chatPath("SendMessage"), stored);
    run(state->sendPoll(fresh));
    const auto sent = requests("SendMessage", 1);
    ASSERT_EQ(sent.size(), 1u);
    const auto request = sent[0].requestAs<tolvar::SendRequest>();
    EXPECT_EQ(request.text(), "");
    ASSERT_TRUE(request.has_poll());
    EXPECT_EQ(request.poll().question(), "Новый?");
    EXPECT_EQ(request.poll().options_size(), 2);
}

TEST_F(PollsFlowTest, AnApprovalInAChannelWithoutSignaturesGoesUnsigned) {
    signIn();
    Chat channel = flow_testing::row(u"c1"_s, u"Channel"_s, false, u"channel"_s);
    // This flag alone selects the call: with signatures off, the approval must go to the separate
    // unsigned method.
    channel.signMessages = false;
    state->chats = {channel};
    backend.reply(chatPath("ApproveUnsignedSuggestion"), tolvar::Empty());
    run(state->approveSuggestion(u"c1"_s, u"s1"_s));
    const auto calls = requests("ApproveUnsignedSuggestion", 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].requestAs<tolvar::SuggestionActionRequest>().suggestion_id(), "s1");
    // The signed method must stay untouched, since calling both would approve the same suggestion
    // twice.
    EXPECT_TRUE(requests("ApproveSuggestion").empty());
}

}  // namespace polls_flow_test

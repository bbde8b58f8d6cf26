// The topic, discussion, statistics and suggestion calls against the fake backend over TLS on
// loopback: every wrapper answered and failed, the topic list of an account that changed during
// the call, and a post without a discussion.

#include "facade_call_table.h"
#include "services/tolvar_service_impl.h"

#include "chat.pb.h"

namespace facade_topics_test {

namespace {

using namespace facade_table;
using namespace std::chrono_literals;
using testing_support::Outcome;
using testing_support::run;

// Builds the full gRPC path under which the fake backend files a reply, so chat("ListTopics")
// gives "/tolvar.ChatService/ListTopics". The leading slash and the package name are part of the
// key.
std::string chat(const char *method) { return std::string("/tolvar.ChatService/") + method; }

using FacadeTopicsTest = FacadeCallTest;

// Each row pairs one facade call with the reply it gets, the value it must return and the request
// it must have sent. Rows marked Propagate and Silent differ in how a failed call reaches the
// caller, so a new wrapper has to pick the style its callers rely on.
TEST_F(FacadeTopicsTest, EveryCallSendsItsRequestAndKeepsItsFailureStyle) {
    const tolvar::Empty empty;
    // The general fields carry numbers of their own, unread 3 against peer read seq 8 and the
    // topic's own unread 2, so a mapping that mixes up two of them fails the comparison.
    const auto topics = pb<tolvar::TopicList>(R"(
        topics { id: "t1" title: "News" icon: "📰" last_message { id: "m5" text: "latest" seq: 5 } unread: 2 }
        topics { id: "t2" title: "Off" closed: true }
        general_last_message { id: "m9" text: "hello" seq: 9 }
        can_create: true can_manage: false general_unread: 3 general_peer_read_seq: 8
        general_title: "Общая" general_icon: "#" general_closed: true)");
    // Topics and the last message go through the service's own converters, so this row checks that
    // listTopics places the converted parts in the page, not how a single topic is converted. The
    // remaining fields are written out by hand and are checked here in full.
    const TopicsPage expectedPage{
        .topics = {TolvarServiceImpl::_topicFromProto(topics.topics(0)),
                   TolvarServiceImpl::_topicFromProto(topics.topics(1))},
        .generalLastMessage = TolvarServiceImpl::_messageFromProto(topics.general_last_message()),
        .canCreate = true,
        .canManage = false,
        .generalUnread = 3,
        .generalPeerReadSeq = 8,
        .generalTitle = "Общая",
        .generalIcon = "#",
        .generalClosed = true};
    // Both createTopic and updateTopic get this reply. It has no closed flag although updateTopic
    // sends closed: true, so the expected topic comes from the answer and not from the arguments.
    const auto topic = pb<tolvar::Topic>(R"(id: "t3" title: "Ideas" icon: "💡")");
    // Two avatars are sent so that their order is compared as well as their presence.
    const auto discussion = pb<tolvar::DiscussionInfo>(R"(
        group_id: "g1" root_message_id: "r1" comment_count: 4 can_comment: true
        recent_avatars: "A" recent_avatars: "B" root_message { id: "r1" text: "post" })");
    const DiscussionInfo expectedDiscussion{
        .groupId = "g1",
        .rootMessageId = "r1",
        .commentCount = 4,
        .canComment = true,
        .recentAvatars = {"A", "B"},
        .rootMessage = TolvarServiceImpl::_messageFromProto(discussion.root_message())};
    // The second day carries a date alone; its missing counters arrive as protobuf defaults and
    // must become the defaults of the expected struct. The post's seq of 40 is not named in the
    // expected post, while the equal next_before_seq must come out as nextBeforeSeq.
    const auto stats = pb<tolvar::ChannelStatsPage>(R"(
        days { date: "2026-12-01" joined: 5 left: 1 } days { date: "2026-12-02" }
        posts { message_id: "p1" seq: 40 posted_at: 1764547200 title: "Launch" views: 120 reactions: 7 }
        next_before_seq: 40 tracking_since: "2026-11-01")");
    const ChannelStatistics expectedStats{
        .trackingSince = "2026-11-01",
        .days = {{.date = "2026-12-01", .joined = 5, .left = 1}, {.date = "2026-12-02"}},
        .posts = {{.id = "p1", .postedAt = 1764547200, .reactions = 7, .title = "Launch", .views = 120}},
        .nextBeforeSeq = 40};
    // author_id and created_at are filled in the reply but not named in the expected posts. The
    // second suggestion has only an id and must still be listed, with its other fields left at
    // their defaults.
    const auto suggestions = pb<tolvar::SuggestionList>(R"(
        suggestions { id: "s1" author_id: "u4" author_name: "Dan" text: "Try this" created_at: 17 }
        suggestions { id: "s2" })");

    // Arguments are chosen so that a mix-up shows. setTopicsEnabled passes true and then false for
    // two neighbouring flags; channelStatistics takes beforeSeq before days, so 0 and 30 must land
    // in before_seq and days. markTopicRead sends 5,000,000,000, which is above the 32-bit limit
    // of 4,294,967,295 and would arrive as 705,032,704 if it were narrowed on the way.
    const std::vector<CallCase> cases = {
        withoutResult(
            "setTopicsEnabled", chat("SetTopicsEnabled"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.setTopicsEnabled("c1", true, false); },
            sends<tolvar::SetTopicsEnabledRequest>(R"(chat_id: "c1" enabled: true admins_only: false)")),
        withResult(
            "listTopics", chat("ListTopics"), topics, Style::Silent,
            [](TolvarServiceImpl &s) { return s.listTopics("c1"); }, expectedPage, std::nullopt,
            sends<tolvar::ListTopicsRequest>(R"(chat_id: "c1")")),
        withResult(
            "createTopic", chat("CreateTopic"), topic, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.createTopic("c1", "Ideas", "💡"); },
            TolvarServiceImpl::_topicFromProto(topic), {},
            sends<tolvar::CreateTopicRequest>(R"(chat_id: "c1" title: "Ideas" icon: "💡")")),
        withResult(
            "updateTopic", chat("UpdateTopic"), topic, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.updateTopic("c1", "t3", "Ideas", "💡", true); },
            TolvarServiceImpl::_topicFromProto(topic), {},
            sends<tolvar::UpdateTopicRequest>(R"(chat_id: "c1" topic_id: "t3" title: "Ideas" icon: "💡" closed: true)")),
        withoutResult(
            "deleteTopic", chat("DeleteTopic"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.deleteTopic("c1", "t3"); },
            sends<tolvar::DeleteTopicRequest>(R"(chat_id: "c1" topic_id: "t3")")),
        withoutResult(
            "markTopicRead", chat("MarkTopicRead"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.markTopicRead("c1", "t3", 5'000'000'000LL); },
            sends<tolvar::MarkTopicReadRequest>(R"(chat_id: "c1" topic_id: "t3" seq: 5000000000)")),
        withoutResult(
            "setDiscussionGroup", chat("SetDiscussionGroup"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.setDiscussionGroup("c1", "g1"); },
            sends<tolvar::SetDiscussionGroupRequest>(R"(chat_id: "c1" group_id: "g1")")),
        withResult(
            "getDiscussion", chat("GetDiscussion"), discussion, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getDiscussion("c1", "p1"); }, expectedDiscussion, std::nullopt,
            sends<tolvar::GetDiscussionRequest>(R"(chat_id: "c1" post_id: "p1")")),
        // beforeSeq 0 asks for the newest page.
        withResult(
            "channelStatistics", chat("GetChannelStats"), stats, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.channelStatistics("c1", 0, 30); }, expectedStats, {},
            sends<tolvar::ChannelStatsRequest>(R"(chat_id: "c1" days: 30 before_seq: 0)")),
        withResult(
            "listSuggestions", chat("ListSuggestions"), suggestions, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.listSuggestions("c1"); },
            QList<SuggestionPost>{{.id = "s1", .authorName = "Dan", .text = "Try this"}, {.id = "s2"}}, {},
            sends<tolvar::ListSuggestionsRequest>(R"(chat_id: "c1")")),
        withoutResult(
            "suggestPost", chat("SuggestPost"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.suggestPost("c1", "Try this"); },
            sends<tolvar::SuggestPostRequest>(R"(chat_id: "c1" text: "Try this")")),
        // The method, not the request's flag, carries the signature choice.
        withoutResult(
            "approveSuggestion (signed)", chat("ApproveSuggestion"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.approveSuggestion("c1", "s1", false); },
            sends<tolvar::SuggestionActionRequest>(R"(chat_id: "c1" suggestion_id: "s1")")),
        withoutResult(
            "approveSuggestion (unsigned)", chat("ApproveUnsignedSuggestion"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.approveSuggestion("c1", "s1", true); },
            sends<tolvar::SuggestionActionRequest>(R"(chat_id: "c1" suggestion_id: "s1")")),
        withoutResult(
            "rejectSuggestion", chat("RejectSuggestion"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.rejectSuggestion("c1", "s1"); },
            sends<tolvar::SuggestionActionRequest>(R"(chat_id: "c1" suggestion_id: "s1")")),
    };
    // The rows do nothing until this call, which plays them against the fixture's backend and
    // service.
    runTable(backend, service, cases);
}

// The page belongs to the account that asked for it. If the account changes while the request is
// under way, the answer is dropped without an error, so the new account never sees the old one's
// topics.
TEST_F(FacadeTopicsTest, ATopicListAnsweredAfterAnAccountSwitchGivesNothing) {
    QCoro::waitFor(service.setMyUserId("u1"));
    // The 300 ms delay keeps the answer back long enough for the account switch below to finish
    // first.
    backend.reply(chat("ListTopics"), pb<tolvar::TopicList>(R"(topics { id: "t1" } can_create: true)"), 300ms);
    // The task is kept and not awaited: a QCoro task starts running when it is called, so the
    // request leaves under u1.
    QCoro::Task<std::optional<TopicsPage>> late = service.listTopics("c1");
    QCoro::waitFor(service.setMyUserId("u2"));
    const Outcome<std::optional<TopicsPage>> outcome = run(std::move(late));
    ASSERT_FALSE(outcome.error);
    // There are two optionals here. The outer one says that the call finished with a result, the
    // inner one is the page itself and must be empty.
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_FALSE(outcome.value->has_value());

    // The same call within one account gives the page.
    const std::optional<TopicsPage> page = run(service.listTopics("c1")).value.value();
    // The account is still u2 and the reply registered above serves this call too, so the empty
    // result before came from the switch and not from the answer.
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->topics.size(), 1);
    // The reply has no general_last_message, which must give an absent value and not an empty
    // message.
    EXPECT_FALSE(page->generalLastMessage.has_value());
}

// An unset group_id reads as an empty string in protobuf. That alone makes the result empty, even
// though the reply has a root message id and two comments.
TEST_F(FacadeTopicsTest, APostWithoutADiscussionGroupHasNoDiscussion) {
    backend.reply(chat("GetDiscussion"), pb<tolvar::DiscussionInfo>(R"(root_message_id: "r1" comment_count: 2)"));
    const Outcome<std::optional<DiscussionInfo>> outcome = run(service.getDiscussion("c1", "p1"));
    ASSERT_FALSE(outcome.error);
    // The call itself succeeds; "no discussion" is an ordinary answer and must not look like a
    // failure.
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_FALSE(outcome.value->has_value());
}

}  // namespace

}  // namespace facade_topics_test

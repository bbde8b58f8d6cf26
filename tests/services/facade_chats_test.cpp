// The facade's chat and message calls against the fake backend over TLS: every wrapper once
// succeeding (its request and result) and once failing (its failure style), then the rules of
// their own: account switches, encrypted texts, timed texts, search and lookup conversions.

#include "facade_family_fixture.h"

#include "l10n/l10n.h"
#include "services/facade_records.h"
#include "support/task_outcome.h"

#include "chat.pb.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace facade_chats_test {

namespace {

using namespace std::chrono_literals;
using facade_testing::FacadeFamilyTest;
using facade_testing::LogCapture;
using testing_support::run;
using testing_support::threw;

// What a wrapper does when its call fails, as the table test checks it. LogRethrow, LogContinue
// and LogNothing each expect exactly one "<name> failed: " line; the first also expects the
// RpcError, the second normal completion, the third the empty value. Quiet expects the empty value
// without an exception, and Propagate expects the RpcError to reach the caller.
enum class Style { LogRethrow, LogContinue, LogNothing, Quiet, Propagate };

// The result of a failed run, reduced to flags so that wrappers with different result types fit
// one table column. An exception of another type sets threw but leaves isRpcError false, so a
// translated error does not pass for the call's own.
struct Observed {
    bool threw = false;
    bool isRpcError = false;  // the failure reached the caller as the call's own error
    // For a wrapper without a result this means only that it completed; for one with a result,
    // that the value equals the "nothing" given to observe.
    bool gaveNothing = false;
};

// Overload for wrappers that complete without a value. Having no value to compare, it takes the
// absence of an error as gaveNothing, which lets setActivity share the Quiet style with wrappers
// that return something.
Observed observe(QCoro::Task<> task) {
    const auto outcome = run(FacadeFamilyTest::settled(std::move(task)));
    return {.threw = bool(outcome.error), .isRpcError = threw<RpcError>(outcome), .gaveNothing = !outcome.error};
}

// Overload for wrappers with a result; the caller says what "nothing" is, such as false, an empty
// list or an empty optional. T is deduced from both arguments, so they must agree exactly: passing
// std::nullopt for a Task<std::optional<PollData>> would not compile, which is why the cases spell
// out std::optional<PollData>().
template <typename T>
Observed observe(QCoro::Task<T> task, T nothing) {
    const auto outcome = run(std::move(task));
    // The value is tested before it is dereferenced, because a task that threw leaves none;
    // gaveNothing is then false.
    return {.threw = bool(outcome.error),
            .isRpcError = threw<RpcError>(outcome),
            .gaveNothing = outcome.value && *outcome.value == nothing};
}

// Runs a task that should succeed and hands out its value. A failure is recorded without ending
// the test, and T() is returned in its place, so the checks that follow compare against a default
// instead of dereferencing an empty optional. T must therefore be default constructible.
template <typename T>
T valueOf(QCoro::Task<T> task) {
    auto outcome = run(std::move(task));
    EXPECT_FALSE(outcome.error);
    return outcome.value ? std::move(*outcome.value) : T();
}

// The counterpart of valueOf for tasks without a value. The expectation is not fatal, so the
// request checks after it still run.
void completes(QCoro::Task<> task) { EXPECT_FALSE(QCoro::waitFor(testing_support::failsVoid(std::move(task)))); }

// One fully filled user shared by three cases, since each conversion keeps a different part of it:
// messagePeople is expected to give five fields, searchUsers to drop the ban and presence, and
// getUser to keep them. The values are all non-default, so a field that is wrongly dropped or
// wrongly kept shows up.
tolvar::UserResult wireUser(const char *id) {
    tolvar::UserResult user;
    user.set_id(id);
    user.set_name("Ann");
    user.set_avatar("A");
    user.set_initials("AN");
    user.set_username("ann");
    user.set_bio("bio");
    user.set_avatar_url("/a.png");
    user.set_banner_url("/b.png");
    user.set_collectible(true);
    user.set_banner("blue");
    user.set_profile_accent("red");
    user.set_verified(true);
    user.add_usernames("ann2");
    user.set_emoji_status("*");
    user.set_profile_music("/m.mp3");
    user.add_name_badges("staff");
    user.set_banned(true);
    user.set_online(true);
    user.set_last_seen("today");
    user.set_last_seen_at(1234);
    return user;
}

// Builds an answer that does contain a poll. The question is chosen by the caller, so each poll
// case can recognise its own answer; an update without a poll is read as no result, which a later
// test checks.
tolvar::PollUpdate wirePollUpdate(const char *question) {
    tolvar::PollUpdate update;
    update.mutable_poll()->set_question(question);
    update.mutable_poll()->add_options()->set_id("o1");
    return update;
}

using ChatCallsTest = FacadeFamilyTest;

// Walks a table of wrappers, each run twice: first against a prepared reply, to check request and
// result, then against an INTERNAL error, to check the failure style. A new wrapper needs one
// entry with its reply, both lambdas and the style; the loop at the end does the rest.
TEST_F(ChatCallsTest, EachWrapperSucceedsAndFailsInItsOwnStyle) {
    using Service = TolvarServiceImpl;
    // The replies have different protobuf types, so they are held through the common Message base
    // and passed to the backend by reference to it. The lambdas capture nothing and get the
    // service and the fixture as arguments.
    struct Case {
        const char *name;  // also the operation name of the failure line
        // The RPC name that chatPath turns into the backend path. It need not match the wrapper's
        // name: submitTimedText goes to SendExpiring and messagePeople to GetMessagePeople.
        const char *method;
        std::shared_ptr<google::protobuf::Message> reply;
        // Must return void, because some of these lambdas use ASSERT_EQ. A fatal check leaves only
        // the lambda, so the loop still goes on to the failure run of the same case.
        std::function<void(Service &, ChatCallsTest &)> succeeds;  // runs the call, checks request and result
        std::function<Observed(Service &)> fails;
        Style style;
    };
    // Shared by every case whose answer carries nothing to check; the loop only reads it.
    auto empty = std::make_shared<tolvar::Empty>();
    auto message = std::make_shared<tolvar::Message>();
    message->set_id("m1");
    auto scheduled = std::make_shared<tolvar::ScheduledList>();
    {
        tolvar::ScheduledItem *item = scheduled->add_items();
        item->set_id("s1");
        // Whole seconds since the epoch, not milliseconds; the scheduledTexts case turns the same
        // number back into a QDateTime to compare.
        item->set_publish_unix(1'700'000'000);
        // The state is reduced to a flag in the result: "failed" must give failed == true, while a
        // later test shows that "pending" gives false.
        item->set_state("failed");
        item->set_text("later");
    }
    auto people = std::make_shared<tolvar::MessagePeoplePage>();
    *people->add_users() = wireUser("u1");
    people->set_next_user_id("u2");
    auto thread = std::make_shared<tolvar::MessageList>();
    // Two messages, so that the case can check that the server's order is kept: index 1 must be
    // "c2".
    thread->add_messages()->set_id("c1");
    thread->add_messages()->set_id("c2");
    thread->set_has_more(true);
    auto users = std::make_shared<tolvar::SearchUsersResponse>();
    *users->add_users() = wireUser("u1");
    auto groups = std::make_shared<tolvar::SearchGroupsResponse>();
    {
        tolvar::GroupResult *group = groups->add_groups();
        group->set_id("g1");
        group->set_name("Cats");
        group->set_username("cats");
        group->set_av("C");
        group->set_txt("about");
        group->set_avatar_url("/c.png");
        group->set_members(12);
        group->set_channel(true);
    }
    auto hits = std::make_shared<tolvar::SearchMessagesResponse>();
    {
        tolvar::MessageHit *hit = hits->add_hits();
        // The chat id belongs to the hit and not to the message inside it, so the conversion has
        // to carry both over.
        hit->set_chat_id("g1");
        hit->mutable_message()->set_id("m9");
        hit->mutable_message()->set_text("found");
    }
    auto created = std::make_shared<tolvar::CreateChatResponse>();
    created->mutable_chat()->set_id("dm_a_b");
    auto translated = std::make_shared<tolvar::TranslateResponse>();
    translated->set_translated_text("hello");
    translated->set_detected_source_lang("ru");
    auto preview = std::make_shared<tolvar::LinkPreview>();
    preview->set_url("https://x.test");
    preview->set_title("X");
    auto gifs = std::make_shared<tolvar::FavoriteGifList>();
    gifs->add_gifs()->set_id("gif1");
    gifs->add_gifs()->set_id("gif2");
    auto favorited = std::make_shared<tolvar::ToggleFavoriteGifResponse>();
    favorited->set_favorited(true);

    // The entries do not depend on each other: each names a different RPC, and the loop sets that
    // RPC's answer before running it. In the failure lambdas the arguments matter little, since
    // only the outcome is looked at.
    const Case cases[] = {
        {"markRead", "MarkRead", empty,
         [](Service &s, ChatCallsTest &t) {
             // 5'000'000'000 is above the unsigned 32-bit maximum of 4'294'967'295, so a sequence
             // number narrowed to 32 bits anywhere on the way would come back as a different
             // value.
             completes(s.markRead("g1", 3, 5'000'000'000));
             const auto r = t.lastRequest<tolvar::MarkReadRequest>("MarkRead");
             EXPECT_EQ(r.chat_id(), "g1");
             EXPECT_EQ(r.count(), 3);
             EXPECT_EQ(r.up_to_seq(), 5'000'000'000);
         },
         [](Service &s) { return observe(s.markRead("g1", 3, 5)); }, Style::LogContinue},
        {"markUnread", "MarkUnread", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.markUnread("g1", true));
             EXPECT_TRUE(t.lastRequest<tolvar::MarkUnreadRequest>("MarkUnread").unread());
         },
         [](Service &s) { return observe(s.markUnread("g1", true)); }, Style::LogContinue},
        {"sendTyping", "SendTyping", empty,
         [](Service &s, ChatCallsTest &t) {
             // Called without an action on purpose, to show what the default sends.
             completes(s.sendTyping("g1"));
             const auto r = t.lastRequest<tolvar::TypingRequest>("SendTyping");
             EXPECT_EQ(r.client_id(), s.connectionId().toStdString());
             // The field must be present although it is empty. action() alone cannot show this,
             // because protobuf returns "" for an unset string as well.
             EXPECT_TRUE(r.has_action());
             EXPECT_EQ(r.action(), "");
         },
         [](Service &s) { return observe(s.sendTyping("g1", "voice")); }, Style::LogContinue},
        {"setChatPrefs", "SetChatPrefs", empty,
         [](Service &s, ChatCallsTest &t) {
             // The false argument is the mute setting, between two true ones, so a request that
             // mixed it up with a neighbour would fail.
             completes(s.setChatPrefs("g1", true, false, true));
             const auto r = t.lastRequest<tolvar::SetChatPrefsRequest>("SetChatPrefs");
             EXPECT_TRUE(r.archived());
             EXPECT_FALSE(r.mute());
             // mute() returns false for an unset field too. Only has_mute() shows that "not muted"
             // was really sent, and not just left out.
             EXPECT_TRUE(r.has_mute());
             EXPECT_TRUE(r.pin());
         },
         [](Service &s) { return observe(s.setChatPrefs("g1", true, true, true)); }, Style::LogContinue},
        {"editMessage", "EditMessage", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.editMessage("g1", "m1", "new"));
             const auto r = t.lastRequest<tolvar::EditMessageRequest>("EditMessage");
             EXPECT_EQ(r.message_id(), "m1");
             EXPECT_EQ(r.text(), "new");
             // The request carries the facade's own connection id. Several other changes made
             // through the facade are checked for the same id, while timed texts are checked for
             // not having one.
             EXPECT_EQ(r.client_id(), s.connectionId().toStdString());
         },
         [](Service &s) { return observe(s.editMessage("g1", "m1", "new")); }, Style::LogRethrow},
        {"deleteMessage", "DeleteMessage", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.deleteMessage("g1", "m1"));
             EXPECT_EQ(t.lastRequest<tolvar::DeleteMessageRequest>("DeleteMessage").client_id(),
                       s.connectionId().toStdString());
         },
         [](Service &s) { return observe(s.deleteMessage("g1", "m1")); }, Style::LogRethrow},
        {"reactMessage", "ReactMessage", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.reactMessage("g1", "m1", "👍"));
             EXPECT_EQ(t.lastRequest<tolvar::ReactMessageRequest>("ReactMessage").emoji(), "👍");
         },
         [](Service &s) { return observe(s.reactMessage("g1", "m1", "👍")); }, Style::LogRethrow},
        {"pinMessage", "PinMessage", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.pinMessage("g1", "m1"));
             const auto r = t.lastRequest<tolvar::PinMessageRequest>("PinMessage");
             EXPECT_EQ(r.message_id(), "m1");
             EXPECT_EQ(r.client_id(), s.connectionId().toStdString());
         },
         [](Service &s) { return observe(s.pinMessage("g1", "m1")); }, Style::LogRethrow},
        {"unpinMessage", "UnpinMessage", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.unpinMessage("g1"));
             EXPECT_EQ(t.lastRequest<tolvar::UnpinMessageRequest>("UnpinMessage").chat_id(), "g1");
         },
         [](Service &s) { return observe(s.unpinMessage("g1")); }, Style::LogRethrow},
        {"clearHistory", "ClearHistory", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.clearHistory("g1"));
             EXPECT_EQ(t.lastRequest<tolvar::ClearHistoryRequest>("ClearHistory").client_id(),
                       s.connectionId().toStdString());
         },
         [](Service &s) { return observe(s.clearHistory("g1")); }, Style::LogRethrow},
        {"forwardMessages", "ForwardMessages", empty,
         [](Service &s, ChatCallsTest &t) {
             // The second flag is false, which keeps this call on ForwardMessages; with it set,
             // forwarding uses ForwardUnsignedChannelPost, as a later test shows. The first and
             // third flags are the two hide settings checked below.
             EXPECT_TRUE(valueOf(s.forwardMessages("g1", {"m1", "m2"}, {"g2"}, true, false, true)));
             const auto r = t.lastRequest<tolvar::ForwardRequest>("ForwardMessages");
             EXPECT_EQ(r.message_ids_size(), 2);
             EXPECT_EQ(r.to_chat_ids(0), "g2");
             EXPECT_TRUE(r.hide_captions());
             EXPECT_TRUE(r.hide_sender());
             // The signature setting stays out of the request; the choice of RPC expresses it.
             EXPECT_FALSE(r.has_hide_channel_signature());
         },
         [](Service &s) { return observe(s.forwardMessages("g1", {"m1"}, {"g2"}), false); }, Style::Quiet},
        {"closePoll", "ClosePoll", std::make_shared<tolvar::PollUpdate>(wirePollUpdate("Closed?")),
         [](Service &s, ChatCallsTest &) {
             // value_or turns a missing poll into an empty question, so the case fails on the
             // comparison instead of throwing from an empty optional.
             EXPECT_EQ(valueOf(s.closePoll("g1", "m1")).value_or(PollData()).question, QString("Closed?"));
         },
         [](Service &s) { return observe(s.closePoll("g1", "m1"), std::optional<PollData>()); }, Style::LogNothing},
        {"votePoll", "VotePoll", std::make_shared<tolvar::PollUpdate>(wirePollUpdate("Voted?")),
         [](Service &s, ChatCallsTest &t) {
             EXPECT_EQ(valueOf(s.votePoll("g1", "m1", {"o1", "o2"})).value_or(PollData()).question, QString("Voted?"));
             const auto r = t.lastRequest<tolvar::VotePollRequest>("VotePoll");
             EXPECT_EQ(r.option_ids_size(), 2);
             EXPECT_EQ(r.client_id(), s.connectionId().toStdString());
         },
         [](Service &s) { return observe(s.votePoll("g1", "m1", {"o1"}), std::optional<PollData>()); },
         Style::LogNothing},
        {"addPollOption", "AddPollOption", std::make_shared<tolvar::PollUpdate>(wirePollUpdate("Added?")),
         [](Service &s, ChatCallsTest &t) {
             EXPECT_TRUE(valueOf(s.addPollOption("g1", "m1", "maybe")).has_value());
             EXPECT_EQ(t.lastRequest<tolvar::AddPollOptionRequest>("AddPollOption").text(), "maybe");
         },
         [](Service &s) { return observe(s.addPollOption("g1", "m1", "maybe"), std::optional<PollData>()); },
         Style::LogNothing},
        {"submitTimedText", "SendExpiring", message,
         [](Service &s, ChatCallsTest &t) {
             // With a lifetime and no publish time the text goes out through SendExpiring. The
             // same wrapper uses ScheduleText when publishAt is set, which has a test of its own.
             completes(s.submitTimedText("g1", "boom", {.clientMsgId = "k1", .ttlSeconds = 30}));
             const auto r = t.lastRequest<tolvar::SendRequest>("SendExpiring");
             EXPECT_EQ(r.ttl_seconds(), 30);
             EXPECT_EQ(r.client_msg_id(), "k1");
             EXPECT_FALSE(r.has_client_id());
             // No quote was given in the options, so the request must leave the reply unset rather
             // than send an empty one.
             EXPECT_FALSE(r.has_reply());
         },
         [](Service &s) { return observe(s.submitTimedText("g1", "boom", {.ttlSeconds = 30})); }, Style::Propagate},
        {"cancelScheduledText", "CancelScheduled", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.cancelScheduledText("s1"));
             EXPECT_EQ(t.lastRequest<tolvar::CancelScheduledRequest>("CancelScheduled").id(), "s1");
         },
         [](Service &s) { return observe(s.cancelScheduledText("s1")); }, Style::Propagate},
        {"scheduledTexts", "ListScheduled", scheduled,
         [](Service &s, ChatCallsTest &) {
             const QList<ScheduledText> texts = valueOf(s.scheduledTexts("g1"));
             // Fatal, because the lines below index the list; an empty list would otherwise be
             // read out of bounds.
             ASSERT_EQ(texts.size(), 1);
             EXPECT_EQ(texts[0].id, QString("s1"));
             EXPECT_TRUE(texts[0].failed);
             EXPECT_EQ(texts[0].text, QString("later"));
             EXPECT_EQ(texts[0].at, QDateTime::fromSecsSinceEpoch(1'700'000'000));
             // QDateTime's comparison looks at the instant only, so the equality above would also
             // hold for a UTC value. This separate check makes sure the time is ready to show in
             // the user's zone.
             EXPECT_EQ(texts[0].at.timeSpec(), Qt::LocalTime);
         },
         [](Service &s) { return observe(s.scheduledTexts("g1"), QList<ScheduledText>()); }, Style::Propagate},
        {"recordPostViews", "RecordPostViews", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.recordPostViews("ch1", {"p1", "p2"}));
             EXPECT_EQ(t.lastRequest<tolvar::ViewedChannelPosts>("RecordPostViews").message_ids_size(), 2);
         },
         [](Service &s) { return observe(s.recordPostViews("ch1", {"p1"})); }, Style::Propagate},
        {"messagePeople", "GetMessagePeople", people,
         [](Service &s, ChatCallsTest &t) {
             const ReactionVotersPage page = valueOf(s.messagePeople("g1", "m1", "u0", "👍"));
             EXPECT_EQ(page.nextUserId, QString("u2"));
             ASSERT_EQ(page.users.size(), 1);
             // The wire user also has a bio, pictures and presence, but only these five fields are
             // expected here; the others should stay at their defaults.
             EXPECT_EQ(page.users[0],
                       (UserResult{.id = "u1", .name = "Ann", .avatar = "A", .initials = "AN", .username = "ann"}));
             const auto r = t.lastRequest<tolvar::MessagePeopleRequest>("GetMessagePeople");
             // The caller gives no page size, so 40 is the facade's own choice. The cursor "u0"
             // goes out as after_user_id, and the next one comes back as nextUserId.
             EXPECT_EQ(r.limit(), 40);
             EXPECT_EQ(r.after_user_id(), "u0");
             EXPECT_EQ(r.emoji(), "👍");
         },
         [](Service &s) { return observe(s.messagePeople("g1", "m1", "", ""), ReactionVotersPage()); },
         Style::Propagate},
        {"getThread", "GetThread", thread,
         [](Service &s, ChatCallsTest &t) {
             // Called without a position or a page size, which gives the defaults checked below:
             // before_seq 0 and limit 50. The failure run passes 9 and 20 in those places.
             const HistoryPage page = valueOf(s.getThread("ch1", "p1"));
             ASSERT_EQ(page.messages.size(), 2);
             EXPECT_EQ(page.messages[1].id, QString("c2"));
             EXPECT_TRUE(page.hasMore);
             const auto r = t.lastRequest<tolvar::GetThreadRequest>("GetThread");
             EXPECT_EQ(r.root_message_id(), "p1");
             EXPECT_EQ(r.before_seq(), 0);
             EXPECT_EQ(r.limit(), 50);
         },
         [](Service &s) { return observe(s.getThread("ch1", "p1", 9, 20), HistoryPage()); }, Style::Quiet},
        {"searchUsers", "SearchUsers", users,
         [](Service &s, ChatCallsTest &) {
             const QList<UserResult> found = valueOf(s.searchUsers("ann"));
             ASSERT_EQ(found.size(), 1);
             EXPECT_EQ(found[0].profileMusic, QString("/m.mp3"));
             EXPECT_EQ(found[0].nameBadges, QStringList{"staff"});
             EXPECT_FALSE(found[0].banned);  // a search hit carries no presence
             EXPECT_FALSE(found[0].online);
             EXPECT_EQ(found[0].lastSeen, QString());
             EXPECT_EQ(found[0].lastSeenAt, 0);
         },
         [](Service &s) { return observe(s.searchUsers("ann"), QList<UserResult>()); }, Style::Propagate},
        {"searchGroups", "SearchGroups", groups,
         [](Service &s, ChatCallsTest &) {
             const QList<GroupResult> found = valueOf(s.searchGroups("cats"));
             ASSERT_EQ(found.size(), 1);
             EXPECT_EQ(found[0], (GroupResult{.id = "g1",
                                              .name = "Cats",
                                              .username = "cats",
                                              .av = "C",
                                              .txt = "about",
                                              .avatarUrl = "/c.png",
                                              .members = 12,
                                              .channel = true}));
         },
         [](Service &s) { return observe(s.searchGroups("cats"), QList<GroupResult>()); }, Style::Quiet},
        {"searchMessages", "SearchMessages", hits,
         [](Service &s, ChatCallsTest &t) {
             const QList<MessageHit> found = valueOf(s.searchMessages("found"));
             ASSERT_EQ(found.size(), 1);
             EXPECT_EQ(found[0].chatId, QString("g1"));
             EXPECT_EQ(found[0].message.text, QString("found"));
             // The page size of 50 comes from the facade, as the caller passes only the search
             // text.
             EXPECT_EQ(t.lastRequest<tolvar::SearchMessagesRequest>("SearchMessages").limit(), 50);
         },
         [](Service &s) { return observe(s.searchMessages("found"), QList<MessageHit>()); }, Style::Quiet},
        {"getUser", "GetUser", std::make_shared<tolvar::UserResult>(wireUser("u1")),
         [](Service &s, ChatCallsTest &) {
             const UserResult user = valueOf(s.getUser("u1")).value_or(UserResult());
             // The same wire user as in searchUsers, but here the ban, the online flag and the
             // last-seen values must come through, because a full profile lookup carries them.
             EXPECT_EQ(user, (UserResult{.id = "u1",
                                         .name = "Ann",
                                         .avatar = "A",
                                         .initials = "AN",
                                         .username = "ann",
                                         .bio = "bio",
                                         .avatarUrl = "/a.png",
                                         .bannerUrl = "/b.png",
                                         .collectible = true,
                                         .banner = "blue",
                                         .verified = true,
                                         .nameBadges = {"staff"},
                                         .usernames = {"ann2"},
                                         .emojiStatus = "*",
                                         .profileMusic = "/m.mp3",
                                         .banned = true,
                                         .online = true,
                                         .lastSeen = "today",
                                         .lastSeenAt = 1234}));
         },
         [](Service &s) { return observe(s.getUser("u1"), std::optional<UserResult>()); }, Style::Quiet},
        {"createChat", "CreateChat", created,
         [](Service &s, ChatCallsTest &t) {
             EXPECT_EQ(valueOf(s.createChat("b")).id, QString("dm_a_b"));
             EXPECT_EQ(t.lastRequest<tolvar::CreateChatRequest>("CreateChat").user_id(), "b");
         },
         [](Service &s) { return observe(s.createChat("b"), Chat()); }, Style::Propagate},
        {"translateText", "Translate", translated,
         [](Service &s, ChatCallsTest &t) {
             // Comparing the optional with a plain value also covers the missing case: an empty
             // optional never equals a TranslationResult.
             EXPECT_EQ(valueOf(s.translateText("привет", "en")),
                       (TranslationResult{.text = "hello", .sourceLang = "ru", .ok = true}));
             const auto r = t.lastRequest<tolvar::TranslateRequest>("Translate");
             EXPECT_EQ(r.target_lang(), "en");
             // No source language is named, yet the field is sent, present and empty. As with the
             // typing action, only the has_ check can tell this from an unset field.
             EXPECT_TRUE(r.has_source_lang());
             EXPECT_EQ(r.source_lang(), "");
         },
         [](Service &s) { return observe(s.translateText("привет", "en"), std::optional<TranslationResult>()); },
         Style::Quiet},
        {"unfurlLink", "UnfurlLink", preview,
         [](Service &s, ChatCallsTest &) {
             // A URL and a title are enough for a preview here. A URL with only a site name is
             // not, as the last test shows.
             const LinkPreview link = valueOf(s.unfurlLink("https://x.test")).value_or(LinkPreview());
             EXPECT_EQ(link.title, QString("X"));
             EXPECT_EQ(link.kind, QString("web"));  // no kind from the server: a web page
         },
         [](Service &s) { return observe(s.unfurlLink("https://x.test"), std::optional<LinkPreview>()); },
         Style::Quiet},
        {"listFavoriteGifs", "ListFavoriteGifs", gifs,
         [](Service &s, ChatCallsTest &) {
             const QList<GifData> found = valueOf(s.listFavoriteGifs());
             ASSERT_EQ(found.size(), 2);
             EXPECT_EQ(found[0].id, QString("gif1"));
             EXPECT_EQ(found[1].id, QString("gif2"));
         },
         [](Service &s) { return observe(s.listFavoriteGifs(), QList<GifData>()); }, Style::Quiet},
        {"toggleFavoriteGif", "ToggleFavoriteGif", favorited,
         [](Service &s, ChatCallsTest &t) {
             // e, label and bg are filled in deliberately; if they were empty, the checks that
             // they are not sent would prove nothing.
             const GifData gif{.id = "gif1",
                               .url = "/g.mp4",
                               .previewUrl = "/g.jpg",
                               .width = 320,
                               .height = 240,
                               .title = "cat",
                               .e = "🐱",
                               .label = "cat",
                               .bg = "linear-gradient(red, blue)"};
             EXPECT_TRUE(valueOf(s.toggleFavoriteGif(gif)));
             const auto r = t.lastRequest<tolvar::ToggleFavoriteGifRequest>("ToggleFavoriteGif").gif();
             EXPECT_EQ(r.id(), "gif1");
             EXPECT_EQ(r.preview_url(), "/g.jpg");
             EXPECT_EQ(r.width(), 320);
             EXPECT_EQ(r.title(), "cat");
             EXPECT_FALSE(r.has_e());  // the built-in tile's look stays on this device
             EXPECT_FALSE(r.has_label());
             EXPECT_FALSE(r.has_bg());
         },
         [](Service &s) { return observe(s.toggleFavoriteGif(GifData{.id = "gif1"}), false); }, Style::Propagate},
        {"setActivity", "SetActivity", empty,
         [](Service &s, ChatCallsTest &t) {
             completes(s.setActivity(Activity{.kind = "listening", .title = "Song"}));
             EXPECT_TRUE(t.lastRequest<tolvar::SetActivityRequest>("SetActivity").has_activity());
         },
         [](Service &s) { return observe(s.setActivity(Activity{.kind = "listening"})); }, Style::Quiet},
    };
    // The two runs share one path, and their order matters: the success run reads its recorded
    // request before the calls are cleared, and the error is set only after that.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = chatPath(c.method);
        backend.reply(path, *c.reply);
        {
            // Lives in its own block so that it ends before the capture of the failure run begins;
            // a line from the success run is therefore never counted as a failure line.
            LogCapture log;
            c.succeeds(*service, *this);
            EXPECT_TRUE(log.lines().isEmpty());
        }
        // Drops the call of the success run, so that the count of one below stands for the failed
        // run alone.
        backend.clearCalls();
        backend.fail(path, grpc::StatusCode::INTERNAL, "boom");
        LogCapture log;
        const Observed failed = c.fails(*service);
        EXPECT_EQ(backend.calls(path).size(), 1u) << "one call, no retry";
        // Counts only the lines of this wrapper, such as "markRead failed: ", so a line under
        // another operation name is not taken for the expected one.
        const qsizetype lines = log.count(QString(c.name) + " failed: ");
        switch (c.style) {
        case Style::LogRethrow:
            EXPECT_TRUE(failed.isRpcError);
            EXPECT_EQ(lines, 1);
            break;
        case Style::LogContinue:
            EXPECT_FALSE(failed.threw);
            EXPECT_EQ(lines, 1);
            break;
        case Style::LogNothing:
            EXPECT_FALSE(failed.threw);
            EXPECT_TRUE(failed.gaveNothing);
            EXPECT_EQ(lines, 1);
            break;
        case Style::Quiet:
            EXPECT_FALSE(failed.threw);
            EXPECT_TRUE(failed.gaveNothing);
            break;
        // The "nothing" value given to observe plays no part in this style; it is there because
        // the overload with a result needs it.
        case Style::Propagate: EXPECT_TRUE(failed.isRpcError); break;
        }
        // Compares all captured lines with the wrapper's own failure lines. With one failure line
        // expected, a second message of any other kind makes the totals 2 and 1.
        EXPECT_EQ(log.lines().size(), lines) << "no other line";
    }
}

// Starts three calls as u1, holds their answers, switches to u2 and then lets the answers through.
// Answers for the old account must not reach the new one: the search gives an empty list, while
// the edit and the scheduled list fail with an error.
TEST_F(ChatCallsTest, AccountBoundCallsDropOrRefuseAnswersOfTheOldAccount) {
    QCoro::waitFor(service->setMyUserId("u1"));
    tolvar::SearchMessagesResponse hits;
    hits.add_hits()->mutable_message()->set_id("m1");
    // Shared by the three held answers, so opening it once releases them all.
    auto gate = std::make_shared<facade_testing::Gate>();
    replyAfter(gate, "SearchMessages", hits);
    replyAfter(gate, "EditMessage", tolvar::Empty());
    replyAfter(gate, "ListScheduled", tolvar::ScheduledList());
    // A QCoro task starts running when the wrapper is called, not when it is awaited, so these
    // three calls are already under way side by side while the test goes on.
    QCoro::Task<QList<MessageHit>> search = service->searchMessages("m");
    QCoro::Task<> edit = service->editMessage("g1", "m1", "new");
    QCoro::Task<QList<ScheduledText>> scheduled = service->scheduledTexts("g1");
    // Makes sure all three requests have reached the backend while u1 is still the account.
    // Without this wait a call might start only after the switch, and would then rightly keep its
    // answer.
    ASSERT_TRUE(backend.waitForCalls(3));
    // Has to come before the gate opens; the other way round, the answers could arrive while their
    // own account is still active.
    QCoro::waitFor(service->setMyUserId("u2"));
    gate->open();

    LogCapture log;
    EXPECT_TRUE(valueOf(std::move(search)).isEmpty());
    const auto editOutcome = run(FacadeFamilyTest::settled(std::move(edit)));
    const auto scheduledOutcome = run(std::move(scheduled));
    // Gives the text of a runtime_error, or "" when there was no error, so a call that wrongly
    // succeeded fails the comparison. Any other exception type escapes and fails the test.
    const auto messageOf = [](const std::exception_ptr &error) -> std::string {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(messageOf(editOutcome.error), "Account changed during edit");
    // The edit keeps its usual style on this path too: the refusal is logged once under the
    // wrapper's name and still reaches the caller.
    EXPECT_EQ(log.count("editMessage failed: Account changed during edit"), 1);
    EXPECT_EQ(messageOf(scheduledOutcome.error), "session changed");

    // Within one account the same answer is kept.
    EXPECT_EQ(valueOf(service->searchMessages("m")).size(), 1);
}

TEST_F(ChatCallsTest, EncryptedTextsAreNeverSentForTranslationAndShowPlaceholders) {
    // No locale or catalogue is set, so the placeholders below are expected in the Russian source
    // wording.
    l10n::L10n source;
    l10n::L10n::Scope scope(source);
    // Two markers of encrypted text, told apart by how they begin. In the first literal, \x01 ends
    // before the T because T is not a hex digit; a letter from A to F there would be swallowed
    // into the escape.
    for (const char *text : {"\x01TLVE1:eyJ2IjoxfQ==", "e2j:{\"b\":\"hi\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(valueOf(service->translateText(text, "en")), std::nullopt);
    }
    // The empty results alone could also come from a failed call. The zero count shows that the
    // text never left the device.
    EXPECT_EQ(callCount("Translate"), 0u);

    // This status differs from the INTERNAL error of the table: there the wrapper gives no result
    // at all, here a result that is present but not ok, so a caller can tell the two apart.
    backend.fail(chatPath("Translate"), grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_EQ(valueOf(service->translateText("привет", "en")), TranslationResult{});  // unavailable: not ok

    tolvar::SearchMessagesResponse hits;
    tolvar::MessageHit *hit = hits.add_hits();
    hit->set_chat_id("dm_a_b");
    hit->mutable_message()->set_id("m1");
    hit->mutable_message()->set_text("\x01TLVE1:eyJ2IjoxfQ==");
    backend.reply(chatPath("SearchMessages"), hits);
    const QList<MessageHit> found = valueOf(service->searchMessages("x"));
    ASSERT_EQ(found.size(), 1);
    // A found message and a scheduled text use different placeholders: this one says "old
    // encrypted message", the scheduled one below just "encrypted message".
    EXPECT_EQ(found[0].message.text, QString("Старое зашифрованное сообщение"));

    tolvar::ScheduledList list;
    list.add_items()->set_text("\x01TLVE1:eyJ2IjoxfQ==");
    list.mutable_items(0)->set_state("pending");
    backend.reply(chatPath("ListScheduled"), list);
    const QList<ScheduledText> texts = valueOf(service->scheduledTexts("dm_a_b"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0].text, QString("Зашифрованное сообщение"));
    EXPECT_FALSE(texts[0].failed);
}

// ScheduleText can answer without an RPC error and still not have queued the text. Only the states
// "pending" and "sent" count as success; for any other the wrapper itself must throw
// ServiceRefused with a translated message.
TEST_F(ChatCallsTest, AScheduledTextMustComeBackPendingOrSent) {
    l10n::L10n english;
    // The catalogue is keyed by the Russian source text. It holds just the refusal's message,
    // which is how the test shows that the message is translated before it is thrown.
    english.setEnglish(std::make_shared<const l10n::Catalogue>(l10n::Catalogue{
        {QStringLiteral("Не удалось отправить сообщение"), QStringLiteral("Couldn't send the message")}}));
    english.setLocale("en");
    l10n::L10n::Scope scope(english);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // publishAt is what sends this text to ScheduleText instead of SendExpiring. The other options
    // are set so that the request checks at the end can follow each of them into the nested
    // message.
    const TimedTextOptions options{.clientMsgId = "k1",
                                   .hideChannelSignature = true,
                                   .publishAt = at,
                                   .reply = ReplyQuote{.name = "Ann", .text = "q", .msgId = "m0"},
                                   .threadRootId = "t1"};
    // The empty string stands for an answer that gives no state, which must be refused just like
    // "failed".
    for (const char *state : {"pending", "sent", "failed", ""}) {
        SCOPED_TRACE(state);
        tolvar::ScheduledItem item;
        item.set_state(state);
        backend.reply(chatPath("ScheduleText"), item);
        const auto outcome = run(FacadeFamilyTest::settled(service->submitTimedText("ch1", "later", options)));
        const bool isQueued = std::string(state) == "pending" || std::string(state) == "sent";
        EXPECT_EQ(bool(outcome.error), !isQueued);
        if (!isQueued) {
            // Fatal, because the catch below handles ServiceRefused only; another exception type
            // would escape from the rethrow.
            ASSERT_TRUE(threw<ServiceRefused>(outcome));
            try {
                std::rethrow_exception(outcome.error);
            } catch (const ServiceRefused &e) {
                EXPECT_EQ(e.message, QString("Couldn't send the message"));
            }
        }
    }
    // All four rounds send the same text and options, so looking at the last request is enough.
    const auto r = lastRequest<tolvar::ScheduleTextRequest>("ScheduleText");
    EXPECT_EQ(r.publish_unix(), 1'800'000'000);
    EXPECT_EQ(r.message().chat_id(), "ch1");
    EXPECT_EQ(r.message().text(), "later");
    EXPECT_EQ(r.message().client_msg_id(), "k1");
    EXPECT_TRUE(r.message().hide_channel_signature());
    EXPECT_EQ(r.message().thread_root_id(), "t1");
    EXPECT_EQ(r.message().reply().msg_id(), "m0");
    EXPECT_FALSE(r.message().has_client_id());
    // A scheduled text must go out once, so the immediate route has to stay unused.
    EXPECT_EQ(callCount("SendExpiring"), 0u);
}

TEST_F(ChatCallsTest, RequestRulesOfSearchForwardPollsAndPreviews) {
    backend.reply(chatPath("SearchUsers"), tolvar::SearchUsersResponse());
    // At most one leading @ is removed: "@@ann" is sent as "@ann", and an @ inside the text, as in
    // "a@nn", stays.
    const std::pair<const char *, const char *> queries[] = {
        {"@ann", "ann"}, {"@@ann", "@ann"}, {"ann", "ann"}, {"a@nn", "a@nn"}};
    for (const auto &[typed, sent] : queries) {
        valueOf(service->searchUsers(typed));
        EXPECT_EQ(lastRequest<tolvar::SearchUsersRequest>("SearchUsers").query(), sent) << typed;
    }

    backend.reply(chatPath("ForwardUnsignedChannelPost"), tolvar::Empty());
    // Only the second flag is set, which moves the call to the RPC for unsigned channel posts. The
    // zero count below shows that the post is not also forwarded the usual way.
    EXPECT_TRUE(valueOf(service->forwardMessages("ch1", {"p1"}, {"ch2"}, false, true, false)));
    EXPECT_FALSE(lastRequest<tolvar::ForwardRequest>("ForwardUnsignedChannelPost").has_hide_channel_signature());
    EXPECT_EQ(callCount("ForwardMessages"), 0u);

    backend.reply(chatPath("VotePoll"), tolvar::PollUpdate());
    EXPECT_EQ(valueOf(service->votePoll("g1", "m1", {"o1"})), std::nullopt);  // an answer without a poll

    // A URL and a site name alone are too little to show, so the wrapper gives no preview although
    // the call succeeded.
    tolvar::LinkPreview bare;
    bare.set_url("https://x.test");
    bare.set_site_name("X");
    backend.reply(chatPath("UnfurlLink"), bare);
    EXPECT_EQ(valueOf(service->unfurlLink("https://x.test")), std::nullopt);
    // Starts from the same bare preview and adds an image, a kind and a slug, which together are
    // enough for a result; the site name from the copy must then come through too.
    tolvar::LinkPreview own = bare;
    own.set_image_url("/i.png");
    own.set_kind("tolvar");
    own.set_slug("cats");
    backend.reply(chatPath("UnfurlLink"), own);
    const LinkPreview link = valueOf(service->unfurlLink("https://x.test")).value_or(LinkPreview());
    EXPECT_TRUE(link.isTolvar());
    EXPECT_EQ(link.slug, QString("cats"));
    EXPECT_EQ(link.siteName, QString("X"));
}

}  // namespace

}  // namespace facade_chats_test

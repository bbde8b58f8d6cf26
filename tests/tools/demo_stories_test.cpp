// The local backend's stories book on a fixed clock: the demo feed, the quota and close friends,
// seen marks, publishing (idempotent, into the feed and the archive, with Мира's view and
// reaction told live), deletion, pins, the viewers list, the refusals, and a restart from the
// saved state.

#include "demo_stories.h"

#include "chat.pb.h"
#include "stories.pb.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace demo_stories_test {

using namespace std::chrono_literals;
using local_backend::StoryBook;

// Calls the stories book directly with serialized requests and reads its typed answers, with no
// client or network between. Each test builds its own book from options(), whose clock stands
// still at kNow, so ages such as "40 мин" and the line between active and expired slides come out
// the same in each run. Requests that change something leave echoes in the book, which a test
// collects with takeEchoes(). A restart is played by passing one book's JSON to a second book.
const std::string kMe = "u_demo";
constexpr std::int64_t kNow = 1'700'000'000;

// The clock is fixed, yet the view and the reaction come after real delays of 0 and 30 ms, which
// gives the publishing test a certain order: published, viewed, reaction.
StoryBook::Options options() {
    return StoryBook::Options{.now = [] { return kNow; }, .manyAuthors = 0, .miraViews = 0ms, .miraReacts = 30ms};
}

tolvar::StoriesResponse feed(StoryBook &book, const std::string &me = kMe) {
    return book.feed(me).as<tolvar::StoriesResponse>();
}

// Null when no author has the id. The pointer leads into `feed` and holds only while that response
// lives, so pass a named response; authorIn() copies the author out for callers who do not keep
// one.
const tolvar::StoryAuthor *authorOf(const tolvar::StoriesResponse &feed, const std::string &id) {
    for (const tolvar::StoryAuthor &a : feed.authors())
        if (a.id() == id) return &a;
    return nullptr;
}

/// The author `id` of `me`'s feed, copied out of it; none when the feed has no such author.
std::optional<tolvar::StoryAuthor> authorIn(StoryBook &book, const std::string &id, const std::string &me = kMe) {
    const tolvar::StoriesResponse f = feed(book, me);
    const tolvar::StoryAuthor *author = authorOf(f, id);
    return author ? std::optional<tolvar::StoryAuthor>(*author) : std::nullopt;
}

// The same arguments give an equal request, which is how a test repeats a publication. An empty
// channel leaves the field unset, and the story then goes to the account itself.
std::string publishRequest(const std::string &clientId, const std::string &channel = {}, int ttl = 24) {
    tolvar::CreateStoryRequest r;
    r.set_bg("linear-gradient(135deg, #111111, #222222)");
    r.set_caption("Новая история");
    r.set_client_story_id(clientId);
    if (!channel.empty()) r.set_channel_id(channel);
    r.set_ttl_hours(ttl);
    return r.SerializeAsString();
}

template <class M>
std::string bytes(const M &message) {
    return message.SerializeAsString();
}

TEST(DemoStoriesTest, TheFeedTheQuotaAndCloseFriends) {
    StoryBook book(options());
    const tolvar::StoriesResponse f = feed(book);
    const tolvar::StoryAuthor *mira = authorOf(f, "u_mira");
    // Fatal, because the lines below read through the pointer.
    ASSERT_TRUE(mira);
    ASSERT_EQ(mira->slides_size(), 3);
    EXPECT_EQ(mira->slides(0).caption(), "Утро в горах");
    EXPECT_FALSE(mira->slides(1).drawing().empty());
    EXPECT_EQ(mira->slides(2).kind(), tolvar::STORY_KIND_VIDEO);
    EXPECT_TRUE(mira->has_unseen());
    const tolvar::StoryAuthor *oleg = authorOf(f, "u_oleg");
    ASSERT_TRUE(oleg);
    ASSERT_EQ(oleg->slides(0).areas_size(), 2);
    EXPECT_EQ(oleg->slides(0).areas(0).user_id(), "u_mira");
    EXPECT_EQ(oleg->slides(0).areas(1).url(), "https://example.com/hike");
    EXPECT_EQ(oleg->when(), "40 мин");
    ASSERT_TRUE(authorOf(f, "ch_demo"));
    const tolvar::StoryAuthor *lev = authorOf(f, "u_lev");
    ASSERT_TRUE(lev);
    EXPECT_TRUE(lev->slides(0).seen());
    EXPECT_FALSE(lev->has_unseen());
    const tolvar::StoryAuthor *own = authorOf(f, kMe);
    ASSERT_TRUE(own);
    ASSERT_EQ(own->slides_size(), 1) << "only the active one; the expired ones are in the archive";
    EXPECT_EQ(own->slides(0).views(), 4);
    EXPECT_EQ(own->when(), "2 ч");
    EXPECT_EQ(std::vector<std::string>(f.publish_channel_ids().begin(), f.publish_channel_ids().end()),
              std::vector<std::string>{"ch_demo"});

    EXPECT_EQ(book.closeFriends(kMe).as<tolvar::CloseFriends>().user_ids(0), "u_mira");
    tolvar::CloseFriends friends;
    friends.add_user_ids("u_oleg");
    ASSERT_TRUE(book.setCloseFriends(kMe, bytes(friends)).ok());
    // Index 0 is now u_oleg, so the list that was sent took the place of the old one instead of
    // being added after it.
    EXPECT_EQ(book.closeFriends(kMe).as<tolvar::CloseFriends>().user_ids(0), "u_oleg");

    tolvar::UserStoriesRequest vera;
    vera.set_user_id("u_vera");
    EXPECT_EQ(book.userStories(kMe, bytes(vera)).as<tolvar::StoryAuthor>().slides_size(), 0);
    // The one active slide of the feed and four expired ones.
    EXPECT_EQ(book.archive(kMe).as<tolvar::StoryAuthor>().slides_size(), 5);
}

TEST(DemoStoriesTest, AViewMarksTheSlideSeenForThatAccountAlone) {
    StoryBook book(options());
    tolvar::ViewStoryRequest view;
    view.set_author_id("u_oleg");
    view.set_slide_id("st_oleg_1");
    ASSERT_TRUE(book.view(kMe, bytes(view)).ok());
    EXPECT_TRUE(authorIn(book, "u_oleg")->slides(0).seen());
    // The other account's feed also holds this author, so the check finds the slide and reads its
    // mark, which is still unset.
    EXPECT_FALSE(authorIn(book, "u_oleg", "u_other")->slides(0).seen());
}

TEST(DemoStoriesTest, PublishingIsIdempotentLandsInFeedAndArchiveAndBringsMirasEnvelopes) {
    StoryBook book(options());
    const StoryBook::Answer first = book.publish(kMe, "tok-a", publishRequest("c1"));
    ASSERT_TRUE(first.ok());
    const std::string id = first.as<tolvar::CreateStoryResponse>().slide().id();
    // Same client id, same slide: the repeat is answered with the first id, and the counts below
    // grow by one only, from 1 to 2 in the feed and from 5 to 6 in the archive.
    EXPECT_EQ(book.publish(kMe, "tok-a", publishRequest("c1")).as<tolvar::CreateStoryResponse>().slide().id(), id);
    const std::optional<tolvar::StoryAuthor> own = authorIn(book, kMe);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->slides_size(), 2) << "published once";
    EXPECT_EQ(book.archive(kMe).as<tolvar::StoryAuthor>().slides_size(), 6);

    std::vector<std::string> events;
    // Up to 50 rounds with 5 ms between them, far more than the 30 ms the reaction needs, and the
    // loop ends as soon as three events are there.
    for (int i = 0; i < 50 && events.size() < 3; ++i) {
        for (const StoryBook::Echo &echo : book.takeEchoes()) {
            tolvar::Envelope e;
            ASSERT_TRUE(e.ParseFromString(echo.envelope));
            EXPECT_EQ(e.type(), "story");
            EXPECT_EQ(e.story_slide_id(), id);
            EXPECT_EQ(echo.account, kMe);
            // Joins the event with the session it must skip, so one comparison checks both:
            // "published@tok-a" passes over the session that published, while the other two events
            // skip none.
            events.push_back(e.story_event() + (echo.skipSession.empty() ? "" : "@" + echo.skipSession));
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"published@tok-a", "viewed", "reaction"}));
    tolvar::StoryViewersRequest viewers;
    viewers.set_slide_id(id);
    const auto list = book.viewers(kMe, bytes(viewers)).as<tolvar::StoryViewersResponse>();
    ASSERT_EQ(list.viewers_size(), 1);
    EXPECT_EQ(list.viewers(0).id(), "u_mira");
    // A heart followed by U+FE0F, the selector for its emoji form. The strings are compared byte
    // by byte, so both code points count.
    EXPECT_EQ(list.viewers(0).reaction(), "\u2764\uFE0F");
}

TEST(DemoStoriesTest, DeletePinAndTheViewersList) {
    StoryBook book(options());
    tolvar::StoryViewersRequest viewers;
    viewers.set_slide_id("st_own_1");
    const auto list = book.viewers(kMe, bytes(viewers)).as<tolvar::StoryViewersResponse>();
    ASSERT_EQ(list.viewers_size(), 4);
    EXPECT_EQ(list.viewers(0).id(), "u_vera") << "newest first";
    // A like and an emoji reaction are separate things: this viewer has the first without the
    // second.
    EXPECT_TRUE(list.viewers(0).liked());
    EXPECT_TRUE(list.viewers(0).reaction().empty());
    EXPECT_FALSE(book.viewers("u_other", bytes(viewers)).ok()) << "only the author sees the viewers";

    tolvar::SetStoryPinnedRequest pin;
    pin.set_slide_id("st_own_1");
    pin.set_pinned(true);
    ASSERT_TRUE(book.setPinned(kMe, bytes(pin)).ok());
    EXPECT_TRUE(authorIn(book, kMe)->slides(0).pinned());

    tolvar::DeleteStoryRequest del;
    del.set_slide_id("st_own_1");
    // The stranger's try has to come before the author's own deletion, while there is still a
    // slide to refuse.
    EXPECT_FALSE(book.remove("u_other", "t", bytes(del)).ok());
    ASSERT_TRUE(book.remove(kMe, "tok-b", bytes(del)).ok());
    // It was the only active slide, and an author with none left does not appear in the feed at
    // all.
    EXPECT_FALSE(authorIn(book, kMe));
    EXPECT_EQ(book.archive(kMe).as<tolvar::StoryAuthor>().slides_size(), 4);
    const std::vector<StoryBook::Echo> echoes = book.takeEchoes();
    // One echo for the whole test, so the pin and the refused deletion left none; the one there is
    // skips the session that deleted.
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].skipSession, "tok-b");
}

TEST(DemoStoriesTest, AnUnlistedChannelAndAnOutOfRangeLifetimeAreRefused) {
    StoryBook book(options());
    const StoryBook::Answer channel = book.publish(kMe, "t", publishRequest("c2", "ch_other"));
    EXPECT_EQ(channel.code, grpc::StatusCode::PERMISSION_DENIED);
    EXPECT_EQ(channel.message, "Нет прав на публикацию в канале");
    // Both values lie just outside the accepted hours; the 48 used further down is still allowed.
    for (int ttl : {0, 49}) {
        const StoryBook::Answer lifetime = book.publish(kMe, "t", publishRequest("c3", {}, ttl));
        EXPECT_EQ(lifetime.code, grpc::StatusCode::INVALID_ARGUMENT) << ttl;
        EXPECT_EQ(lifetime.message, "Недопустимый срок истории");
    }
    EXPECT_TRUE(book.publish(kMe, "t", publishRequest("c4", "ch_demo", 48)).ok());
}

TEST(DemoStoriesTest, ARestartKeepsAPublishedSlide) {
    QJsonObject saved;
    std::string id;
    {
        StoryBook book(options());
        id = book.publish(kMe, "t", publishRequest("c5")).as<tolvar::CreateStoryResponse>().slide().id();
        tolvar::ReactStoryRequest react;
        react.set_slide_id("st_mira_1");
        react.set_emoji("🔥");
        ASSERT_TRUE(book.react(kMe, bytes(react)).ok());
        saved = book.toJson();
    }
    StoryBook again(options());
    again.fromJson(saved);
    const std::optional<tolvar::StoryAuthor> own = authorIn(again, kMe);
    ASSERT_TRUE(own);
    // Two and not three: the demo's own slide, which the second book starts with too, is not
    // doubled by loading the saved state.
    ASSERT_EQ(own->slides_size(), 2);
    EXPECT_EQ(own->slides(1).id(), id);
    EXPECT_EQ(own->slides(1).caption(), "Новая история");
    EXPECT_EQ(authorIn(again, "u_mira")->slides(0).my_reaction(), "🔥");
    // The same client id after the restart answers the kept slide.
    EXPECT_EQ(again.publish(kMe, "t", publishRequest("c5")).as<tolvar::CreateStoryResponse>().slide().id(), id);
}

}  // namespace demo_stories_test

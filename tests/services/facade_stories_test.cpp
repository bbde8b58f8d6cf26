// The story calls against the fake backend over TLS on loopback: every wrapper answered and
// failed, the publish request (packed drawing, kind, privacy, the fields always sent empty), and
// the story quota, which belongs to the account whose feed filled it.

#include "facade_call_table.h"
#include "services/tolvar_service_impl.h"

#include "stories.pb.h"

namespace facade_stories_test {

namespace {

using namespace facade_table;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using testing_support::Outcome;
using testing_support::run;

// Builds the full gRPC method path under which the fake backend files its answers and calls:
// "GetStories" becomes "/tolvar.StoriesService/GetStories".
std::string stories(const char *method) { return std::string("/tolvar.StoriesService/") + method; }

class FacadeStoriesTest : public FacadeCallTest {
protected:
    // Publishes once and returns the request as the backend received it, so tests compare what
    // went over the wire and not what the service held. Earlier calls are cleared first, which
    // makes the front entry the one from this publish.
    tolvar::CreateStoryRequest publishAndCapture(const StoryPublish &publish) {
        backend.clearCalls();
        backend.reply(stories("PublishStory"), tolvar::CreateStoryResponse());
        // EXPECT is used because ASSERT returns without a value and compiles only in functions
        // returning void.
        EXPECT_FALSE(run(service.publishStory(publish)).error);
        const std::vector<fakes::FakeCall> calls = backend.calls(stories("PublishStory"));
        // With no recorded call, front() on the empty vector would be undefined behaviour. An
        // empty request is returned instead, and the caller's own checks then fail normally.
        return calls.empty() ? tolvar::CreateStoryRequest() : calls.front().requestAs<tolvar::CreateStoryRequest>();
    }
};

TEST_F(FacadeStoriesTest, EveryCallSendsItsRequestAndKeepsItsFailureStyle) {
    const tolvar::Empty empty;
    // The second author has no slides, so the feed also covers an author whose slide list is
    // empty.
    const auto feed = pb<tolvar::StoriesResponse>(R"(
        authors { id: "a1" name: "Ann" slides { id: "s1" bg: "#112233" } }
        authors { id: "a2" name: "Bob" }
        publish_channel_ids: "ch1")");
    const auto author = pb<tolvar::StoryAuthor>(R"(id: "a1" name: "Ann" slides { id: "s1" } slides { id: "s2" })");
    const auto created = pb<tolvar::CreateStoryResponse>(R"(slide { id: "s9" caption: "Hi" })");
    // The second viewer has empty initials and is expected with "?" in their place, while the
    // first keeps "AN". The reply also carries a viewing time and an avatar address that the
    // expected entries do not name.
    const auto viewers = pb<tolvar::StoryViewersResponse>(R"(
        viewers { id: "v1" name: "Ann" avatar: "A" initials: "AN" liked: true reaction: "🔥" viewed_at: 5
                  avatar_url: "https://cdn.example/v.png" }
        viewers { id: "v2" name: "Bob" initials: "" }
        total: 2)");
    const auto friends = pb<tolvar::CloseFriends>(R"(user_ids: "u1" user_ids: "u2")");

    // Each row holds the method path, the reply, the failure style and the expected results.
    // Propagate rows let the error through; Silent rows turn it into an empty optional or false.
    // Expected authors and slides come from the service's own converters, so the table checks the
    // call around them and not the conversion. The publish row leaves its request to the next
    // test.
    const std::vector<CallCase> cases = {
        withResult(
            "getStories", stories("GetStories"), feed, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.getStories(); },
            QList<StoryAuthor>{TolvarServiceImpl::_storyAuthorFromProto(feed.authors(0)),
                               TolvarServiceImpl::_storyAuthorFromProto(feed.authors(1))},
            {}, sends<tolvar::Empty>("")),
        withResult(
            "getUserStories", stories("GetUserStories"), author, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getUserStories("a1"); },
            TolvarServiceImpl::_storyAuthorFromProto(author), std::nullopt,
            sends<tolvar::UserStoriesRequest>(R"(user_id: "a1")")),
        withResult(
            "getStoryArchive", stories("GetStoryArchive"), author, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getStoryArchive(); }, TolvarServiceImpl::_storyAuthorFromProto(author),
            std::nullopt, sends<tolvar::Empty>("")),
        withResult(
            "publishStory", stories("PublishStory"), created, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.publishStory(StoryPublish{.caption = "Hi"}); },
            TolvarServiceImpl::_storySlideFromProto(created.slide()), std::nullopt),
        // The slide index of the request is left unset: the slide id names the slide.
        withoutResult(
            "viewStory", stories("ViewStory"), empty, Style::Propagate,
            [](TolvarServiceImpl &s) { return s.viewStory("a1", "s1"); },
            sends<tolvar::ViewStoryRequest>(R"(author_id: "a1" slide_id: "s1")")),
        withResult(
            "reactStory", stories("ReactStory"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.reactStory("s1", "🔥"); }, true, false,
            sends<tolvar::ReactStoryRequest>(R"(slide_id: "s1" emoji: "🔥")")),
        withResult(
            "reportStory", stories("ReportStory"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.reportStory("s1", "spam"); }, true, false,
            sends<tolvar::ReportStoryRequest>(R"(slide_id: "s1" reason: "spam")")),
        withResult(
            "getStoryViewers", stories("GetStoryViewers"), viewers, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getStoryViewers("s1"); },
            QList<StoryViewerInfo>{
                {.id = "v1", .name = "Ann", .avatar = "A", .initials = "AN", .liked = true, .reaction = "🔥"},
                {.id = "v2", .name = "Bob", .initials = "?"}},
            std::nullopt, sends<tolvar::StoryViewersRequest>(R"(slide_id: "s1")")),
        withResult(
            "setStoryPinned", stories("SetStoryPinned"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.setStoryPinned("s1", false); }, true, false,
            sends<tolvar::SetStoryPinnedRequest>(R"(slide_id: "s1" pinned: false)")),
        withResult(
            "deleteStory", stories("DeleteStory"), empty, Style::Silent,
            [](TolvarServiceImpl &s) { return s.deleteStory("s1"); }, true, false,
            sends<tolvar::DeleteStoryRequest>(R"(slide_id: "s1")")),
        withResult(
            "getCloseFriends", stories("GetCloseFriends"), friends, Style::Silent,
            [](TolvarServiceImpl &s) { return s.getCloseFriends(); }, QStringList{"u1", "u2"}, std::nullopt,
            sends<tolvar::Empty>("")),
        withResult(
            "setCloseFriends", stories("SetCloseFriends"), empty, Style::Silent,
            [](TolvarServiceImpl &s) {
                return s.setCloseFriends({"u1", "u2"});
            },
            true, false, sends<tolvar::CloseFriends>(R"(user_ids: "u1" user_ids: "u2")")),
    };
    runTable(backend, service, cases);
}

TEST_F(FacadeStoriesTest, PublishingSendsThePackedDrawingAndFixedFields) {
    // Only the text and x are given. The remaining members in the expected JSON, such as y at 0.5
    // and scale at 1.0, come from the struct's defaults, so changing a default changes what is
    // sent.
    const StoryTextElement text{.text = "Привет", .x = 0.25};
    const QString strokes = R"([{"c":"#FF0000","p":[0,0,1,1],"w":3}])";
    // Filled on purpose with values that must not reach the wire as given: the thumb, the denied
    // user and the area. Leaving them empty here would make the checks on them pass for nothing.
    StoryPublish publish{.channelId = "ch1",
                         .bg = "#101010",
                         .caption = "Cap",
                         .drawing = strokes,
                         .texts = {text},
                         .isVideo = true,
                         .media = "/media/v.mp4",
                         .thumb = "ignored",
                         .durationMs = 4200,
                         .privacy = 3,
                         .allowUserIds = {"u1"},
                         .denyUserIds = {"u9"},
                         .ttlHours = 24,
                         .areas = {StoryArea{.kind = "link"}},
                         .clientStoryId = "cs-1",
                         .pinned = true};
    const tolvar::CreateStoryRequest sent = publishAndCapture(publish);
    EXPECT_EQ(sent.bg(), "#101010");
    EXPECT_EQ(sent.caption(), "Cap");
    EXPECT_EQ(sent.kind(), tolvar::STORY_KIND_VIDEO);
    EXPECT_EQ(sent.media(), "/media/v.mp4");
    // The field is present and empty, although the publish named a thumb. Reading the value alone
    // could not tell this from an unset field.
    EXPECT_TRUE(sent.has_thumb());
    EXPECT_EQ(sent.thumb(), "");
    EXPECT_EQ(sent.duration_ms(), 4200);
    // The number 3 in the publish maps to close friends; the rows below cover the other numbers
    // and those outside the known range.
    EXPECT_EQ(sent.privacy(), tolvar::STORY_PRIVACY_CLOSE_FRIENDS);
    ASSERT_EQ(sent.allow_user_ids_size(), 1);
    EXPECT_EQ(sent.allow_user_ids(0), "u1");
    EXPECT_EQ(sent.deny_user_ids_size(), 0);
    EXPECT_EQ(sent.areas_size(), 0);
    EXPECT_EQ(sent.ttl_hours(), 24);
    EXPECT_EQ(sent.client_story_id(), "cs-1");
    EXPECT_TRUE(sent.pinned());
    EXPECT_EQ(sent.channel_id(), "ch1");
    // The strokes stay as they were sent and the text elements follow them as one
    // {"te": <their JSON text>} entry, members in their fixed order.
    const QString textEntry =
        uR"({"te":"[{\"text\":\"Привет\",\"x\":0.25,\"y\":0.5,\"scale\":1.0,\"rotation\":0.0,\"align\":\"center\",\"style\":\"bold\",\"bgColor\":0,\"textColor\":4294967295}]"})"_s;
    // Taking size - 2 characters from position 1 strips the outer brackets of the strokes, so one
    // list [a] and one text entry b become [a,b] and not a list inside a list.
    EXPECT_EQ(QString::fromStdString(sent.drawing()), "[" + strokes.mid(1, strokes.size() - 2) + "," + textEntry + "]");

    const QString textsOnly = "[" + textEntry + "]";
    struct Case {
        const char *name;
        QString drawing;
        QList<StoryTextElement> texts;
        qint64 privacy;
        bool isVideo;
        QString expectedDrawing;
        tolvar::StoryPrivacy expectedPrivacy;
    };
    // The privacy numbers 1 and 4 map to everyone and selected; 0, 9 and -1 become unspecified.
    // The last row is 2^32 + 1, which cut to 32 bits would be 1 and would publish to everyone, so
    // the range must be checked on the full 64-bit value.
    const Case cases[] = {
        {"no texts keep the drawing as it is", strokes, {}, 1, false, strokes, tolvar::STORY_PRIVACY_EVERYONE},
        {"no drawing and no texts", "", {}, 4, false, "", tolvar::STORY_PRIVACY_SELECTED},
        {"a malformed drawing loses its strokes, not the texts",
         "{not json",
         {text},
         0,
         false,
         textsOnly,
         tolvar::STORY_PRIVACY_UNSPECIFIED},
        {"an unknown privacy number", "", {}, 9, false, "", tolvar::STORY_PRIVACY_UNSPECIFIED},
        {"a negative privacy number", "", {}, -1, false, "", tolvar::STORY_PRIVACY_UNSPECIFIED},
        {"a privacy number past 32 bits", "", {}, (qint64(1) << 32) + 1, false, "", tolvar::STORY_PRIVACY_UNSPECIFIED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row publishes anew through the helper, which clears the calls, so no row can read
        // the request of the one before.
        const tolvar::CreateStoryRequest request = publishAndCapture(
            StoryPublish{.drawing = c.drawing, .texts = c.texts, .isVideo = c.isVideo, .privacy = c.privacy});
        EXPECT_EQ(QString::fromStdString(request.drawing()), c.expectedDrawing);
        EXPECT_EQ(request.privacy(), c.expectedPrivacy);
        // No row sets the video flag, so each must come out as an image; the video kind is checked
        // on the large request above.
        EXPECT_EQ(request.kind(), tolvar::STORY_KIND_IMAGE);
    }
}

TEST_F(FacadeStoriesTest, APublishReplyWithoutASlideGivesNothing) {
    backend.reply(stories("PublishStory"), tolvar::CreateStoryResponse());
    // Three outcomes are kept apart: an exception, a call that finished, and a slide inside its
    // result. A reply without a slide must finish without an error and yield an empty optional,
    // not a slide with blank fields.
    const Outcome<std::optional<StorySlide>> outcome = run(service.publishStory(StoryPublish{}));
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.value.has_value());
    EXPECT_FALSE(outcome.value->has_value());
}

TEST_F(FacadeStoriesTest, TheStoryQuotaBelongsToTheAccountWhoseFeedFilledIt) {
    // Makes a feed reply with channel ids and no authors, since the quota is taken from the
    // channels alone.
    const auto feed = [](std::initializer_list<const char *> channels) {
        tolvar::StoriesResponse reply;
        for (const char *channel : channels) reply.add_publish_channel_ids(channel);
        return reply;
    };
    QCoro::waitFor(service.setMyUserId("u1"));
    // Before any feed has been read the quota equals a default one, which is the starting point
    // the later checks compare with.
    EXPECT_EQ(service.storyQuota(), StoryQuota{});

    backend.reply(stories("GetStories"), feed({"ch1", "ch2"}));
    ASSERT_FALSE(run(service.getStories()).error);
    // The quota is filled as a side effect of getStories; storyQuota only reads what the last
    // accepted feed left behind.
    EXPECT_EQ(service.storyQuota().publishChannelIds, (QStringList{"ch1", "ch2"}));

    // A failing feed keeps what the last one said.
    backend.fail(stories("GetStories"), grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_TRUE(run(service.getStories()).error);
    // The failed call throws, yet the stored channels stay, so a short outage does not take away
    // the right to publish in the interface.
    EXPECT_EQ(service.storyQuota().publishChannelIds, (QStringList{"ch1", "ch2"}));

    // Another account starts without the first one's channels.
    QCoro::waitFor(service.setMyUserId("u2"));
    EXPECT_EQ(service.storyQuota(), StoryQuota{});

    // A feed of u2 asked for before switching back to u1 does not land on u1.
    backend.reply(stories("GetStories"), feed({"ch3"}), 300ms);
    // Started while u2 is the account. The reply is delayed by 300 ms, which leaves time for the
    // switch on the next line before it arrives.
    QCoro::Task<QList<StoryAuthor>> late = service.getStories();
    QCoro::waitFor(service.setMyUserId("u1"));
    // The late call itself still succeeds; it is only its channel list that is not stored.
    ASSERT_FALSE(run(std::move(late)).error);
    // Empty and not "ch3", which belonged to u2. Nor do "ch1" and "ch2" come back: returning to u1
    // does not restore the quota that account had before.
    EXPECT_EQ(service.storyQuota(), StoryQuota{});

    // An empty channel list replaces a filled one.
    backend.reply(stories("GetStories"), feed({"ch4"}));
    // Fills the quota for u1 first. Without this the final check would pass on a quota that had
    // been empty all along.
    ASSERT_FALSE(run(service.getStories()).error);
    backend.reply(stories("GetStories"), feed({}));
    ASSERT_FALSE(run(service.getStories()).error);
    // An empty list is a real answer, meaning no channels, and must overwrite "ch4". It is treated
    // differently from a failed feed, which leaves the stored list alone.
    EXPECT_TRUE(service.storyQuota().publishChannelIds.isEmpty());
}

}  // namespace

}  // namespace facade_stories_test

// Activity sharing against the fake backend over TLS: the user's own activity is published
// with SetActivity.

#include "message_flow_fixture.h"

#include "services/activity_service.h"
#include "state/activity_state.h"

namespace activity_flow_test {

namespace {

using flow_testing::MessageFlowTest;

// Broadcasts a song and then the empty activity through the state, and checks each in the local
// store as well as in the requests the backend received. The number given to requests counts the
// calls since the start of the test, so it is 1 after the song and 2 after the clearing.
TEST_F(MessageFlowTest, ABroadcastStoresTheOwnActivityAndSendsSetActivity) {
    Activity song;
    song.kind = QStringLiteral("listening");
    song.app = QStringLiteral("Spotify");
    song.title = QStringLiteral("Song");
    song.artist = QStringLiteral("Band");
    song.startedAt = 1'750'000'000'000;
    song.endsAt = 1'750'000'200'000;
    state->broadcastOwnActivity(song);
    ASSERT_TRUE(state->activity().own());
    EXPECT_EQ(state->activity().own()->title, QStringLiteral("Song"));

    const auto calls = requests("SetActivity", 1);
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls.at(0).requestAs<tolvar::SetActivityRequest>();
    EXPECT_EQ(request.activity().kind(), "listening");
    EXPECT_EQ(request.activity().title(), "Song");
    EXPECT_EQ(request.activity().artist(), "Band");
    // The start is beyond the 32-bit range, so a value narrowed on the way would not compare
    // equal.
    EXPECT_EQ(request.activity().started_at(), song.startedAt);

    state->broadcastOwnActivity(Activity());
    EXPECT_FALSE(state->activity().own()) << "the empty activity clears it";
    EXPECT_EQ(requests("SetActivity", 2).size(), 2u) << "and is published, so others see it end";
}

}  // namespace

}  // namespace activity_flow_test

// The call tiles over the scripted media client: the grid's columns and sizes, the sources a room
// yields, what a tile shows for each participant state, and that a new frame repaints only the
// tile that shows it.

#include "features/calls/tiles/call_tiles.h"
#include "platform/preferences/preferences_store.h"
#include "platform/rtc/fake_rtc.h"
#include "platform/rtc/rtc_video_view.h"
#include "platform/wake_lock/wake_lock.h"
#include "state/call_session.h"
#include "tests/support/paint_spy.h"
#include "tests/support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

namespace call_tiles_test {

namespace {

using platform::FakeRtcRoom;
using platform::RtcTrackSource;
using testing_support::pump;

// Checks the grid arithmetic on bare numbers first, then real tiles over a LiveKitRoom connected
// through a scripted client. In the fixture tests, changes made on the fake native room reach the
// LiveKitRoom, buildTileSources() turns its participants into keyed sources, and tile() builds a
// widget for one key. Tiles must therefore be requested after the participant or track exists and
// the event loop has been pumped. Tiles that already exist are also expected to follow later
// changes of the room.
TEST(CallGridSizes, ColumnsAndTileSizes) {
    // Two tiles in 1000x500 lose a 10 px gap, which leaves 495 each, and 495 * 9 / 16 is 278.4375.
    // Four in 1600x900 are bound by height: (900 - 10) / 2 is 445, and 445 * 16 / 9 is 791.11,
    // under the 795 that the width would allow.
    const struct {
        int count;
        double w, h;
        GridDims dims;
        QSizeF tile;
    } cases[] = {
        {1, 800, 300, {1, 1}, {800, 300}},        // one tile fills the area, whatever its shape
        {2, 1000, 500, {2, 1}, {495, 278.4375}},  // side by side, 16:9 after the gap
        {2, 500, 1000, {1, 2}, {278.4375, 495}},  // stacked 9:16 tiles
        {4, 1600, 900, {2, 2}, {791.1111111, 445}},
        {4, 1600, 450, {4, 1}, {392.5, 220.78125}},  // 4x1, 3x2 and 2x2 tie: the most columns win
        {5, 0, 0, {3, 2}, {0, 0}},                   // no area: ceil(sqrt(5)) columns
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " in " << c.w << "x" << c.h);
        EXPECT_EQ(gridDims(c.count, c.w, c.h), c.dims);
        const QSizeF tile = tileSizeFor(c.count, c.w, c.h);
        EXPECT_NEAR(tile.width(), c.tile.width(), 1e-6);
        EXPECT_NEAR(tile.height(), c.tile.height(), 1e-6);
    }
    // The enumerator needs its trailing underscore because auto is a keyword; the name must come
    // out without it.
    EXPECT_EQ(callLayoutName(CallLayout::auto_), QStringLiteral("CallLayout.auto"));
}

class CallTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This static reset runs before the room is built and again after it is destroyed, so that
        // what the class keeps outside its instances does not pass from one test to the next.
        LiveKitRoom::resetForTests();
        LkRoomEnv env;
        // The environment holds plain pointers to fixture members. They are declared before the
        // room, so they outlive it even if TearDown() does not get to run.
        env.session = &session;
        env.client = &client;
        env.preferences = &preferences;
        env.wakeLock = &wakeLock;
        room = std::make_unique<LiveKitRoom>(env, QStringLiteral("u1#desk"), QStringLiteral("call-7"),
                                             [this] { return token(); });
        // Blocks until the connection coroutine has finished, so test bodies start with a
        // connected room.
        QCoro::waitFor(room->connect());
        host.resize(1200, 800);
    }
    void TearDown() override {
        tiles.clear();
        room.reset();
        LiveKitRoom::resetForTests();
    }
    QCoro::Task<LkToken> token() {
        co_return LkToken{QStringLiteral("wss://media.example.org/rtc"), QStringLiteral("t")};
    }
    // The cast is unchecked and rests on the environment having given the room a FakeRtcClient.
    FakeRtcRoom &native() { return *static_cast<FakeRtcRoom *>(room->nativeRoom()); }
    // Looks the participant up afresh by identity; an identity the room does not hold gives null.
    LiveKitRoom::Participant person(const QString &identity) {
        for (const auto &p : room->participants())
            if (p->identity == identity) return p;
        return nullptr;
    }
    // Rebuilds the sources on each call and makes a new tile for the matching key, \"cam:\" or
    // \"screen:\" followed by the identity. An unknown key gives null. Both sizes are 16:9, and
    // the tile is a child of the host.
    CallTile *tile(const QString &key, bool compact = false, bool mirror = false) {
        for (const CallTileSource &source : buildTileSources(*room))
            if (source.key() == key) {
                auto *t = new CallTile(*room, source, compact, mirror, &host);
                t->resize(compact ? QSize(160, 90) : QSize(480, 270));
                tiles.append(t);
                return t;
            }
        return nullptr;
    }
    QStringList keys() {
        QStringList list;
        for (const CallTileSource &source : buildTileSources(*room)) list << source.key();
        return list;
    }

    platform::FakeRtcClient client;
    platform::FakeWakeLock wakeLock;
    CallSession session;
    platform::PreferencesStore preferences{QString()};
    std::unique_ptr<LiveKitRoom> room;
    QWidget host;
    QList<QPointer<CallTile>> tiles;
};

TEST_F(CallTilesTest, AloneTheRoomYieldsTheOwnCameraTileWithTheAvatar) {
    // Nothing has been published yet: the local participant gets a camera tile even without a
    // camera track.
    EXPECT_EQ(keys(), QStringList{"cam:u1#desk"});
    CallTile *own = tile("cam:u1#desk");
    EXPECT_EQ(own->label(), QStringLiteral("Вы"));
    EXPECT_TRUE(own->showsAvatar());
    EXPECT_FALSE(own->showsPicture());
}

TEST_F(CallTilesTest, ScreenTilesFollowAllCameraTilesAndCarryTheirOwnMarks) {
    native().addRemote(QStringLiteral("u2"), QStringLiteral("Мира"));
    native().addRemote(QStringLiteral("u3"))->name.clear();
    native().publishRemote(QStringLiteral("u2"), RtcTrackSource::screen);
    pump();
    // The screen of u2 comes after the camera of u3, not beside u2's own camera.
    EXPECT_EQ(keys(), (QStringList{"cam:u1#desk", "cam:u2", "cam:u3", "screen:u2"}));

    EXPECT_EQ(tile("cam:u3")->label(), QStringLiteral("u3")) << "no display name: the identity";
    CallTile *sharerCam = tile("cam:u2");
    EXPECT_EQ(sharerCam->label(), QStringLiteral("Мира"));
    EXPECT_TRUE(sharerCam->showsScreenChip());
    EXPECT_FALSE(sharerCam->showsLiveMark());
    CallTile *screen = tile("screen:u2");
    EXPECT_EQ(screen->label(), QStringLiteral("Мира · демонстрация"));
    EXPECT_TRUE(screen->showsPicture());
    EXPECT_TRUE(screen->showsLiveMark());
    EXPECT_FALSE(screen->showsScreenChip());
    CallTile *compact = tile("screen:u2", true);
    EXPECT_FALSE(compact->showsLiveMark()) << "only full-size tiles carry the corner marks";
    EXPECT_FALSE(tile("cam:u2", true)->showsScreenChip());
}

TEST_F(CallTilesTest, ScreenTilesShowOnlyTheMutedForMeMark) {
    native().addRemote(QStringLiteral("u2"), QStringLiteral("Мира"));
    native().publishRemote(QStringLiteral("u2"), RtcTrackSource::microphone, true);
    native().publishRemote(QStringLiteral("u2"), RtcTrackSource::screen);
    // Speech, a muted microphone and zero volume are all set on one person, so a mark absent from
    // the screen tile is absent because of the tile's kind, not for want of the state.
    native().setSpeaking(QStringLiteral("u2"), true);
    QCoro::waitFor(room->setParticipantVolume(person("u2"), 0));
    pump();
    host.show();
    CallTile *cam = tile("cam:u2");
    CallTile *screen = tile("screen:u2");
    host.show();
    pump();
    EXPECT_TRUE(cam->isSpeaking());
    EXPECT_TRUE(cam->showsEqualizer());
    EXPECT_TRUE(cam->showsMicOff());
    EXPECT_TRUE(cam->showsMutedForMe());
    EXPECT_FALSE(screen->isSpeaking());
    EXPECT_FALSE(screen->showsEqualizer());
    EXPECT_FALSE(screen->showsMicOff());
    EXPECT_TRUE(screen->showsMutedForMe()) << "the user's own choice shows on both tiles";
}

TEST_F(CallTilesTest, HiddenVideoShowsTheAvatarAndOnlyTheOwnCameraIsMirrored) {
    native().addRemote(QStringLiteral("u2"), QStringLiteral("Мира"));
    native().publishRemote(QStringLiteral("u2"), RtcTrackSource::camera);
    QCoro::waitFor(room->setCameraEnabled(true));
    pump();
    // Mirroring is requested here and must still be refused, because the camera is another
    // person's. The same tile object is checked again after the video is hidden, so it has to
    // update in place.
    CallTile *remote = tile("cam:u2", false, true);
    EXPECT_TRUE(remote->showsPicture());
    EXPECT_FALSE(remote->isMirrored());
    QCoro::waitFor(room->setVideoHidden(person("u2"), true));
    pump();
    EXPECT_TRUE(remote->showsAvatar());
    EXPECT_FALSE(remote->showsPicture()) << "the camera is still published";

    CallTile *own = tile("cam:u1#desk", false, true);
    EXPECT_TRUE(own->showsPicture());
    EXPECT_TRUE(own->isMirrored());
    EXPECT_FALSE(tile("cam:u1#desk", false, false)->isMirrored());
}

TEST_F(CallTilesTest, ANewFrameRepaintsOnlyItsTile) {
    native().addRemote(QStringLiteral("u2"), QStringLiteral("Мира"));
    native().addRemote(QStringLiteral("u3"), QStringLiteral("Олег"));
    // The publication is kept so that a frame can later be pushed straight into its track.
    const auto a = native().publishRemote(QStringLiteral("u2"), RtcTrackSource::camera);
    native().publishRemote(QStringLiteral("u3"), RtcTrackSource::camera);
    pump();
    auto *grid = new CallGrid(&host);
    grid->resize(1200, 800);
    CallTile *ta = tile("cam:u2");
    CallTile *tb = tile("cam:u3");
    grid->setTiles({ta, tb});
    host.show();
    // A window that is not exposed gets no paint events, so the test stops here if exposure fails.
    // The pump after it lets the first paints finish.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    pump(std::chrono::milliseconds(50));
    // The spies are installed only once the initial painting is over; otherwise those paints would
    // count as repaints caused by the frame. The second tile is watched twice, as its video view
    // and as the whole tile around it.
    testing_support::PaintSpy gridPaints(grid), aPaints(ta->videoView()), bPaints(tb->videoView()), bTile(tb);
    QImage frame(64, 36, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The frame goes directly to the track, with no change to the room, so any repaint comes from
    // the video path alone.
    std::static_pointer_cast<platform::RtcVideoTrack>(a->track)->pushFrame(frame);
    pump(std::chrono::milliseconds(50));
    EXPECT_FALSE(aPaints.regions.isEmpty());
    EXPECT_TRUE(bPaints.regions.isEmpty());
    EXPECT_TRUE(bTile.regions.isEmpty());
    EXPECT_TRUE(gridPaints.regions.isEmpty()) << "the grid under the tiles is not repainted";
}

}  // namespace

}  // namespace call_tiles_test

// The round video note's machine on the scripted engine with its start timer fired by hand: four
// previews at most and the queue, a hidden live tile's slot handed over, a tile hidden within 80 ms
// makes no player, a sender's foreign address, the held gate, and playing in the window's player
// (the preview pauses, the picture and the time follow it). The notes on real rows are in
// tiles_row_test.cpp.

#include "features/chat/bubble/circle_tile.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "support/ui_test.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace circle_tile_test {

using testing_support::pump;
using testing_support::waitUntil;
using namespace std::chrono;

namespace {

constexpr char kBase[] = "https://svc.example";

// The signing answer: the service's absolute, signed address.
QCoro::Task<QString> signNow(QString url) { co_return (url.startsWith("/") ? QString(kBase) + url : url) + "?sig=1"; }

Message roundNote(const QString &id, const QString &path, const QString &shape = "circle") {
    Message m;
    m.id = id;
    m.time = "12:01";
    m.seq = 1;
    m.circle = CircleVideo{.dur = "0:09", .path = path, .url = std::nullopt, .shape = shape};
    return m;
}

struct CircleFixture : ::testing::Test {
    CircleFixture() {
        AppStateEnv env;
        env.mediaEngine = &engine;
        state = std::make_unique<AppState>(std::move(env));
        QFile f(dir.filePath("note.mp4"));
        f.open(QIODevice::WriteOnly);
        f.write("clip");
        local = f.fileName();
    }
    ~CircleFixture() override {
        tiles.clear();
        state->dispose();
    }
    CircleTile &make(const QString &id, const QString &path) {
        auto tile = std::make_unique<CircleTile>(*state, roundNote(id, path), false, pool,
                                                 CircleMedia{.engine = &engine, .gate = &gate, .cache = nullptr});
        tile->serviceBase = kBase;
        tile->playableUrl = signNow;
        tiles.push_back(std::move(tile));
        return *tiles.back();
    }
    // Shows the tile and runs its start timer.
    void show(CircleTile &t) {
        t._onVisibilityChanged(1);
        ASSERT_TRUE(t.startPending());
        t.fireStartTimer();
        pump();
    }

    QTemporaryDir dir;
    QString local;
    platform::FakeMediaEngine engine;
    MediaGate gate;
    std::unique_ptr<AppState> state;
    CirclePreviewPool pool;
    std::vector<std::unique_ptr<CircleTile>> tiles;
};

TEST_F(CircleFixture, FourPreviewsLoopAndTheRestWaitForASlot) {
    for (int i = 0; i < 6; ++i) show(make(QString("r%1").arg(i), "/media/r" + QString::number(i) + ".mp4"));
    EXPECT_EQ(engine.playersMade, 4);
    EXPECT_EQ(pool._live.size(), 4u);
    EXPECT_EQ(pool._waiting.size(), 2u);
    platform::FakePlayer *first = engine.players.front().data();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->config.video);
    EXPECT_TRUE(first->calls.contains("volume:0"));
    EXPECT_TRUE(first->calls.contains("set:loop-file=inf"));
    EXPECT_TRUE(first->calls.contains(QString("open:") + kBase + "/media/r0.mp4?sig=1"))
        << first->calls.join(' ').toStdString();
    EXPECT_TRUE(tiles[0]->showsMuted());
    // A waiting tile shows no picture.
    EXPECT_TRUE(tiles[4]->picture().isNull());
    EXPECT_FALSE(tiles[4]->player());

    // Scrolled out: the live tile's player goes after the frame, and the first waiting tile gets it.
    tiles[1]->_onVisibilityChanged(0);
    EXPECT_FALSE(tiles[1]->player());
    pump();
    EXPECT_EQ(engine.playersMade, 5);
    EXPECT_TRUE(tiles[4]->player());
    EXPECT_FALSE(tiles[5]->player());
    EXPECT_TRUE(waitUntil([&] { return !engine.players[1] || engine.players[1]->disposed; }));
    EXPECT_EQ(engine.alive(), 4);
}

TEST_F(CircleFixture, HiddenWithin80msMakesNoPlayer) {
    CircleTile &t = make("r0", local);
    t._onVisibilityChanged(0.5);
    EXPECT_TRUE(t.startPending());
    t._onVisibilityChanged(0.05);  // 0.08 or less is hidden
    EXPECT_FALSE(t.startPending());
    pump(milliseconds(120));
    EXPECT_EQ(engine.playersMade, 0);
    // A report of hidden before the tile was ever seen changes nothing.
    CircleTile &u = make("r1", local);
    u._onVisibilityChanged(0);
    EXPECT_FALSE(u.visible());
    EXPECT_EQ(state->playback().circleMountCount(u.message()), 0);
    // Not reported yet after its first paint: it counts as visible.
    u.firstFrame();
    EXPECT_TRUE(u.visible());
    EXPECT_TRUE(u.startPending());
}

TEST_F(CircleFixture, AForeignOrUnsignedAddressHasNoSource) {
    const QString addresses[] = {"https://evil.example/media/x.mp4", "http://svc.example/media/x.mp4", "ftp://x/y",
                                 "relative/x.mp4", ""};
    for (const QString &a : addresses) {
        CircleTile &t = make("f", a);
        EXPECT_TRUE(t._src().isEmpty()) << a.toStdString();
        t._onVisibilityChanged(1);
        EXPECT_FALSE(t.startPending()) << a.toStdString();
        t._onTap();
    }
    pump();
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_FALSE(state->playback().nowPlaying);
    // The service's own media opens signed; a file this client recorded as it is.
    EXPECT_EQ(make("s", "/media/x.mp4")._src(), "/media/x.mp4");
    EXPECT_EQ(make("a", QString(kBase) + "/media/x.mp4")._src(), QString(kBase) + "/media/x.mp4");
    EXPECT_EQ(make("l", local)._src(), local);
}

TEST_F(CircleFixture, AHeldGateStopsPreviewsAndTheyStartAgainAfterIt) {
    CircleTile &t = make("r0", local);
    show(t);
    ASSERT_TRUE(t.player());
    gate.hold();
    EXPECT_FALSE(t.player());
    EXPECT_FALSE(t.startPending());
    gate.release();
    EXPECT_TRUE(t.startPending());
    t.fireStartTimer();
    pump();
    EXPECT_TRUE(t.player());
    EXPECT_EQ(engine.playersMade, 2);
}

TEST_F(CircleFixture, PlayingInTheWindowPlayerPausesThePreviewAndFollowsIt) {
    CircleTile &t = make("r0", local);
    t.setTargetSize(QSize(380, 380));
    show(t);
    platform::FakePlayer *preview = engine.last();
    preview->calls.clear();
    t._onTap();
    ASSERT_TRUE(waitUntil([&] { return state->playback().nowPlaying.has_value(); }));
    EXPECT_TRUE(preview->calls.contains("pause"));
    EXPECT_TRUE(t._mine());
    EXPECT_FALSE(t.showsMuted());
    platform::FakePlayer *app = engine.last();
    ASSERT_NE(app, preview);
    // The window player's picture renders at the tile's size and is what the tile shows.
    ASSERT_FALSE(engine.surfaces.isEmpty());
    platform::FakeVideoSurface *appSurface = engine.surfaces.last();
    ASSERT_TRUE(appSurface);
    EXPECT_EQ(appSurface->target, QSize(380, 380));
    appSurface->pushFrame();
    EXPECT_EQ(t.picture().size(), QSize(380, 380));
    app->emitDuration(seconds(125));
    pump();
    EXPECT_EQ(t.leftText(), "2:05");
    app->emitPosition(seconds(5));
    pump();
    EXPECT_EQ(t.leftText(), "2:00");
    EXPECT_NEAR(t.arcFraction(), 0.04, 1e-9);
    // A scrub at the right middle points to a quarter, and seeks there at its end.
    t._scrubTo(QPointF(190, 95));
    EXPECT_NEAR(t.arcFraction(), 0.25, 1e-9);
    app->calls.clear();
    t.scrubEnd();
    EXPECT_TRUE(waitUntil([&] { return app->calls.contains("seek:31250"); })) << app->calls.join(' ').toStdString();
    // Another clip takes the window's player: the preview loops again, silent, from the start.
    preview->calls.clear();
    state->playback().stop();
    pump();
    EXPECT_FALSE(t._mine());
    EXPECT_TRUE(preview->calls.contains("volume:0"));
    EXPECT_TRUE(preview->calls.contains("seek:0"));
    EXPECT_TRUE(preview->calls.contains("play"));
}

}  // namespace

}  // namespace circle_tile_test

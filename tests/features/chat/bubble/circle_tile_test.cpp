// The round video note's machine on the scripted engine with its start timer fired by hand: four
// previews at most and the queue, a hidden live tile's slot handed over, a tile hidden within 80 ms
// makes no player, a sender's foreign address, the held gate, playing in the window's player (the
// preview pauses, the picture and the time follow it), and the on-screen counts on real rows
// through scrolling and disposal; scrubbing past 8 on a row, and a tap at 8.

#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "support/ui_test.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::savePicture;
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

// ---- On rows -----------------------------------------------------------------------------------

struct CircleRows {
    explicit CircleRows(QList<Message> messages) {
        window.resize(600, 500);
        AppStateEnv env;
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), &window);
        state->settings.reduceMotion = true;
        Chat chat;
        chat.id = "c1";
        chat.name = "Лев";
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        state->msgs["c1"] = std::move(messages);
        list = new MessageRowList(*state, &window);
        list->setGeometry(0, 0, 600, 500);
        MessageRowPictures pictures;
        pictures.engine = &engine;
        pictures.gate = &gate;
        list->setPictures(pictures);
        window.show();
        pump();
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        pump();
    }
    ~CircleRows() {
        delete list;
        state->dispose();
    }
    int mounted() {
        int n = 0;
        for (const Message &m : state->msgs["c1"]) n += state->playback().circleMountCount(m);
        return n;
    }
    QRectF frame(int row) {
        const auto L = list->source().lastLayout(list->source().rowKey(row));
        return L ? L->circleBox.translated(list->list().rowRect(row).topLeft()) : QRectF();
    }
    platform::FakeMediaEngine engine;
    MediaGate gate;
    QWidget window;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;
};

TEST(CircleTileRows, MountCountsStayBalancedThroughScrollingAndDisposal) {
    QTemporaryDir dir;
    QList<Message> notes;
    for (int i = 0; i < 12; ++i) {
        QFile f(dir.filePath(QString("n%1.mp4").arg(i)));
        f.open(QIODevice::WriteOnly);
        notes << roundNote(QString("r%1").arg(i), f.fileName(), i % 2 ? "square" : "circle");
        notes.back().seq = i + 1;
    }
    {
        CircleRows f(notes);
        ASSERT_TRUE(waitUntil([&] { return f.list->circleTileCount() > 0; }));
        // Every visible tile counts once; no more than four previews after their timers.
        EXPECT_GT(f.mounted(), 0);
        EXPECT_LE(f.mounted(), f.list->circleTileCount());
        EXPECT_TRUE(waitUntil([&] { return f.engine.playersMade >= std::min(4, f.mounted()); }));
        savePicture(*f.list->list().viewport(), "circle_rows_previews");
        QScrollBar *bar = f.list->list().verticalScrollBar();
        for (int step = 0; step < 6; ++step) {
            bar->setValue(step % 2 ? bar->maximum() : 0);
            pump(milliseconds(100));
            int visible = 0;
            for (int r = 0; r < f.list->source().rowCount(); ++r) {
                CircleTile *t = f.list->circleTile(f.list->source().rowKey(r));
                if (t && t->visible()) ++visible;
            }
            EXPECT_EQ(f.mounted(), visible) << step;
            pump();
            EXPECT_LE(f.engine.alive(), 4) << step;
        }
        // A tap plays the note; a drag of 8 is still a tap, one of 9 scrubs.
        const int row = f.list->source().rowCount() - 1;
        const QRectF box = f.frame(row);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(f.list->list().viewport(), Qt::LeftButton, {}, box.center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return f.state->playback().nowPlaying.has_value(); }));
        platform::FakePlayer *app = f.engine.last();
        app->emitDuration(seconds(100));
        app->emitPlaying(true);
        pump();
        CircleTile *tile = f.list->circleTile(f.list->source().rowKey(row));
        ASSERT_TRUE(tile && tile->_mine());
        const auto drag = [&](QPointF from, QPointF to) {
            QWidget *vp = f.list->list().viewport();
            QTest::mousePress(vp, Qt::LeftButton, {}, from.toPoint());
            QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(vp, &move);
            QTest::mouseRelease(vp, Qt::LeftButton, {}, to.toPoint());
            pump();
        };
        app->calls.clear();
        drag(box.center() + QPointF(40, 0), box.center() + QPointF(48, 0));
        EXPECT_TRUE(waitUntil([&] { return app->calls.contains("pause"); })) << app->calls.join(' ').toStdString();
        EXPECT_TRUE(app->calls.filter("seek:").isEmpty());
        app->calls.clear();
        // From the right middle down to the bottom middle: half of the clip.
        drag(box.topLeft() + QPointF(180, 95), box.topLeft() + QPointF(95, 189));
        EXPECT_TRUE(waitUntil([&] { return !app->calls.filter("seek:").isEmpty(); }))
            << app->calls.join(' ').toStdString();
        EXPECT_NEAR(app->calls.filter("seek:").back().mid(5).toDouble(), 50000, 100);
        EXPECT_FALSE(app->calls.contains("pause"));
    }
}

TEST(CircleTileRows, DisposalCountsEveryTileOff) {
    QTemporaryDir dir;
    QFile file(dir.filePath("n.mp4"));
    file.open(QIODevice::WriteOnly);
    QList<Message> notes{roundNote("a", file.fileName()), roundNote("b", file.fileName(), "square")};
    notes[1].seq = 2;
    auto f = std::make_unique<CircleRows>(notes);
    ASSERT_TRUE(waitUntil([&] { return f->mounted() == 2; }));
    PlaybackService &player = f->state->playback();
    const QList<Message> kept = f->state->msgs["c1"];
    delete f->list;
    f->list = nullptr;
    for (const Message &m : kept) EXPECT_EQ(player.circleMountCount(m), 0);
    f->list = new MessageRowList(*f->state, &f->window);  // the fixture deletes one
}

}  // namespace

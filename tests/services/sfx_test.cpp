// The interface sounds over the scripted engine with a driven clock: how long each sound holds its
// player, the host's ring while a call holds the devices, one player per sound whatever the
// burst, and no player once the sounds have been quiet.

#include "platform/engine/method_channel.h"
#include "platform/media_player/fake_media_engine.h"
#include "services/sfx_io.h"
#include "state/completion.h"
#include "support/ui_test.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sfx_test {

using namespace std::chrono_literals;

namespace {

// Awaited signals resume their coroutines from the event loop, one hop at a time.
void pump() {
    // One hop may post the next, hence several rounds. Deferred deletes are sent by hand because
    // processEvents() does not deliver them outside a running event loop.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every wait of a sound is recorded and ends only when the test releases it.
struct DrivenClock {
    struct Wait {
        std::chrono::milliseconds span;
        // On the heap, so that the pointer a sleeping coroutine waits on stays valid when the
        // vector grows and moves its elements.
        std::unique_ptr<Completion> done = std::make_unique<Completion>();
    };
    std::vector<Wait> waits;

    // Runs up to the co_await at the call, so a wait is listed as soon as sleep() returns.
    QCoro::Task<> sleep(std::chrono::milliseconds span) {
        waits.push_back({span});
        co_await Completion::wait(waits.back().done.get());
    }
    // Walks by index and reads the size afresh, since a resumed sound may append to the vector.
    // Waits released earlier are completed once more.
    void releaseAll() {
        // Releasing may start more waits: go until none is pending.
        for (size_t i = 0; i < waits.size(); ++i) {
            waits[i].done->complete();
            pump();
        }
    }
    QList<qint64> spans() const {
        QList<qint64> out;
        for (const auto &w : waits) out << w.span.count();
        return out;
    }
};

class SfxTest : public ::testing::Test {
protected:
    // Each call gives a new environment over the same fixture objects. The gate reads held when it
    // is asked, so a test can switch it between two sounds. The fixture initializes the engine
    // only through ensureEngine, so initializeCalls shows whether a sound started it.
    SfxEnv env() {
        SfxEnv e;
        e.engine = &engine;
        e.pool = &pool;
        e.messenger = &messenger;
        e.gateHeld = [this] { return held; };
        e.ensureEngine = [this] { engine.initialize(); };
        e.sleep = std::bind_front(&DrivenClock::sleep, &clock);
        return e;
    }
    void TearDown() override {
        // The order matters: ending the waits turns playing sounds into idle ones, letGoIdle()
        // drops those, and the deferred deletes then remove what is left. Only after that must
        // both counts be zero.
        clock.releaseAll();
        pool.letGoIdle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(pool.players(), 0);
        EXPECT_EQ(engine.alive(), 0);
    }

    platform::FakeMediaEngine engine;
    // An hour's keep does not run out within a test, so an idle player stays in this pool until
    // letGoIdle().
    SfxPool pool{1h};
    platform::Messenger messenger;
    DrivenClock clock;
    bool held = false;
};

TEST_F(SfxTest, APlayerLivesItsLengthPlusAShortTail) {
    Sfx::send(env());
    platform::FakePlayer *player = engine.last();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->config.video);
    EXPECT_EQ(player->calls.first(), "open:assets/sounds/send.mp3");
    EXPECT_EQ(clock.spans(), QList<qint64>({2000})) << "waiting for the length";
    player->emitDuration(1200ms);
    pump();
    // The length of 1200 ms plus a tail of 300 ms gives the 1500; the first wait of 2000 is still
    // pending but no longer holds the sound.
    EXPECT_EQ(clock.spans(), QList<qint64>({2000, 1500}));
    EXPECT_TRUE(pool.playing(SfxPool::Sound::send));
    clock.waits[1].done->complete();
    pump();
    EXPECT_FALSE(pool.playing(SfxPool::Sound::send));
    EXPECT_FALSE(player->disposed) << "kept for the next shot";
}

TEST_F(SfxTest, ASoundThatNeverTellsItsLengthEndsAfterTheWaitAndTheDefaultTail) {
    Sfx::incoming(env());
    platform::FakePlayer *player = engine.last();
    // Ends the wait for the length with no duration told, so the default tail of 900 ms follows.
    clock.waits[0].done->complete();
    pump();
    EXPECT_EQ(clock.spans(), QList<qint64>({2000, 900}));
    clock.waits[1].done->complete();
    pump();
    EXPECT_FALSE(pool.playing(SfxPool::Sound::incoming));
    Sfx::incoming(env());
    EXPECT_EQ(engine.last(), player) << "the kept player plays the next shot";
    EXPECT_EQ(player->calls.count("open:assets/sounds/notification.mp3"), 2);
}

TEST_F(SfxTest, DuringACallTheHostPlaysItAndTheEngineIsNotStarted) {
    QStringList asked;
    messenger.setMethodCallHandler("tolvar/call_ring", [&](const QString &method, const QVariant &arg) {
        asked << method + ":" + arg.toString();
        return QVariant();
    });
    held = true;
    Sfx::incoming(env());
    Sfx::send(env());
    // The host gets the bare file name, without the assets/sounds folder that the engine's path
    // has.
    EXPECT_EQ(asked, QStringList({"once:notification.mp3", "once:send.mp3"}));
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_EQ(engine.initializeCalls, 0);

    messenger.setMethodCallHandler("tolvar/call_ring", [](const QString &, const QVariant &) -> QVariant {
        throw platform::PlatformError("bad_sound", "unknown");
    });
    Sfx::send(env());  // a refusal is swallowed
}

TEST_F(SfxTest, ABurstPlaysOneSoundOfEachKindAtATimeAndDropsTheShotsBetween) {
    for (int i = 0; i < 50; ++i) {
        Sfx::incoming(env());
        Sfx::send(env());
    }
    // The clock has released nothing yet, so the first shot of each kind still plays and the other
    // 49 find it busy.
    pump();
    EXPECT_EQ(engine.playersMade, 2) << "one player per sound";
    EXPECT_EQ(pool.players(SfxPool::Sound::incoming), 1);
    EXPECT_EQ(pool.players(SfxPool::Sound::send), 1);
    EXPECT_EQ(engine.last()->calls.count("open:assets/sounds/send.mp3"), 1) << "the shots while it played were dropped";
    clock.releaseAll();
    for (int i = 0; i < 3; ++i) {
        Sfx::incoming(env());
        clock.releaseAll();
    }
    EXPECT_EQ(engine.playersMade, 2) << "the quiet players play the later shots";
    EXPECT_EQ(engine.alive(), 2);
    pool.letGoIdle();
    EXPECT_EQ(engine.alive(), 0) << "none once the sounds are quiet";
}

TEST_F(SfxTest, AQuietPlayerGoesAfterItsKeepAndAFailedOneAtOnce) {
    // This pool's keep runs in real time, unlike the driven clock, so the test has to wait for the
    // player to go.
    SfxPool brief(10ms);
    SfxEnv e = env();
    e.pool = &brief;
    Sfx::send(e);
    clock.releaseAll();
    EXPECT_EQ(brief.players(), 1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return brief.players() == 0; }));
    EXPECT_EQ(engine.alive(), 0);

    engine.openError = [](const platform::MediaSource &) { return QString("missing"); };
    Sfx::send(env());
    pump();
    EXPECT_EQ(pool.players(), 0) << "a sound that does not open is let go at once";
    EXPECT_FALSE(pool.playing(SfxPool::Sound::send));
    EXPECT_EQ(engine.alive(), 0);

    SfxEnv none = env();
    none.pool = nullptr;
    Sfx::incoming(none);
    // One player was made for the brief pool and one for the sound that failed to open; the null
    // pool adds none.
    EXPECT_EQ(engine.playersMade, 2) << "a window without sound players plays nothing";
}

}  // namespace

}  // namespace sfx_test

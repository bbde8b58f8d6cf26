// The window's player over the scripted engine: starting, replacing and ending clips, speeds,
// volume, round-video mounts, sources that may not open, the equaliser and the tag cache.

#include "platform/engine/method_channel.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/media_gate.h"
#include "state/playback_service.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace playback_service_test {

using namespace std::chrono_literals;
using platform::FakeMediaEngine;
using platform::FakePlayer;
namespace {

// Carries a failure as a value. `error` is null when the task ended normally.
struct Done {
    std::exception_ptr error;
};

// Awaits inside the try block, so an exception from the task is stored instead of leaving through
// `waitFor` and ending the test. The task is moved in and lives in this coroutine until it is
// done.
QCoro::Task<Done> catching(QCoro::Task<> task) {
    Done done;
    try {
        co_await std::move(task);
    } catch (...) {
        done.error = std::current_exception();
    }
    co_return done;
}

// Runs the event loop until the task ends. With `holdOpens` set, a start would not end by itself,
// so those tests keep the returned task and call `finishOpen` instead of using this.
Done run(QCoro::Task<> task) { return QCoro::waitFor(catching(std::move(task))); }

// Rethrowing is how the type behind an exception pointer is found. No error and an error of
// another type both give false.
bool threwOpenError(const Done &done) {
    try {
        if (done.error) std::rethrow_exception(done.error);
    } catch (const platform::MediaOpenError &) {
        return true;
    } catch (...) {}
    return false;
}

// An empty id leaves `m.id` unset, which makes a local message that has to be recognised in some
// other way. The default "0:07" is the length that counts before the engine reports one.
Message voiceNote(const QString &id, const QString &path, const QString &dur = "0:07") {
    Message m;
    if (!id.isEmpty()) m.id = id;
    VoiceData v;
    v.path = path;
    v.dur = dur;
    m.voice = v;
    return m;
}

Message roundVideo(const QString &id, const QString &path) {
    Message m;
    if (!id.isEmpty()) m.id = id;
    CircleVideo c;
    c.path = path;
    c.dur = "0:12";
    m.circle = c;
    return m;
}

// The files are equal in every field set here, so a test can tell them apart by index alone.
Message withSongs(const QString &id, int count) {
    Message m;
    m.id = id;
    for (int i = 0; i < count; ++i) {
        MediaFile f;
        f.name = "song.mp3";
        f.url = "https://media.example/song.mp3";
        f.dur = "3:00";
        m.media.append(f);
    }
    return m;
}

// Objects released with `deleteLater` may stay pending when `processEvents` is called outside a
// running loop, so their deletion is sent explicitly. Three passes let a finished step queue the
// next one.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Wires the service to a scripted engine, a gate and a messenger that writes down the audio-focus
// calls. The order of members matters: the service is declared last, so it is destroyed first,
// while the engine, gate and messenger it points to still exist.
class PlaybackTest : public ::testing::Test {
protected:
    PlaybackTest() {
        // The handler is in place before the service is made, so no focus call can be missed. It
        // returns an empty value and serves just to record the method names.
        messenger.setMethodCallHandler("tolvar/playback_focus", [this](const QString &method, const QVariant &) {
            focus << method;
            return QVariant();
        });
        service =
            std::make_unique<PlaybackService>(PlaybackEnv{.engine = &engine, .gate = &gate, .messenger = &messenger});
    }
    // Gives the player made last. A test that needs an earlier one must keep its pointer before
    // starting the next clip.
    FakePlayer *player() { return engine.last(); }

    FakeMediaEngine engine;
    MediaGate gate;
    platform::Messenger messenger;
    QStringList focus;
    std::unique_ptr<PlaybackService> service;
};

TEST_F(PlaybackTest, VoiceNotePlaysWithRateVolumeAndFocusAndStopsOnce) {
    // Rate and volume are set while nothing plays. They have to be remembered and applied after
    // the open, which is what the call list below shows.
    service->setSpeed(1.5);
    service->setVolume(0.4);
    run(service->playVoice("c1", voiceNote("m1", "/tmp/n.ogg"), QString("Bob")));
    ASSERT_TRUE(service->nowPlaying);
    EXPECT_EQ(service->nowPlaying->kind, PlaybackKind::voice);
    EXPECT_EQ(service->duration().value(), 7s) << "the stated length until the engine knows better";
    ASSERT_TRUE(player());
    EXPECT_FALSE(player()->config.video);
    // The order counts: the source is opened, playback begins, then rate and volume follow. The
    // engine's volume runs to 100, so 0.4 becomes 40.
    EXPECT_EQ(player()->calls, QStringList({"open:/tmp/n.ogg", "playing", "rate:1.5", "volume:40"}));
    EXPECT_EQ(focus, QStringList({"gain"}));

    // The engine's 9 seconds replace the 7 taken from the message text.
    player()->emitPosition(2s);
    player()->emitDuration(9s);
    EXPECT_EQ(service->position().value(), 2s);
    EXPECT_EQ(service->duration().value(), 9s);

    // The spy is created after the start, so it counts the notifications of stopping and none from
    // before.
    QSignalSpy changes(service.get(), &PlaybackService::changed);
    run(service->stop());
    EXPECT_FALSE(service->nowPlaying);
    EXPECT_EQ(service->position().value(), 0us);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(focus, QStringList({"gain", "drop"}));
    run(service->stop());
    EXPECT_EQ(changes.size(), 1) << "stop while idle notifies nobody";
    EXPECT_EQ(engine.alive(), 0);
}

TEST_F(PlaybackTest, AStartingVideoPausesOnlyAClipThatPlays) {
    // With no clip, yielding must not create a player just to pause it.
    run(service->yieldToVideo());
    EXPECT_EQ(engine.alive(), 0) << "nothing current: nothing to pause";
    run(service->playVoice("c1", voiceNote("m1", "/tmp/n.ogg"), std::nullopt));
    ASSERT_TRUE(service->playing);
    // The calls made while starting are dropped, so the list that follows holds what yielding did.
    player()->calls.clear();
    run(service->yieldToVideo());
    EXPECT_FALSE(service->playing);
    EXPECT_EQ(player()->calls, QStringList{"pause"});
    run(service->yieldToVideo());
    EXPECT_EQ(player()->calls, QStringList{"pause"}) << "a paused clip is left alone";
    EXPECT_TRUE(service->nowPlaying) << "the clip stays current, to be resumed";
}

TEST_F(PlaybackTest, FastValuesStayOutOfTheGeneralNotification) {
    run(service->playVoice("c1", voiceNote("m1", "/tmp/n.ogg"), std::nullopt));
    QSignalSpy changes(service.get(), &PlaybackService::changed);
    // Position and duration have observable values of their own. They change often during
    // playback, so they must not trigger `changed`, which announces the service's general state.
    player()->emitPosition(1s);
    player()->emitDuration(3s);
    EXPECT_EQ(changes.size(), 0);
}

TEST_F(PlaybackTest, ASecondVoiceNoteBeforeTheFirstOpenedLeavesOnlyTheSecond) {
    engine.holdOpens = true;
    // The first start is still waiting in its open; the second replaces it.
    auto first = service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt);
    // Has to be read now, because after the second start `player()` returns the other one.
    FakePlayer *a = player();
    auto second = service->playVoice("c1", voiceNote("m2", "/tmp/b.ogg"), std::nullopt);
    FakePlayer *b = player();
    ASSERT_NE(a, b);
    // The replacement disposes of the first player at once and does not wait for its open to end.
    EXPECT_TRUE(a->disposed);
    // The second open is completed by hand. Rate and volume come after the open, so "rate:1" in a
    // call list tells which of the two starts went on.
    b->finishOpen();
    settle();
    EXPECT_EQ(service->nowPlaying->message.id, QString("m2"));
    EXPECT_TRUE(b->calls.contains("rate:1"));
    EXPECT_FALSE(a->calls.contains("rate:1")) << "a superseded start does nothing after its open";
    // Events of the disposed player are not heard.
    EXPECT_EQ(engine.alive(), 1);
}

// The first completion clears `playing` and drops the focus, and the repeated one must change
// nothing. Otherwise a handler that starts the next clip would run twice.
TEST_F(PlaybackTest, ACompletionHeardTwiceCallsTheHandlerOnce) {
    int completions = 0;
    service->onCompleted = [&](const NowPlaying &clip) {
        ++completions;
        EXPECT_EQ(clip.message.id, QString("m1"));
    };
    run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt));
    player()->emitCompleted();
    player()->emitCompleted();
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(service->playing);
    EXPECT_TRUE(service->nowPlaying) << "kept until the handler acts";
    EXPECT_EQ(focus, QStringList({"gain", "drop"}));

    // With the handler gone, the end of the clip has to clear `nowPlaying` itself.
    service->onCompleted = nullptr;
    run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt));
    player()->emitCompleted();
    EXPECT_FALSE(service->nowPlaying) << "without a handler the end stops";
}

TEST_F(PlaybackTest, VoiceNoteErrorsAndMissingPathsStopOrDoNothing) {
    // An empty path is turned away before a player is made, so the engine is not touched.
    run(service->playVoice("c1", voiceNote("m1", ""), std::nullopt));
    EXPECT_EQ(engine.playersMade, 0);

    // The callback returns an error text, and a text makes the open fail. Setting it back to null
    // lets the next open succeed.
    engine.openError = [](const platform::MediaSource &) { return QString("no such file"); };
    const auto outcome = run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt));
    EXPECT_FALSE(outcome.error) << "a voice note's failure does not reach the caller";
    EXPECT_FALSE(service->nowPlaying);

    engine.openError = nullptr;
    run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt));
    // An error after a successful open ends the clip just like a failed open does.
    player()->emitError("decoder");
    EXPECT_FALSE(service->nowPlaying);
}

// Unlike a voice note, these two hand the open failure on to the caller. The state must already be
// reset by then: no current clip, no buffering sign, no video controller and no player left alive.
TEST_F(PlaybackTest, RoundVideoAndMusicThatFailToOpenStopBeforeTheFailureGoesOn) {
    engine.openError = [](const platform::MediaSource &) { return QString("404"); };
    const auto circle = run(service->playCircle("c1", roundVideo("r1", "https://media.example/r.mp4"), std::nullopt));
    EXPECT_TRUE(threwOpenError(circle));
    EXPECT_FALSE(service->nowPlaying);
    EXPECT_FALSE(service->buffering().value());
    EXPECT_FALSE(service->videoController());

    const auto music =
        run(service->playMusic("c1", withSongs("s1", 1), 0, "https://media.example/song.mp3", std::nullopt));
    EXPECT_TRUE(threwOpenError(music));
    EXPECT_FALSE(service->nowPlaying);
    EXPECT_EQ(engine.alive(), 0);
}

TEST_F(PlaybackTest, OnlyHttpsAbsoluteFilesAssetsReachTheEngine) {
    struct Case {
        const char *source;
        bool opens;
    } cases[] = {
        {"https://media.example/r.mp4", true},
        {"/home/u/clip.mp4", true},
        {"asset:///assets/sounds/send.mp3", true},
        {"http://media.example/r.mp4", false},
        {"file:///etc/passwd", false},
        {"lavfi://sine", false},
        {"edl://a.mp4,0,1", false},
        {"clips/r.mp4", false},
        {"/media/abc.mp4", false},
        {"asset:///../secret", false},
        {"https://", false},
        {"memory://x", false},
    };
    for (const Case &c : cases) {
        // The count is taken first, because `player()` could otherwise return the player of an
        // earlier row and make a refused source look opened.
        const int before = engine.playersMade;
        const auto outcome = run(service->playCircle("c1", roundVideo("r1", c.source), std::nullopt));
        EXPECT_EQ(!outcome.error, c.opens) << c.source;
        FakePlayer *made = engine.playersMade > before ? player() : nullptr;
        // A player may be made without being given a source, so the test asks whether something
        // was opened and not whether a player exists.
        const bool reached = made && made->opened.has_value();
        EXPECT_EQ(reached, c.opens) << c.source;
        if (!c.opens) {
            EXPECT_FALSE(service->nowPlaying) << c.source;
        }
        // Stops the clip so that the next row starts with nothing current.
        run(service->stop());
    }
}

TEST_F(PlaybackTest, RoundVideoBuffersUntilOpenAndMountsDecideTheFloatingVideo) {
    engine.holdOpens = true;
    const Message video = roundVideo("r1", "https://media.example/r.mp4");
    // The task is kept and not run to its end, so the state during the open can be looked at.
    auto start = service->playCircle("c1", video, std::nullopt);
    EXPECT_TRUE(service->buffering().value());
    ASSERT_TRUE(service->videoController());
    player()->finishOpen();
    settle();
    EXPECT_FALSE(service->buffering().value());
    // The first position shows that frames are being played. From then on a buffering report must
    // not bring the loading sign back.
    player()->emitPosition(1s);
    player()->emitBuffering(true);
    EXPECT_FALSE(service->buffering().value()) << "a late buffering report after the first position is ignored";

    EXPECT_TRUE(service->pipVisible());
    // Mounts are counted. Two mounts and one unmount leave one place showing the video, so the
    // floating one stays hidden; the second unmount brings the count to 0 and it returns.
    service->mountCircle(video);
    service->mountCircle(video);
    service->unmountCircle(video);
    EXPECT_FALSE(service->pipVisible());
    service->unmountCircle(video);
    EXPECT_TRUE(service->pipVisible());

    run(service->stop());
    EXPECT_FALSE(service->pipVisible());
}

TEST_F(PlaybackTest, SpeedsClampRoundAndToggle) {
    // Speeds are kept between 0.5 and 2.0 and rounded to two decimals, so 3 becomes 2.0 and 1.234
    // becomes 1.23. Labels leave out zeros at the end, hence "2X" and not "2.00X".
    struct Case {
        double set;
        double speed;
        const char *label;
    } cases[] = {{3, 2.0, "2X"}, {0.2, 0.5, "0.5X"}, {1.234, 1.23, "1.23X"}, {0.75, 0.75, "0.75X"}, {1.5, 1.5, "1.5X"}};
    for (const Case &c : cases) {
        service->setSpeed(c.set);
        EXPECT_DOUBLE_EQ(service->speed, c.speed) << c.set;
        EXPECT_EQ(service->speedLabel(), c.label) << c.set;
    }

    // A new service, because the table above has already changed the rate that the shared one
    // would switch to. Untouched, the toggle goes between 1.0 and 2.0.
    PlaybackService fresh(PlaybackEnv{.engine = &engine});
    fresh.toggleSpeed();
    EXPECT_DOUBLE_EQ(fresh.speed, 2.0);
    fresh.toggleSpeed();
    EXPECT_DOUBLE_EQ(fresh.speed, 1.0);
    fresh.setSpeed(1.5);
    fresh.setSpeed(1.0);
    fresh.toggleSpeed();
    EXPECT_DOUBLE_EQ(fresh.speed, 1.5) << "setSpeed(1.0) keeps the last other rate";
    fresh.toggleSpeed();
    EXPECT_DOUBLE_EQ(fresh.speed, 1.0);
}

TEST_F(PlaybackTest, VolumeAndMuteReachThePlayer) {
    run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg"), std::nullopt));
    service->setVolume(0);
    // Volume 0 and mute are separate: the player is silent but the flag stays off.
    EXPECT_FALSE(service->muted);
    EXPECT_DOUBLE_EQ(player()->volume, 0);
    // Turns mute on, so the next line can show that choosing a volume turns it off again.
    service->toggleMuted();
    service->setVolume(0.4);
    EXPECT_FALSE(service->muted) << "a volume above zero unmutes";
    EXPECT_DOUBLE_EQ(player()->volume, 40);
    service->toggleMuted();
    EXPECT_DOUBLE_EQ(player()->volume, 0);
}

TEST_F(PlaybackTest, SeekingByFraction) {
    // With no clip there is nothing to seek, and the fraction has to be 0 and not a division by an
    // unknown length.
    run(service->seekFraction(0.5));
    EXPECT_EQ(service->fraction(), 0.0);

    // The stated length "x" holds no number, and the engine has not reported one either, so the
    // half cannot be turned into a time.
    run(service->playVoice("c1", voiceNote("m1", "/tmp/a.ogg", "x"), std::nullopt));
    run(service->seekFraction(0.5));
    EXPECT_FALSE(player()->calls.contains("seek:0")) << "nothing knows a duration";
    EXPECT_EQ(service->fraction(), 0.0);

    // The engine now knows a length but has sent no event about it. Seeking has to ask for it: a
    // quarter of 10 s is 2500 ms.
    player()->knownDuration = 10s;
    run(service->seekFraction(0.25));
    EXPECT_EQ(service->duration().value(), 10s) << "the engine's duration is published";
    EXPECT_TRUE(player()->calls.contains("seek:2500"));
    EXPECT_DOUBLE_EQ(service->fraction(), 0.25);
    // The fraction 7 is cut to 1, which gives the full 10000 ms.
    run(service->seekFraction(7));
    EXPECT_TRUE(player()->calls.contains("seek:10000")) << "clamped to the end";
}

// Copies of a message must count as the same clip, yet the two equal songs inside one message must
// not. Identity therefore rests on the message and the file index and not on comparing file
// contents.
TEST_F(PlaybackTest, ClipIdentityIsByViewKeyAndFileIndex) {
    const Message song = withSongs("s1", 2);
    run(service->playMusic("c1", song, 1, "https://media.example/song.mp3", std::nullopt));
    EXPECT_TRUE(service->isCurrentFile(song, 1));
    EXPECT_FALSE(service->isCurrentFile(song, 0)) << "an equal file at another index is not current";
    const Message twin = withSongs("s1", 2);  // a copy from another timeline read
    EXPECT_TRUE(service->isCurrentFile(twin, 1)) << "the same id names the same message";
    Message other = withSongs("s2", 2);
    EXPECT_FALSE(service->isCurrentFile(other, 1)) << "an equal file of another message";

    // Local round videos without an id match by path; local messages without either by object.
    EXPECT_TRUE(PlaybackService::sameClip(roundVideo("", "/tmp/r.mp4"), roundVideo("", "/tmp/r.mp4")));
    const Message local = voiceNote("", "/tmp/v.ogg");
    local.viewKey();  // as the list does before anyone can tap it; copies then share the key
    const Message copy = local;
    EXPECT_TRUE(PlaybackService::sameClip(local, copy));
    EXPECT_FALSE(PlaybackService::sameClip(local, voiceNote("", "/tmp/v.ogg")));
    // The same id with another path is a different clip, so the id alone does not decide for voice
    // notes.
    EXPECT_FALSE(PlaybackService::sameClip(voiceNote("m1", "/a.ogg"), voiceNote("m1", "/b.ogg")));
}

// Tag names are matched without regard to case and outer spaces are trimmed. With no plain artist
// tag, the album artist is used.
TEST_F(PlaybackTest, MusicMetadataGivesTitleAndArtist) {
    engine.metadata = R"({"TITLE":"  Night Drive ","Album_Artist":"Neon"})";
    run(service->playMusic("c1", withSongs("s1", 1), 0, "https://media.example/song.mp3", std::nullopt));
    settle();
    EXPECT_EQ(service->title, QString("Night Drive"));
    EXPECT_EQ(service->artist, QString("Neon"));
    // Music gets a player with video enabled, while a voice note's is made without it.
    EXPECT_TRUE(player()->config.video);
}

TEST_F(PlaybackTest, EngineStartsOnceAndNotWhileTheGateIsHeld) {
    FakeMediaEngine other;
    // While the gate is held the start is put off, and `initialize` is not even tried.
    gate.hold();
    ensureMediaEngine(&gate, other);
    EXPECT_EQ(other.initializeCalls, 0);
    gate.release();
    // The failing call counts as the first attempt and is not remembered as a start. The next one
    // succeeds as the second, and the last call finds the engine running and adds nothing.
    other.failInitialize = true;
    ensureMediaEngine(&gate, other);
    other.failInitialize = false;
    ensureMediaEngine(&gate, other);
    ensureMediaEngine(&gate, other);
    EXPECT_EQ(other.initializeCalls, 2) << "a failed start is tried again, a good one once";
    EXPECT_EQ(gate.tick().value(), 2);
}

TEST(ClipFunctions, DurationsAndLabels) {
    // Minutes and seconds, so "1:05" is 60 + 5. Three parts give 0, but an unreadable minute
    // counts as 0 and the seconds are kept.
    EXPECT_EQ(parseClipDur("1:05"), 65s);
    EXPECT_EQ(parseClipDur("1:2:3"), 0s);
    EXPECT_EQ(parseClipDur(""), 0s);
    EXPECT_EQ(parseClipDur("x:30"), 30s);
    // Negative lengths show as zero, and 10 hours, which would be 600 minutes, are cut to the
    // largest label "599:59".
    EXPECT_EQ(fmtClip(-5s), "0:00");
    EXPECT_EQ(fmtClip(65s), "1:05");
    EXPECT_EQ(fmtClip(10h), "599:59");
    EXPECT_EQ(fmtSpeed(1.0), "1");
    EXPECT_EQ(fmtSpeed(1.25), "1.25");
    MediaFile f;
    f.name = "a.flac";
    EXPECT_TRUE(isAudioFile(f));
    // The extension no longer says audio, so the type alone has to decide. Removing it below turns
    // the answer to no.
    f.name = "a.txt";
    f.mime = "audio/x-whatever";
    EXPECT_TRUE(isAudioFile(f));
    f.mime.reset();
    EXPECT_FALSE(isAudioFile(f));
}

}  // namespace

}  // namespace playback_service_test

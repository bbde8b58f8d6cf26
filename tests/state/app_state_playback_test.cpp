// The playback glue of a window's AppState over the scripted engine: the chat's clips in order,
// what follows the end of a clip, stepping, the jump to the playing message, the shared
// equaliser, the update check and titles.

#include "build_info.h"
#include "platform/media_player/fake_media_engine.h"
#include "services/sfx_io.h"
#include "services/update_service.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/playback_service.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace app_state_playback_test {

namespace {

// Plays clips on an AppState wired to a fake media engine and checks what plays next, what a jump
// targets and which toasts and titles appear. A test fills the timeline of a chat, starts a clip
// with play(), finishes it with endClip() and reads the outcome as a short text from playingId().
// Playback moves on through queued events, so both helpers end with five rounds of the event loop,
// deferred deletions included. A test that calls the state directly has to settle by itself before
// it looks at the player.
void settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The id goes into the path as well, so two notes never share a source: voice("v1") plays
// "/tmp/v.ogg#v1".
Message voice(const QString &id, const QString &path = "/tmp/v.ogg") {
    Message m;
    m.id = id;
    VoiceData v;
    v.path = path + "#" + id;
    m.voice = v;
    return m;
}

Message circle(const QString &id) {
    Message m;
    m.id = id;
    CircleVideo c;
    c.path = "https://media.example/" + id + ".mp4";
    m.circle = c;
    return m;
}

// Songs take the file indexes from 0 and a PDF follows them: music("a", 2) has three files, of
// which 0 and 1 can play.
Message music(const QString &id, int songs = 1) {
    Message m;
    m.id = id;
    for (int i = 0; i < songs; ++i) {
        MediaFile f;
        f.name = QString("%1-%2.mp3").arg(id).arg(i);
        f.url = "https://media.example/" + f.name;
        m.media.append(f);
    }
    MediaFile doc;
    doc.name = "notes.pdf";
    doc.url = QString("https://media.example/notes.pdf");
    m.media.append(doc);
    return m;
}

class PlaybackGlueTest : public ::testing::Test {
protected:
    PlaybackGlueTest() {
        AppStateEnv env;
        env.mediaEngine = &engine;
        env.sfxPool = &sounds;
        env.updates = &updates;
        state = std::make_unique<AppState>(std::move(env));
        Chat chat;
        chat.id = "c1";
        chat.name = "Team";
        state->chats = {chat};
    }
    // The state is disposed here, while the engine, the sound pool and the update service it
    // points to still exist.
    ~PlaybackGlueTest() override { state->dispose(); }

    // Gives "-" when nothing plays, "?" for a message without id, and adds the file index for
    // music: the second song of "a" reads "a/1".
    QString playingId() {
        const auto &now = state->playback().nowPlaying;
        if (!now) return "-";
        return now->message.id.value_or("?") + (now->file ? QString("/%1").arg(now->fileIndex) : QString());
    }
    void endClip() {
        engine.last()->emitCompleted();
        settle();
    }
    // A file of -1 stands for the voice note or round video of the message itself; music needs the
    // index of the song.
    void play(const QString &chat, const Message &m, int file = -1) {
        state->_playClip(chat, AppState::PlayableClip{m, file});
        settle();
    }

    platform::FakeMediaEngine engine;
    SfxPool sounds;
    // Its base is no https address: every check ends at once and finds no release.
    UpdateService updates{UpdateEnv{}};
    // Declared last so that it is destroyed first: the environment holds plain pointers to the
    // members above.
    std::unique_ptr<AppState> state;
};

TEST_F(PlaybackGlueTest, VoiceNotesContinueToTheNextVoiceNotePassingRoundVideos) {
    state->msgs.insert("c1", {voice("v1"), circle("r1"), voice("v2")});
    const auto clips = state->_playableClips("c1");
    // The round video counts as a clip here, so its absence below comes from the rule for
    // continuing and not from the list.
    ASSERT_EQ(clips.size(), 3);
    play("c1", state->msgs["c1"][0]);
    EXPECT_EQ(playingId(), "v1");
    endClip();
    EXPECT_EQ(playingId(), "v2");
    endClip();
    EXPECT_EQ(playingId(), "-") << "after the last voice note playback stops";
}

TEST_F(PlaybackGlueTest, MusicContinuesToTheNextAudioFileAndRoundVideosStop) {
    state->msgs.insert("c1", {music("a", 2), voice("v1"), music("b")});
    EXPECT_EQ(state->_playableClips("c1").size(), 4) << "the document is no clip";
    // Starts at the last song of "a", so the end of the clip has to leave the message: a/1, past
    // v1, to b/0.
    play("c1", state->msgs["c1"][0], 1);
    EXPECT_EQ(playingId(), "a/1");
    endClip();
    EXPECT_EQ(playingId(), "b/0") << "the voice note between is passed over";

    // Replaces the whole timeline of the chat. A voice note follows the round video, so the stop
    // is not merely the end of the list.
    state->msgs.insert("c1", {circle("r1"), voice("v9")});
    play("c1", state->msgs["c1"][0]);
    endClip();
    EXPECT_EQ(playingId(), "-") << "a round video never continues";
}

TEST_F(PlaybackGlueTest, AClipRemovedFromTheTimelineStopsAtItsEnd) {
    state->msgs.insert("c1", {voice("v1"), voice("v2")});
    play("c1", state->msgs["c1"][0]);
    // The playing note leaves the list while v2 stays in it: without its own place there is no
    // next clip to work out.
    state->msgs["c1"].removeFirst();
    endClip();
    EXPECT_EQ(playingId(), "-");
}

TEST_F(PlaybackGlueTest, SteppingMovesAnySortAndStopsAtTheEnds) {
    state->playAdjacentClip(1);
    EXPECT_EQ(engine.playersMade, 0) << "nothing plays: nothing to step";
    state->msgs.insert("c1", {voice("v1"), circle("r1"), music("a")});
    play("c1", state->msgs["c1"][0]);
    state->playAdjacentClip(-1);
    settle();
    EXPECT_EQ(playingId(), "v1") << "previous on the first does nothing";
    state->playAdjacentClip(1);
    settle();
    EXPECT_EQ(playingId(), "r1");
    state->playAdjacentClip(1);
    settle();
    EXPECT_EQ(playingId(), "a/0");
    // Players are counted because starting the last clip again would still read "a/0" and go
    // unnoticed.
    const int made = engine.playersMade;
    state->playAdjacentClip(1);
    settle();
    EXPECT_EQ(engine.playersMade, made) << "next on the last does nothing";
}

TEST_F(PlaybackGlueTest, JumpingToThePlayingMessage) {
    Chat other;
    other.id = "c2";
    other.name = "Other";
    state->chats.append(other);
    state->msgs.insert("c1", {voice("v1")});
    Message local = voice("");
    // No id at all is a different case from an empty one, so the value is taken out.
    local.id.reset();
    state->msgs.insert("c2", {voice("x0"), local});
    state->openChat.activeChatId = "c1";

    play("c1", state->msgs["c1"][0]);
    state->jumpToPlaybackMessage();
    EXPECT_EQ(state->search.jumpTarget, QString("v1"));
    EXPECT_EQ(state->openChat.activeChatId, "c1") << "in the open chat only the list scrolls";

    state->search.jumpTarget.reset();
    // Called on the stored message for its effect, before play() receives it; the result is not
    // used.
    state->msgs["c2"][1].viewKey();
    play("c2", state->msgs["c2"][1]);
    state->jumpToPlaybackMessage();
    EXPECT_EQ(state->openChat.activeChatId, "c2") << "another chat opens at the message";
    EXPECT_EQ(state->search.jumpTarget, QString("idx:1")) << "a message without id is found by its place";

    Message profileTrack = music("profile-music");
    state->playback().playMusic("profile", profileTrack, 0, "https://media.example/p.mp3", std::nullopt);
    settle();
    // The jump before left "idx:1" behind, which would hide whether this one sets a target.
    state->search.jumpTarget.reset();
    state->jumpToPlaybackMessage();
    EXPECT_FALSE(state->search.jumpTarget) << "profile music never jumps";
}

TEST_F(PlaybackGlueTest, SharedEqualiserUpdateCheckTitlesAndMissingSources) {
    state->applyEqShare({4, 2});
    EXPECT_TRUE(state->playback().eqEnabled);
    EXPECT_EQ(state->playback().eqGains[0], 4);
    EXPECT_EQ(state->composer.toast, "Эквалайзер применён");
    // One gain given: the other nine bands are filled with 0.
    EXPECT_EQ(*AppState::parseEqShare("tolvar://eq?g=1"), QList<double>({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(state->eqShareText().startsWith("tolvar://eq?on=true&g=4.0,2.0,"));

    QCoro::waitFor(state->checkForUpdates());
    EXPECT_EQ(state->composer.toast, "У вас последняя версия (" + QString::fromLatin1(buildinfo::version()) + ")");

    Message mine = voice("m1");
    // The own message wins first, then the sender's name, and without either the name of the chat,
    // "Team".
    mine.out = true;
    Message theirs = voice("m2");
    theirs.sender = "Bob";
    Message anonymous = voice("m3");
    EXPECT_EQ(state->playbackTitleFor("c1", mine), "Вы");
    EXPECT_EQ(state->playbackTitleFor("c1", theirs), "Bob");
    EXPECT_EQ(state->playbackTitleFor("c1", anonymous), "Team");

    // A file with neither address nor path ends in a toast before a player is made.
    Message bare;
    MediaFile f;
    f.name = "x.mp3";
    bare.media = {f};
    state->playMusicFile(bare, 0);
    EXPECT_EQ(state->composer.toast, "Файл недоступен");
    EXPECT_EQ(engine.playersMade, 0);

    // With both sources set, the relative address is completed to an https one and the local path
    // is left aside.
    MediaFile both;
    both.url = QString("/media/s.mp3");
    both.path = QString("/home/u/s.mp3");
    EXPECT_TRUE(AppState::_musicSrc(both).startsWith("https://")) << "the server address first";
    EXPECT_TRUE(AppState::_musicSrc(both).endsWith("/media/s.mp3"));
}

TEST_F(PlaybackGlueTest, InterfaceSoundsUseTheWindowsEngineAndPool) {
    state->sfxSend();
    ASSERT_TRUE(engine.last());
    EXPECT_EQ(engine.last()->calls.first(), "open:assets/sounds/send.mp3");
    EXPECT_TRUE(sounds.playing(SfxPool::Sound::send));
}

}  // namespace

}  // namespace app_state_playback_test

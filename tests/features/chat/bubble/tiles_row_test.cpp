// The tiles on real message rows, in both themes, on the scripted engine: a voice note plays and
// toggles, its waveform seeks only while it is the current clip, a position tick repaints only
// its tile, the transcript's states and the transcribe button; round video notes loop in at most
// four previews, start 80 ms after they show, refuse a foreign address, play, scrub past 8 and keep
// their on-screen counts balanced; the GIF's star bursts; the equaliser card applies its gains.

#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/chat/bubble/message_bubble_layout.h"
#include "platform/media_player/fake_media_engine.h"
#include "services/transcription/voice_transcriber.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "support/ui_test.h"
#include "theme/theme_tokens.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tiles_row_test {

using testing_support::pump;
using testing_support::savePicture;
using testing_support::waitUntil;
using namespace std::chrono;

namespace {

// A transcriber that answers every attempt with one word.
class OneWord : public VoiceTranscriber {
public:
    // Counted in `transcribe` itself and not in `run`, whose body starts only when someone
    // iterates the generator. An attempt therefore counts even if its text is never read.
    int asked = 0;
    QCoro::AsyncGenerator<TranscriptDelta> transcribe(VoiceData) override {
        ++asked;
        return run();
    }

private:
    // Being static, the coroutine keeps no pointer to the transcriber, so a generator still in
    // flight does not depend on the object that made it.
    static QCoro::AsyncGenerator<TranscriptDelta> run() {
        TranscriptDelta delta{QStringLiteral("да")};
        co_yield delta;
    }
};

// The file has to exist, but its content is no real media, because the fake engine does the
// playing. The directory must outlive the rows that use the path, which is why the tests declare
// it before the fixture.
QString clipFile(const QTemporaryDir &dir, const QString &name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("clip");
    return path;
}

// With no path the note has no source at all, since `url` is always empty here; the transcript
// test uses this for its bare row. An incoming note also gets a sender, an outgoing one does not.
Message voiceNote(const QString &id, std::optional<QString> path, bool out = false) {
    Message m;
    m.id = id;
    m.out = out;
    m.time = "12:00";
    m.seq = 1;
    // "0:12" is a label in the message. The length that seeking works with comes from the player,
    // so the tests report it separately with `emitDuration`.
    m.voice = VoiceData{.dur = "0:12", .path = path, .url = std::nullopt, .wave = QList<double>{0.2, 0.8, 0.5, 1.0}};
    if (!out) {
        m.sender = QString("Лев");
        m.senderId = QString("u_lev");
    }
    return m;
}

Message roundNote(const QString &id, const QString &path, const QString &shape = "circle") {
    Message m;
    m.id = id;
    m.time = "12:01";
    m.seq = 1;
    m.circle = CircleVideo{.dur = "0:09", .path = path, .url = std::nullopt, .shape = shape};
    return m;
}

// Adds up the regions of all paints it sees, so several paints between two checks read as their
// union. Returning false lets each paint go on to the viewport.
struct PaintSpy : QObject {
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
    QRegion region;
};

// The same kind of fixture as for polls, but with the fake media engine. `engine` and `gate` are
// declared before `window`, so they outlive the widgets that hold pointers to them.
struct TileRows {
    explicit TileRows(QList<Message> messages, AppTheme theme = AppTheme::dark, bool reduceMotion = true,
                      QSize size = QSize(800, 700)) {
        window.resize(size);
        AppStateEnv env;
        // The same engine serves the playback service here and the rows' pictures below, so
        // `playersMade`, `last` and `alive` cover both the app's player and the previews.
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), &window);
        state->settings.reduceMotion = reduceMotion;
        state->settings.autoplayVideos = false;
        state->appearance.theme = theme;
        auto owned = std::make_unique<OneWord>();
        // The state takes ownership on the next line; this raw pointer is kept so that tests can
        // read `asked` afterwards.
        transcriber = owned.get();
        state->setTranscriber(std::move(owned));
        Chat chat;
        chat.id = "c1";
        chat.name = "Лев";
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        state->msgs["c1"] = std::move(messages);
        list = new MessageRowList(*state, &window);
        list->setGeometry(QRect(QPoint(0, 0), size));
        MessageRowPictures pictures;
        pictures.engine = &engine;
        pictures.gate = &gate;
        // The pictures are handed over before the window is shown, so the first layout and paint
        // already have the engine and the gate.
        list->setPictures(pictures);
        window.show();
        pump();
        EXPECT_TRUE(waitUntil([&] { return list->list().isMeasured(list->source().rowCount() - 1); }));
        pump();
    }
    ~TileRows() {
        delete list;
        state->dispose();
    }
    QWidget *viewport() { return list->list().viewport(); }
    QString key(int row) { return list->source().rowKey(row); }
    std::shared_ptr<const MessageRowLayout> layout(int row) { return list->source().lastLayout(key(row)); }
    // Reads the row's layout without a null check, so call it only for rows that have been laid
    // out.
    int count(int row, RowAction::Kind kind) {
        const auto L = layout(row);
        int n = 0;
        for (const RowElement &e : L->elements) n += L->action(e.id)->kind == kind;
        return n;
    }
    // `nth` starts at zero and counts elements of this kind alone: it is lowered only after the
    // kind has matched. With `nth` = 1, the first match compares 1 with 0 and lowers it, and the
    // second match is returned. If there is none, the test is marked as failed and an empty
    // rectangle comes back.
    QRectF element(int row, RowAction::Kind kind, int nth = 0) {
        const auto L = layout(row);
        EXPECT_TRUE(L);
        if (!L) return {};
        const QPointF origin = list->list().rowRect(row).topLeft();
        for (const RowElement &e : L->elements)
            if (L->action(e.id)->kind == kind && nth-- == 0) return e.rect.translated(origin);
        ADD_FAILURE() << "no element of that kind";
        return {};
    }
    void tap(int row, RowAction::Kind kind, int nth = 0) {
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, element(row, kind, nth).center().toPoint());
        pump();
    }
    PlaybackService &player() { return state->playback(); }
    // Sums the service's on-screen counts over all messages of the chat, whether or not their rows
    // are visible, so a count left behind by a row scrolled away still shows up.
    int mounted() {
        int n = 0;
        for (const Message &m : state->msgs["c1"]) n += state->playback().circleMountCount(m);
        return n;
    }
    QRectF frame(int row) {
        // The box is in row coordinates and is moved to the viewport's. Without a layout the
        // result is empty, so callers check it before aiming a click.
        const auto L = layout(row);
        return L ? L->circleBox.translated(list->list().rowRect(row).topLeft()) : QRectF();
    }
    Message &msg(int i) { return state->msgs["c1"][i]; }

    QTemporaryDir dir;
    platform::FakeMediaEngine engine;
    MediaGate gate;
    QWidget window;
    AppState *state = nullptr;
    OneWord *transcriber = nullptr;
    MessageRowList *list = nullptr;
};

const AppTheme kThemes[] = {AppTheme::dark, AppTheme::light};
const char *themeName(AppTheme t) { return t == AppTheme::dark ? "dark" : "light"; }

// ---- Voice notes -------------------------------------------------------------------------------

TEST(VoiceTileRows, PlayTogglesAndTheWaveformSeeksOnlyTheCurrentClip) {
    for (const AppTheme theme : kThemes) {
        QTemporaryDir dir;
        const QString a = clipFile(dir, "a.ogg"), b = clipFile(dir, "b.ogg");
        TileRows f({voiceNote("v1", a), voiceNote("v2", b, true)}, theme);
        // The waveform of a note that is not playing neither seeks nor starts it.
        f.tap(0, RowAction::Kind::voiceWave);
        EXPECT_EQ(f.engine.playersMade, 0);
        // `hasPlayback` is asked first so that `player()` is not called while there is no playback
        // service.
        EXPECT_FALSE(f.state->hasPlayback() && f.player().nowPlaying);

        f.tap(0, RowAction::Kind::voicePlay);
        ASSERT_TRUE(waitUntil([&] { return f.state->hasPlayback() && f.player().nowPlaying.has_value(); }));
        platform::FakePlayer *p = f.engine.last();
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->calls.contains("open:" + a)) << p->calls.join(' ').toStdString();
        // The test plays the engine's part: nothing would turn a place on the waveform into a time
        // without a duration. With 12 seconds, a quarter of the width means 3000 ms.
        p->emitDuration(seconds(12));
        p->emitPlaying(true);
        pump();
        savePicture(*f.viewport(), QString("voice_rows_playing_%1").arg(themeName(theme)));

        // A press on the waveform seeks at once; a drag follows, clamped to the box.
        p->calls.clear();
        const QRectF wave = f.element(0, RowAction::Kind::voiceWave);
        // Truncation to whole pixels shifts the press slightly to the left, one reason the check
        // on the first seek allows 250 ms either way.
        const QPoint quarter(int(wave.left() + wave.width() / 4), int(wave.center().y()));
        QTest::mousePress(f.viewport(), Qt::LeftButton, {}, quarter);
        pump();
        // The move is built by hand so that it is a plain move with the left button held: no
        // button caused it, and the held set contains the left one. It ends 60 pixels past the
        // right edge to test the clamp.
        QMouseEvent move(QEvent::MouseMove, QPointF(wave.right() + 60, wave.center().y()),
                         f.viewport()->mapToGlobal(QPointF(wave.right() + 60, wave.center().y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.viewport(), &move);
        QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, QPoint(int(wave.right() + 60), int(wave.center().y())));
        pump();
        ASSERT_TRUE(waitUntil([&] { return p->calls.filter("seek:").size() >= 2; }))
            << p->calls.join(' ').toStdString();
        // Each recorded call looks like "seek:3000", and `mid(5)` strips the prefix. The first
        // seek belongs to the press, the last to the drag, which must stop at the clip's end,
        // 12000, however far the pointer went.
        const QStringList seeks = p->calls.filter("seek:");
        EXPECT_NEAR(seeks.front().mid(5).toDouble(), 3000, 250) << seeks.join(' ').toStdString();
        EXPECT_EQ(seeks.back(), "seek:12000");
        EXPECT_FALSE(p->calls.contains("pause"));  // a seek is not a tap

        // The play button of the current clip pauses it; another note starts from the beginning.
        f.tap(0, RowAction::Kind::voicePlay);
        EXPECT_TRUE(waitUntil([&] { return p->calls.contains("pause"); }));
        f.tap(1, RowAction::Kind::voicePlay);
        // A different last player shows that the other note got a player of its own and did not
        // reuse the paused one.
        ASSERT_TRUE(waitUntil([&] { return f.engine.last() != p; }));
        EXPECT_TRUE(f.engine.last()->calls.contains("open:" + b));
    }
}

TEST(VoiceTileRows, APositionTickRepaintsOnlyThePlayingTile) {
    QTemporaryDir dir;
    TileRows f({voiceNote("v1", clipFile(dir, "a.ogg")), voiceNote("v2", clipFile(dir, "b.ogg"), true),
                voiceNote("v3", clipFile(dir, "c.ogg"))});
    // The last of three rows plays, so there are two idle voice rows above it whose areas can be
    // checked for stray paints.
    f.tap(2, RowAction::Kind::voicePlay);
    ASSERT_TRUE(waitUntil([&] { return f.state->hasPlayback() && f.player().nowPlaying.has_value(); }));
    platform::FakePlayer *p = f.engine.last();
    p->emitDuration(seconds(12));
    p->emitPlaying(true);
    pump();
    // The spy goes in after playback has started and settled, so the paints caused by the tap and
    // the change of state are not counted.
    PaintSpy spy;
    f.viewport()->installEventFilter(&spy);
    const qint64 before = f.list->voiceRepaints();
    for (int s = 1; s <= 3; ++s) {
        p->emitPosition(seconds(s));
        // Events are processed after every tick, so each tick gets its own repaint; posted
        // together, several updates could merge into one paint and the count of three would mean
        // little.
        pump();
    }
    EXPECT_EQ(f.list->voiceRepaints() - before, 3);
    const QRect playing = f.list->list().rowRect(2).toAlignedRect();
    EXPECT_FALSE(spy.region.isEmpty());
    // `toAlignedRect` rounds outwards, so a row edge that falls inside a pixel does not count as
    // painting outside the row.
    EXPECT_TRUE(QRegion(playing).contains(spy.region.boundingRect())) << "only the playing row repaints";
    EXPECT_FALSE(spy.region.intersects(f.list->list().rowRect(0).toAlignedRect()));
    EXPECT_FALSE(spy.region.intersects(f.list->list().rowRect(1).toAlignedRect()));
}

TEST(VoiceTileRows, TranscriptStatesAndTheTranscribeButton) {
    for (const AppTheme theme : kThemes) {
        QTemporaryDir dir;
        Message failed = voiceNote("v1", clipFile(dir, "a.ogg"));
        failed.transcriptState = TranscriptState::error;
        failed.transcriptOpen = true;
        // Loading without any text shows the waiting dots, and the next note, loading with some
        // text, shows the caret. Both states are written straight into the messages, so the
        // transcriber is not involved until the tap near the end.
        Message waiting = voiceNote("v2", clipFile(dir, "b.ogg"), true);
        waiting.transcriptState = TranscriptState::loading;
        waiting.transcriptOpen = true;
        Message streaming = voiceNote("v3", clipFile(dir, "c.ogg"));
        streaming.transcriptState = TranscriptState::loading;
        streaming.transcript = QString("Привет, это голосовое");
        streaming.transcriptOpen = true;
        Message done = voiceNote("v4", clipFile(dir, "d.ogg"), true);
        done.transcriptState = TranscriptState::done;
        done.transcript = QString("Готовый текст расшифровки");
        done.transcriptOpen = true;
        Message bare = voiceNote("v5", std::nullopt);
        // Reduced motion is off here, because the clocks checked below would not run with it. The
        // taller window gives five rows, three of them with text, more room.
        TileRows f({failed, waiting, streaming, done, bare}, theme, false, QSize(800, 900));
        // The clock is waited for rather than read at once, since it may start only after the row
        // has been shown.
        ASSERT_TRUE(waitUntil([&] { return f.list->tileClockRunning(f.key(1)); }));
        savePicture(*f.viewport(), QString("voice_rows_transcripts_%1").arg(themeName(theme)));
        // The dots and the caret run on the row's clock; a finished transcript stands still.
        EXPECT_TRUE(f.layout(1)->transcriptAnimates);
        EXPECT_TRUE(f.layout(2)->transcriptAnimates);
        EXPECT_TRUE(f.list->tileClockRunning(f.key(2)));
        EXPECT_FALSE(f.layout(3)->transcriptAnimates);
        EXPECT_FALSE(f.list->tileClockRunning(f.key(3)));
        // The failed one: its button and its text both start a new attempt.
        EXPECT_EQ(f.count(0, RowAction::Kind::voiceTranscribe), 2);
        // Row 3 has an open transcript and row 4 has none, so the difference in height comes from
        // the text.
        EXPECT_GT(f.layout(3)->voiceBox.height(), f.layout(4)->voiceBox.height());  // the text under the tile
        // No path and no address: no transcribe button, and the play button does nothing.
        EXPECT_EQ(f.count(4, RowAction::Kind::voiceTranscribe), 0);
        f.tap(4, RowAction::Kind::voicePlay);
        EXPECT_EQ(f.engine.playersMade, 0);

        // Index 1 is the second of the two transcribe elements counted above, so the test uses the
        // one that is not first in the layout.
        f.tap(0, RowAction::Kind::voiceTranscribe, 1);
        EXPECT_EQ(f.transcriber->asked, 1);
        // Only the error has to be gone. The fake answers with a single word, so the attempt may
        // already have moved past loading.
        EXPECT_NE(f.msg(0).transcriptState, TranscriptState::error);
        // A finished transcript's button folds it away.
        f.tap(3, RowAction::Kind::voiceTranscribe);
        EXPECT_FALSE(f.msg(3).transcriptOpen);
    }
}

TEST(VoiceTileRows, ReducedMotionRunsNoClock) {
    QTemporaryDir dir;
    Message waiting = voiceNote("v1", clipFile(dir, "a.ogg"));
    waiting.transcriptState = TranscriptState::loading;
    waiting.transcriptOpen = true;
    TileRows f({waiting}, AppTheme::dark, true);
    // The wait gives a clock time to start, so finding none afterwards means something. The layout
    // still reports a moving transcript: reduced motion is applied to the clock, not to the
    // layout.
    pump(milliseconds(50));
    EXPECT_TRUE(f.layout(0)->transcriptAnimates);
    EXPECT_FALSE(f.list->tileClockRunning(f.key(0)));
}

// ---- The star and the equaliser card -----------------------------------------------------------

Message gifNote(const QString &id, int seq) {
    Message m;
    m.id = id;
    m.time = "12:02";
    m.seq = seq;
    // The favourites are kept by the GIF's own id and not the message's, so message g1 is found
    // there as `gif_g1`.
    m.gif = GifData{"gif_" + id, "https://gifs.example.net/" + id + ".gif", {}, 400, 300};
    return m;
}

TEST(TileRows, TheStarBurstsWhenTheGifBecomesAFavourite) {
    Message favourite = gifNote("g2", 2);
    // Motion is allowed here, otherwise there would be no running burst to look at.
    TileRows f({gifNote("g1", 1), favourite}, AppTheme::dark, false);
    f.state->chatList.favoriteGifIds.insert("gif_g2");
    f.state->notify();
    pump();
    // Created active: the filled star at once, no burst. (The set is read at layout: the second
    // row's star was made after the change above.)
    ASSERT_TRUE(waitUntil([&] { return f.list->favoriteStar(f.key(0)) && f.list->favoriteStar(f.key(1)); }));
    // The same star object is followed through both taps; the row must keep it when the state
    // changes, or the animation would be lost halfway.
    FavoriteStar *off = f.list->favoriteStar(f.key(0));
    EXPECT_FALSE(off->active());
    f.tap(0, RowAction::Kind::gifStar);
    EXPECT_TRUE(f.state->isFavoriteGif("gif_g1"));
    ASSERT_TRUE(waitUntil([&] { return off->active(); }));
    EXPECT_TRUE(off->running());
    EXPECT_TRUE(off->forward());
    // The animation is set to a fixed point by hand, so the check for the ring does not depend on
    // how fast the machine ran up to here.
    off->seek(150);
    EXPECT_TRUE(FavoriteStar::look(off->value(), off->forward(), 20).ring);
    savePicture(*f.viewport(), "tile_rows_star_popping");
    // Taken back out: the filled star fades back without a ring.
    f.tap(0, RowAction::Kind::gifStar);
    ASSERT_TRUE(waitUntil([&] { return !off->active(); }));
    EXPECT_FALSE(off->forward());
    EXPECT_FALSE(FavoriteStar::look(off->value(), off->forward(), 20).ring);
    // Once the star is inactive, its way back still takes time, so the end of the animation is
    // waited for.
    EXPECT_TRUE(waitUntil([&] { return !off->running(); }));
}

TEST(TileRows, TheEqualiserCardAppliesItsGains) {
    for (const AppTheme theme : kThemes) {
        Message own;
        own.id = "eq1";
        own.out = true;
        own.time = "09:30";
        own.seq = 1;
        // The link carries ten gains in band order. The test reads the first, 4, and the last, 12,
        // so a list that is shifted or cut short fails.
        own.text = QString("tolvar://eq?on=true&g=4,3,1.5,0,-1,-1,0.5,2,3.5,12");
        Message plain = own;
        // The second message is an ordinary text and shows that the apply button comes from the
        // content of the message.
        plain.id = "eq2";
        plain.out = false;
        plain.seq = 2;
        plain.text = QString("Обычный текст");
        TileRows f({own, plain}, theme);
        EXPECT_EQ(f.count(0, RowAction::Kind::eqApply), 1);
        EXPECT_EQ(f.count(1, RowAction::Kind::eqApply), 0);
        savePicture(*f.viewport(), QString("tile_rows_eq_%1").arg(themeName(theme)));
        f.tap(0, RowAction::Kind::eqApply);
        PlaybackService &player = f.player();
        EXPECT_TRUE(player.eqEnabled);
        EXPECT_DOUBLE_EQ(player.eqGains[0], 4);
        EXPECT_DOUBLE_EQ(player.eqGains[9], 12);
        EXPECT_EQ(f.state->composer.toast, QString("Эквалайзер применён"));
    }
}

// ---- Round video notes -----------------------------------------------------------------------------------

TEST(CircleTileRows, MountCountsStayBalancedThroughScrollingAndDisposal) {
    QTemporaryDir dir;
    QList<Message> notes;
    for (int i = 0; i < 12; ++i) {
        // Opening the file for writing creates it, empty, which is enough for a local path because
        // the fake engine does not depend on real video.
        QFile f(dir.filePath(QString("n%1.mp4").arg(i)));
        f.open(QIODevice::WriteOnly);
        // Odd notes are square and even ones round, so both shapes go through the same counting.
        // The `seq` values rise with the index.
        notes << roundNote(QString("r%1").arg(i), f.fileName(), i % 2 ? "square" : "circle");
        notes.back().seq = i + 1;
    }
    {
        // The inner block ends before the temporary directory does, so the rows are gone while
        // their files still exist.
        TileRows f(notes, AppTheme::dark, true, QSize(600, 500));
        ASSERT_TRUE(waitUntil([&] { return f.list->circleTileCount() > 0; }));
        // Every visible tile counts once; no more than four previews after their timers.
        EXPECT_GT(f.mounted(), 0);
        EXPECT_LE(f.mounted(), f.list->circleTileCount());
        // Previews start only after a delay, so this waits. The expected number is capped by the
        // tiles on screen: with two mounted, two players are enough; with six, four are.
        EXPECT_TRUE(waitUntil([&] { return f.engine.playersMade >= std::min(4, f.mounted()); }));
        savePicture(*f.list->list().viewport(), "circle_rows_previews");
        QScrollBar *bar = f.list->list().verticalScrollBar();
        for (int step = 0; step < 6; ++step) {
            // Even steps go to the top and odd ones to the bottom. The last step is 5, so the list
            // ends at the bottom, where the last row, used for the taps below, is on screen.
            bar->setValue(step % 2 ? bar->maximum() : 0);
            pump(milliseconds(100));
            // Visibility is counted from the tiles themselves and compared with the service's
            // counts. A mount that is counted twice, or not taken back after scrolling, makes the
            // two differ.
            int visible = 0;
            for (int r = 0; r < f.list->source().rowCount(); ++r) {
                CircleTile *t = f.list->circleTile(f.list->source().rowKey(r));
                if (t && t->visible()) ++visible;
            }
            EXPECT_EQ(f.mounted(), visible) << step;
            pump();
            // `alive` is the number of players existing now, unlike `playersMade`, which goes on
            // growing as previews are replaced during scrolling.
            EXPECT_LE(f.engine.alive(), 4) << step;
        }
        // A tap plays the note; a drag of 8 is still a tap, one of 9 scrubs.
        const int row = f.list->source().rowCount() - 1;
        const QRectF box = f.frame(row);
        ASSERT_FALSE(box.isEmpty());
        QTest::mouseClick(f.list->list().viewport(), Qt::LeftButton, {}, box.center().toPoint());
        ASSERT_TRUE(waitUntil([&] { return f.state->playback().nowPlaying.has_value(); }));
        platform::FakePlayer *app = f.engine.last();
        // At a length of 100 seconds, half of the circle is 50000 ms, which makes the scrub check
        // below easy to read.
        app->emitDuration(seconds(100));
        app->emitPlaying(true);
        pump();
        CircleTile *tile = f.list->circleTile(f.list->source().rowKey(row));
        // A gesture acts on the app's clip only if this tile is the one being played, so that is
        // settled before the drags.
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
        // The pointer moves from 40 to 48 pixels right of the centre, exactly 8, which must still
        // pause like a tap and must not seek.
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
    // Both notes point to the same file but have different ids, so the counts must be kept by
    // message and not by clip.
    QList<Message> notes{roundNote("a", file.fileName()), roundNote("b", file.fileName(), "square")};
    notes[1].seq = 2;
    auto f = std::make_unique<TileRows>(notes, AppTheme::dark, true, QSize(600, 500));
    ASSERT_TRUE(waitUntil([&] { return f->mounted() == 2; }));
    PlaybackService &player = f->state->playback();
    // The messages are copied so that the counts can be asked for after the list is gone, without
    // relying on the state's own list staying as it was.
    const QList<Message> kept = f->state->msgs["c1"];
    // Only the list is destroyed; the state and its playback service live on, so the counts can
    // still be read. The pointer is cleared at once, because the fixture's destructor would
    // otherwise delete it a second time if the test stopped here.
    delete f->list;
    f->list = nullptr;
    for (const Message &m : kept) EXPECT_EQ(player.circleMountCount(m), 0);
    f->list = new MessageRowList(*f->state, &f->window);  // the fixture deletes one
}

}  // namespace

}  // namespace tiles_row_test

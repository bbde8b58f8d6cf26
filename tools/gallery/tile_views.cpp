// Gallery views of the tiles inside bubbles, each in the dark and the light theme: voice notes
// (own, incoming, playing, every transcript state, without a source, in a narrow window), round
// video notes (both shapes at rest, looping a preview, playing, buffering), the favourite star
// (off, on, half way through its burst) and equaliser cards (own, incoming, flat, ±12).

#include "gallery.h"

#include "platform/media_player/fake_media_engine.h"
#include "src/features/chat/bubble/circle_tile.h"
#include "src/features/chat/bubble/favorite_star.h"
#include "src/features/chat/bubble/message_bubble.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/app_state_env.h"
#include "src/state/auth_controller.h"
#include "src/state/playback_service.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tile_views {

using namespace std::chrono;

namespace {

// Builds sample chats and freezes them in states that normally need playback, network or time. The
// helpers stack up: a bare message becomes a voice or round note, a view function collects such
// rows, and TileHost::open puts them in the state before it creates the row list over a fake media
// engine. Voice scenes are complete once built, since the player's values are written directly.
// Round scenes need live tiles, so they leave their script in onShow, which runs between two
// rounds of event processing when the host is shown. The star strip stands apart and uses no chat.
Message note(const QString &id, bool out, int seq) {
    Message m;
    m.id = id;
    m.out = out;
    m.time = "14:" + QString::number(10 + seq);
    m.seq = seq;
    if (!out) {
        m.sender = QString("Лев");
        m.senderId = QString("u_lev");
    }
    return m;
}

// The wave is computed, not random, so a scene looks the same on each run. Values stay between
// 0.15 and 1: with seed 1 the first bar is 0.15 + 0.85 * sin(0.37), about 0.46.
QList<double> sampleWave(int n, int seed) {
    QList<double> wave;
    for (int i = 0; i < n; ++i) wave << 0.15 + 0.85 * std::abs(std::sin(0.37 * (i + seed)) * std::cos(0.11 * i));
    return wave;
}

// The sequence number also seeds the wave, so notes in one view get different shapes. With wave
// set to false the field is left unset, which is not the same as an empty list.
Message voice(const QString &id, bool out, int seq, const QString &dur, bool wave = true) {
    Message m = note(id, out, seq);
    m.voice = VoiceData{.dur = dur,
                        .path = QString("/srv/demo/") + id + ".ogg",
                        .url = std::nullopt,
                        .wave = wave ? std::optional<QList<double>>(sampleWave(60, seq)) : std::nullopt};
    return m;
}

// Owns the engine as a member and the state as a child widget's object, so the two die at
// different times: members go before QWidget deletes its children. The destructor therefore shuts
// down whatever uses the engine while it still exists.
class TileHost : public QWidget {
public:
    TileHost(AppTheme theme, QSize size) {
        resize(size);
        AppStateEnv env;
        // The engine has to be in the environment before the state is built, because the
        // environment is moved into the state's constructor.
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
    }
    // Call this once, after the host has its size, since the list takes its geometry from the
    // host's current rectangle. The rows go into the state before the list is created.
    void open(QList<Message> rows) {
        Chat chat;
        chat.id = "lev";
        chat.name = "Лев";
        // Higher than any sequence number used in these views (at most 8), so the other side has
        // read all the own messages.
        chat.peerReadSeq = 100;
        state->chats = {chat};
        state->openChat.activeChatId = chat.id;
        state->msgs[chat.id] = std::move(rows);
        list = new MessageRowList(*state, this);
        list->setGeometry(rect());
        MessageRowPictures pictures;
        pictures.engine = &engine;
        list->setPictures(pictures);
    }
    ~TileHost() override {
        // The list goes first, as it refers to both the state and the engine. Left to QWidget's
        // destructor, it would outlive the engine.
        delete list;
        state->dispose();
    }
    static void settle() {
        // Handling one event can post others, so a single pass may not be enough. Four passes are
        // a fixed limit, not a wait until the queue is empty.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    /// Runs once the gallery shows the view and its rows have come into view.
    std::function<void()> onShow;

    platform::FakeMediaEngine engine;
    AppState *state = nullptr;
    MessageRowList *list = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
    void showEvent(QShowEvent *) override {
        // The first pass lets the rows come into view so that onShow can find their tiles; the
        // second handles what onShow changed.
        settle();
        if (onShow) onShow();
        settle();
    }
};

QWidget *voiceView(AppTheme theme, int width) {
    auto *host = new TileHost(theme, {width, 1180});
    QList<Message> rows;
    rows << voice("own", true, 1, "0:12");
    rows << voice("incoming", false, 2, "1:15", false);
    // Kept in a variable because the same message goes to the player below, which must point at
    // this row.
    Message playing = voice("playing", false, 3, "0:12");
    rows << playing;
    Message failed = voice("failed", true, 4, "0:07");
    failed.transcriptState = TranscriptState::error;
    failed.transcriptOpen = true;
    rows << failed;
    Message waiting = voice("waiting", false, 5, "0:30");
    // Loading with no text yet, whereas the "streaming" note below is also loading but already has
    // part of its text.
    waiting.transcriptState = TranscriptState::loading;
    waiting.transcriptOpen = true;
    rows << waiting;
    Message streaming = voice("streaming", true, 6, "0:21");
    streaming.transcriptState = TranscriptState::loading;
    streaming.transcript = QString("Привет! Я сейчас еду, буду");
    streaming.transcriptOpen = true;
    rows << streaming;
    Message done = voice("done", false, 7, "0:09");
    done.transcriptState = TranscriptState::done;
    done.transcript = QString("Встречаемся у входа в парк в семь, не опаздывай, пожалуйста.");
    done.transcriptOpen = true;
    rows << done;
    // Built from note() and not voice(), so that it has a duration but neither a path nor a URL.
    Message bare = note("bare", false, 8);
    bare.voice = VoiceData{.dur = "0:03"};
    rows << bare;
    host->open(rows);
    // The third note is the window player's clip, a third of the way through.
    PlaybackService &player = host->state->playback();
    // The chat key has to equal the id that open() gives the chat. An index of -1 goes with the
    // unset file: the clip is the message's own voice note, not an attachment.
    player.nowPlaying = NowPlaying{.chatKey = "lev",
                                   .message = playing,
                                   .file = std::nullopt,
                                   .fileIndex = -1,
                                   .kind = PlaybackKind::voice,
                                   .title = std::nullopt};
    player.playing = true;
    // Twelve seconds agree with the note's "0:12" label. Both values are written straight to the
    // player, so no engine event is needed.
    player.duration().setValue(seconds(12));
    player.position().setValue(seconds(4));
    return host;
}

// An empty path gives a note with no local file, as the two resting rows need.
Message round(const QString &id, bool out, int seq, const QString &shape, const QString &path) {
    Message m = note(id, out, seq);
    m.circle = CircleVideo{.dur = "0:09", .path = path, .url = std::nullopt, .shape = shape};
    return m;
}

// Round notes at rest, one looping its preview and one playing (or buffering) in the window's player.
QWidget *roundView(AppTheme theme, bool buffering) {
    auto *host = new TileHost(theme, {720, 900});
    const QString path = QCoreApplication::applicationFilePath();  // any regular file: the engine is scripted
    QList<Message> rows;
    rows << round("rest", true, 1, "circle", QString());
    rows << round("square", false, 2, "square", QString());
    rows << round("preview", false, 3, "circle", path);
    rows << round("playing", true, 4, "square", path);
    host->open(rows);
    // Capturing the bare host pointer is fine here because the callback is a member of that host
    // and cannot outlive it.
    host->onShow = [host, buffering] {
        const auto key = [host](int row) { return host->list->source().rowKey(row); };
        // Fires each tile's start timer by hand instead of waiting for it. Rows without a round
        // tile give null and are skipped.
        for (int r = 0; r < host->list->source().rowCount(); ++r) {
            if (CircleTile *tile = host->list->circleTile(key(r))) tile->fireStartTimer();
        }
        TileHost::settle();
        // Rows count from zero, so 3 is meant for the fourth note, "playing".
        if (CircleTile *tile = host->list->circleTile(key(3))) tile->_onTap();
        TileHost::settle();
        // Read after the tap has settled, so that the newest player is the one the tap started and
        // not one that loops a preview. The 9 seconds match the note's "0:09".
        if (platform::FakePlayer *app = host->engine.last()) {
            app->emitDuration(seconds(9));
            app->emitPosition(seconds(3));
            app->emitPlaying(true);
            // Sent on top of the playing event; this is the only difference between the two kinds
            // of round view.
            if (buffering) app->emitBuffering(true);
        }
        // Comes last so that surfaces created by the tap also get a frame. Entries may be null.
        for (const auto &surface : host->engine.surfaces)
            if (surface) surface->pushFrame();
    };
    return host;
}

// The cards come from the message text alone: no other field marks these rows as equaliser
// settings. Each link lists ten gains after "g=".
QWidget *eqView(AppTheme theme) {
    auto *host = new TileHost(theme, {720, 760});
    QList<Message> rows;
    Message own = note("eq_own", true, 1);
    own.text = QString("tolvar://eq?on=true&g=4,3,1.5,0,-1,-2,0,2,3.5,5");
    rows << own;
    Message incoming = note("eq_in", false, 2);
    incoming.text = QString("tolvar://eq?on=true&g=-3,-1,0,2,4,4,2,0,-1,-3");
    rows << incoming;
    Message flat = note("eq_flat", false, 3);
    flat.text = QString("tolvar://eq?on=false&g=0,0,0,0,0,0,0,0,0,0");
    rows << flat;
    Message extreme = note("eq_max", true, 4);
    extreme.text = QString("tolvar://eq?on=true&g=12,-12,12,-12,12,-12,12,-12,12,-12");
    rows << extreme;
    host->open(rows);
    return host;
}

class StarStrip : public QWidget {
public:
    explicit StarStrip(AppTheme theme) {
        resize(240, 72);
        state = new AppState(this);
        state->appearance.theme = theme;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 24, 20);
        row->setSpacing(40);
        row->addWidget(new FavoriteStarButton(
            false, [] {}, 20, this));
        row->addWidget(new FavoriteStarButton(
            true, [] {}, 20, this));
        auto *popping = new FavoriteStarButton(
            false, [] {}, 20, this);
        // The button is created inactive, so setActive() is a real change from off to on. The seek
        // must follow it to hold the burst at a fixed point.
        popping->star().setActive(true);
        popping->star().seek(150);  // mid-pop: the ring out, the filled star past its size
        row->addWidget(popping);
    }
    ~StarStrip() override { state->dispose(); }
    AppState *state = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The gradient is used only in the dark theme; the light one gets the plain chat colour.
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0xFF, 0x8A, 0x5C));
        g.setColorAt(1, QColor(0x7C, 0x5C, 0xFF));
        p.fillRect(rect(), state->tokens()->isDark() ? QBrush(g) : QBrush(state->tokens()->panelChat));
    }
};

// Sizes appear both here and in the factories or hosts, for example 800 by 1180 for voice_tiles,
// so change them together.
const GalleryRegistration kTileViews{
    {QStringLiteral("voice_tiles"), {800, 1180}, [] { return voiceView(AppTheme::dark, 800); }},
    {QStringLiteral("voice_tiles_light"), {800, 1180}, [] { return voiceView(AppTheme::light, 800); }},
    {QStringLiteral("voice_tiles_narrow"), {360, 1180}, [] { return voiceView(AppTheme::dark, 360); }},
    {QStringLiteral("voice_tiles_narrow_light"), {360, 1180}, [] { return voiceView(AppTheme::light, 360); }},
    {QStringLiteral("round_tiles"), {720, 900}, [] { return roundView(AppTheme::dark, false); }},
    {QStringLiteral("round_tiles_light"), {720, 900}, [] { return roundView(AppTheme::light, false); }},
    {QStringLiteral("round_tiles_buffering"), {720, 900}, [] { return roundView(AppTheme::dark, true); }},
    {QStringLiteral("round_tiles_buffering_light"), {720, 900}, [] { return roundView(AppTheme::light, true); }},
    {QStringLiteral("favorite_star"), {240, 72}, [] { return new StarStrip(AppTheme::dark); }},
    {QStringLiteral("favorite_star_light"), {240, 72}, [] { return new StarStrip(AppTheme::light); }},
    {QStringLiteral("eq_share_cards"), {720, 760}, [] { return eqView(AppTheme::dark); }},
    {QStringLiteral("eq_share_cards_light"), {720, 760}, [] { return eqView(AppTheme::light); }},
};

}  // namespace

}  // namespace tile_views

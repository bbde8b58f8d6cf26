// Gallery views of the player capsule in the dark and the light theme: a voice note, a round
// video and a tagged track with its cover; muted; the volume slider open; the speed menu below
// and above its label; the equaliser panel under its button, centred in a narrow window and with
// the unsupported warning; the floating capsule over settings; and the profile music bars.

#include "gallery.h"

#include "platform/media_player/fake_media_engine.h"
#include "src/features/chat/player_capsule/capsule_popup.h"
#include "src/features/chat/player_capsule/eq_control.h"
#include "src/features/chat/player_capsule/player_capsule.h"
#include "src/features/chat/player_capsule/speed_control.h"
#include "src/features/profile/profile_music_bar.h"
#include "src/features/settings/settings.h"
#include "src/models/account.h"
#include "src/state/app_state.h"
#include "src/state/app_state_env.h"
#include "src/state/auth_controller.h"
#include "src/state/playback_service.h"
#include "tests/support/audio_clip_writer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QVBoxLayout>

#include <functional>

namespace player_views {

using namespace std::chrono;

namespace {

// Picks both the payload clipMessage() builds and the playback call play() makes. Voice and round
// clips share a length of 42 seconds there, while music gets 214.
enum class Clip { voice, round, music };

// Paints a diagonal gradient and encodes it as PNG in memory, so the tagged track carries a real
// picture without an image file on disk.
QByteArray coverPng() {
    QImage image(240, 240, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 240, 240);
    g.setColorAt(0, QColor(0xFF, 0x7A, 0x59));
    g.setColorAt(1, QColor(0x6A, 0x3D, 0xE8));
    p.fillRect(image.rect(), g);
    // The painter has to let go of the image before save() reads its pixels.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array holds the whole picture once save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fills exactly one payload: voice, circle or a media file. The result depends on the kind alone,
// so two calls with the same kind give messages with the same id and path; capsuleView() relies on
// this when it unmounts the circle that play() builds again.
Message clipMessage(Clip kind) {
    Message m;
    m.id = kind == Clip::voice ? "v1" : kind == Clip::round ? "r1" : "s1";
    m.time = "14:32";
    m.date = "2026-12-17";
    m.sender = QString("Лев");
    if (kind == Clip::voice) m.voice = VoiceData{.dur = "0:42", .path = QString("/srv/demo/v1.ogg")};
    if (kind == Clip::round) m.circle = CircleVideo{.path = QString("/srv/demo/r1.mp4")};
    if (kind == Clip::music) {
        MediaFile f;
        f.name = "north.mp3";
        f.kind = "audio";
        // Both texts and the cover sit inside the audio bytes as ID3 tags, not in message fields.
        // They show only after the tags have been read, which is why play() waits for the cover.
        f.bytes = clipwriter::taggedAudio(clipwriter::id3Tags("Северный ветер", "Кварц", coverPng()),
                                          clipwriter::wavTone(200));
        f.path = QString("/srv/demo/north.mp3");
        m.media = {f};
    }
    return m;
}

// Bundles a fake engine, the state wired to it and a chat-like backdrop. The order of use is to
// construct it, add the capsule or other widgets, set onShow and then show it, since playback
// starts from the show event.
class PlayerHost : public QWidget {
public:
    PlayerHost(AppTheme theme, QSize size) {
        resize(size);
        AppStateEnv env;
        // The state gets a plain pointer to the member `engine`. The host stays the owner, and the
        // engine is still alive when the destructor calls dispose().
        env.mediaEngine = &engine;
        state = new AppState(std::move(env), this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
        state->auth().user = AuthUser{"me", "Я"};
        Chat chat;
        chat.id = "lev";
        chat.name = "Лев";
        state->chats = {chat};
        // This is the same chat id that play() passes, so the clip belongs to the chat that is
        // open.
        state->openChat.activeChatId = "lev";
    }
    ~PlayerHost() override {
        // The capsule was built on the state, so it goes before dispose(). Left to the parent's
        // child cleanup, it would be destroyed only after the state had been shut down. Hosts that
        // never call place() delete a null pointer, which does nothing.
        delete capsule;
        state->dispose();
    }
    // Makes six passes without sleeping, because handling one event may post another. It does not
    // wait for other threads; play() has its own loop for that.
    static void settle() {
        for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
    }
    // Starts the clip through the real playback service, then lets the fake engine report length,
    // position and playing state. With the default fraction a voice note stands at about 14.7 of
    // 42 seconds; the floating view's 0.6 puts the track at 128.4 of 214 seconds.
    void play(Clip kind, double fraction = 0.35) {
        PlaybackService &player = state->playback();
        const Message m = clipMessage(kind);
        // The play calls are coroutines. waitFor() runs the chosen one to its end, so
        // engine.last() below is asked only after playback was requested.
        if (kind == Clip::voice) QCoro::waitFor(player.playVoice("lev", m, QString("Лев")));
        if (kind == Clip::round) QCoro::waitFor(player.playCircle("lev", m, QString("Лев")));
        if (kind == Clip::music) QCoro::waitFor(player.playMusic("lev", m, 0, "/srv/demo/north.mp3", QString("Лев")));
        const int total = kind == Clip::music ? 214'000 : 42'000;
        engine.last()->emitDuration(milliseconds(total));
        engine.last()->emitPosition(milliseconds(int(total * fraction)));
        engine.last()->emitPlaying(true);
        settle();
        // The tags and the cover load on workers.
        for (int i = 0; i < 50 && kind == Clip::music && !(capsule && capsule->hasCoverPicture()); ++i) {
            // Workers need real time, which settle() does not give. Fifty rounds of 10 ms cap the
            // wait at roughly half a second, after which the view goes on without a cover instead
            // of hanging. With no capsule placed, all fifty rounds run.
            QThread::msleep(10);
            settle();
        }
    }
    // Keeps 16 pixels free on both sides, so a 720-pixel host gets a 688-pixel capsule. The height
    // follows the capsule's size hint through the callback.
    PlayerCapsule *place(int top, bool mobile = false) {
        capsule = new PlayerCapsule(*state, mobile, this);
        capsule->onHeightChanged = [this, top] {
            capsule->setGeometry(16, top, width() - 32, capsule->sizeHint().height());
        };
        // The height stays zero until the capsule reports a change and the callback above sets the
        // real one.
        capsule->setGeometry(16, top, width() - 32, 0);
        return capsule;
    }
    std::function<void()> onShow;
    bool blocks = true;  // message-like blocks behind the capsule
    platform::FakeMediaEngine engine;
    AppState *state = nullptr;
    // Null until place() runs. play() copes with that, but openSpeed() and openEq() need it set.
    PlayerCapsule *capsule = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
        if (!blocks) return;
        // A few message-like blocks behind the glass.
        p.setPen(Qt::NoPen);
        p.setBrush(state->tokens()->bubbleIn);
        // Even blocks start at x 24 and odd ones at 244, with tops from 20 to 290 in steps of 54.
        // In low hosts the last ones fall outside the widget and are clipped.
        for (int i = 0; i < 6; ++i) p.drawRoundedRect(QRectF(24 + (i % 2) * 220, 20 + i * 54, 300, 40), 14, 14);
    }
    // The first settle() finishes queued layout before onShow acts, and the second brings in what
    // onShow caused.
    void showEvent(QShowEvent *) override {
        settle();
        if (onShow) onShow();
        settle();
    }
};

// `extra` runs after play(), so it changes a capsule that already has a clip. `top` decides how
// much room is left beneath the capsule for popups.
QWidget *capsuleView(AppTheme theme, Clip kind, std::function<void(PlayerHost &)> extra = {}, QSize size = {720, 160},
                     int top = 40) {
    auto *host = new PlayerHost(theme, size);
    host->place(top);
    // `kind` and `extra` are captured by value, because the callback runs after this function has
    // returned.
    host->onShow = [host, kind, extra] {
        if (kind == Clip::round) host->state->playback().unmountCircle(clipMessage(Clip::round));
        host->play(kind);
        if (extra) extra(*host);
    };
    return host;
}

// Qt stacks later children above earlier ones, so creating the capsule after the settings screen
// puts it on top. Its pointer is not stored in `capsule`, so play() waits out its full cover loop.
QWidget *floatingOverSettings(AppTheme theme) {
    auto *host = new PlayerHost(theme, {1100, 720});
    host->state->screens.settingsOpen = true;
    auto *settings = makeSettingsScreen(*host->state, host);
    settings->setGeometry(host->rect());
    auto *floating = new FloatingPlayerCapsule(*host->state, host);
    floating->setGeometry(host->rect());
    host->onShow = [host] { host->play(Clip::music, 0.6); };
    return host;
}

// Stacks a normal title, one too long for the 388-pixel column, an empty address with an empty
// title, and a title made of blanks.
QWidget *musicBars(AppTheme theme, bool kit) {
    auto *host = new PlayerHost(theme, {420, 280});
    host->blocks = false;
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(16, 4, 16, 4);
    column->addWidget(new ProfileMusicBar(*host->state, false, "https://h/a.mp3", "Рассвет — Лес", kit, host));
    column->addWidget(new ProfileMusicBar(*host->state, true, "https://h/b.mp3",
                                          "Очень длинное название трека, которое не помещается в одну строку целиком",
                                          kit, host));
    column->addWidget(new ProfileMusicBar(*host->state, true, "", "", kit, host));
    column->addWidget(new ProfileMusicBar(*host->state, false, "https://h/c.mp3", "  ", kit, host));
    column->addStretch(1);
    host->onShow = [host] {
        // Title and address match the first bar, so the playing track is the one that bar stands
        // for.
        QCoro::waitFor(host->state->playProfileMusic("Рассвет — Лес", "https://h/a.mp3"));
        host->engine.last()->emitPlaying(true);
        PlayerHost::settle();
    };
    return host;
}

void openSpeed(PlayerHost &host) {
    host.capsule->speedControl()->labelHover(true);
    PlayerHost::settle();
}

// Delivers a left press straight to the button, so the panel opens through the control's own mouse
// handling. No release follows.
void openEq(PlayerHost &host) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), QPointF(4, 4), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(host.capsule->eqControl(), &press);
    PlayerHost::settle();
}

// Builds every view once per theme. The lambdas copy `theme`, since they may run long after the
// loop has ended.
std::vector<GalleryView> playerViews() {
    std::vector<GalleryView> views;
    for (const AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        const QString t = theme == AppTheme::dark ? "dark" : "light";
        views.push_back({"player_capsule_voice_" + t, {720, 120}, [theme] { return capsuleView(theme, Clip::voice); }});
        views.push_back({"player_capsule_round_" + t, {720, 120}, [theme] { return capsuleView(theme, Clip::round); }});
        views.push_back({"player_capsule_music_" + t, {720, 150}, [theme] { return capsuleView(theme, Clip::music); }});
        views.push_back({"player_capsule_muted_" + t, {720, 120}, [theme] {
                             return capsuleView(theme, Clip::voice, [](PlayerHost &h) {
                                 h.state->playback().toggleMuted();
                                 PlayerHost::settle();
                             });
                         }});
        views.push_back({"player_capsule_volume_" + t, {720, 120}, [theme] {
                             return capsuleView(theme, Clip::voice, [](PlayerHost &h) {
                                 // The slider is opened first, then the level is set through the
                                 // service rather than by dragging.
                                 h.capsule->setVolumeHover(true);
                                 h.state->playback().setVolume(0.6);
                                 PlayerHost::settle();
                             });
                         }});
        views.push_back({"player_speed_menu_down_" + t, {720, 380}, [theme] {
                             return capsuleView(theme, Clip::voice, &openSpeed, {720, 380}, 40);
                         }});
        views.push_back({"player_speed_menu_up_" + t, {720, 380}, [theme] {
                             // At top 300 in a 380-pixel host, only 80 pixels remain for the
                             // capsule and anything below it, so the menu has to open upwards. The
                             // previous view leaves 340.
                             return capsuleView(
                                 theme, Clip::voice,
                                 [](PlayerHost &h) {
                                     h.state->playback().setSpeed(1.5);
                                     openSpeed(h);
                                 },
                                 {720, 380}, 300);
                         }});
        views.push_back({"player_eq_panel_" + t, {900, 480}, [theme] {
                             return capsuleView(theme, Clip::music, &openEq, {900, 480}, 30);
                         }});
        views.push_back({"player_eq_panel_centred_" + t, {480, 520}, [theme] {
                             return capsuleView(theme, Clip::music, &openEq, {480, 520}, 30);
                         }});
        views.push_back({"player_eq_unsupported_" + t, {900, 500}, [theme] {
                             return capsuleView(
                                 theme, Clip::round,
                                 [](PlayerHost &h) {
                                     // The refusal has to be in place before the equaliser is
                                     // switched on, so that enabling it and setting the preset
                                     // both meet an engine that rejects filters. The settle() lets
                                     // the outcome arrive before the panel opens.
                                     h.engine.refuseFilter = [](const QString &) { return true; };
                                     h.state->playback().setEqEnabled(true);
                                     h.state->playback().setEqPreset({5, 4, 2, 0, -1, 0, 2, 3, 4, 4});
                                     PlayerHost::settle();
                                     openEq(h);
                                 },
                                 {900, 500}, 30);
                         }});
        views.push_back({"player_capsule_floating_" + t, {1100, 720}, [theme] { return floatingOverSettings(theme); }});
        views.push_back({"profile_music_bars_" + t, {420, 280}, [theme] { return musicBars(theme, false); }});
        views.push_back({"profile_music_bars_kit_" + t, {420, 280}, [theme] { return musicBars(theme, true); }});
    }
    return views;
}

// Registers the views as a side effect of static initialisation. The returned object only gives
// the constant a value. The temporary vector lives until the loop ends, so its elements can be
// moved out.
const GalleryRegistration kPlayerViews = [] {
    for (GalleryView &view : playerViews()) Gallery::add(std::move(view));
    return GalleryRegistration{};
}();

}  // namespace

}  // namespace player_views

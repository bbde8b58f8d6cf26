// Gallery views of the viewer's video page, dark and light, over the scripted engine: loading,
// paused with the disc and the bar, the speed menu, full screen; the in-window picture-in-picture
// card with and without the pointer over it; the floating round video playing with its ring and
// paused.

#include "gallery.h"

#include "platform/engine/engine.h"
#include "platform/media_player/fake_media_engine.h"
#include "src/features/chat/pane/pip_circle.h"
#include "src/features/chat/video_pip/video_pip_overlay.h"
#include "src/features/chat/video_pip_window/video_pip_window_view.h"
#include "src/features/chat/viewer_video/viewer_video_page.h"
#include "src/state/app_state.h"
#include "src/state/app_state_env.h"
#include "src/state/playback_service.h"
#include "theme/theme_tokens.h"
#include "widgets/spin_arc.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QPainter>
#include <QThreadPool>

#include <QCoro/QCoroTask>

namespace video_views {

using namespace std::chrono;

namespace {

// One engine serves the hosts in this namespace: a function-local static, built on the first call
// and alive until the program exits, so the raw pointers handed out below stay valid. Its surfaces
// list is therefore shared between views, which is why the page, card and circle hosts pick out
// their own surface before pushing a frame.
platform::FakeMediaEngine &videoViewsEngine() {
    static platform::FakeMediaEngine engine;
    return engine;
}

// Draws a diagonal gradient and encodes it to JPEG in memory. 640 × 360 has the same 16:9 shape as
// the 1280 × 720 that videoViewsFile declares, so the poster fits the frame without bars.
QByteArray videoViewsPoster() {
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 640, 360);
    g.setColorAt(0, QColor(40, 90, 150));
    g.setColorAt(1, QColor(190, 110, 60));
    p.fillRect(image.rect(), g);
    // The painter is still in scope when the image is saved, so painting is closed by hand first.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The poster is the one piece of picture data supplied here. The path just names a file in the
// temp folder, and this function does not write it.
MediaFile videoViewsFile() {
    return MediaFile{.name = "прогулка.mp4",
                     .path = QDir::temp().filePath("gallery-video.mp4"),
                     .kind = "video",
                     .w = 1280,
                     .h = 720,
                     .posterBytes = videoViewsPoster()};
}

// Keeps the program running for at least `ms` milliseconds from inside a show handler. Pool
// workers get up to 10 ms to finish, then the event loop delivers what they queued for the main
// thread; both are needed, since a finished job has no effect on the widgets until its event is
// processed. It runs the full time even when nothing is left to do.
void videoViewsSettle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
}

// The state is a child of `parent`, which frees it, but the hosts still call dispose() themselves
// in their destructors. Theme and themeMode are set together so that the two agree.
AppState *videoViewsState(AppTheme theme, QObject *parent) {
    AppStateEnv env;
    env.mediaEngine = &videoViewsEngine();
    auto *state = new AppState(std::move(env), parent);
    state->settings.reduceMotion = true;
    state->appearance.theme = theme;
    state->appearance.themeMode = theme == AppTheme::dark ? "dark" : "light";
    return state;
}

// Buffering stops the host's script early; the other three share the same player events and differ
// in one step each.
enum class PageScene { buffering, paused, speedMenu, fullscreen };

// The constructor builds the state and the page; showEvent then plays the part of the engine by
// emitting player events until the page reaches its scene.
class VideoPageHost : public QWidget {
public:
    VideoPageHost(AppTheme theme, PageScene scene)
        : _scene(scene) {
        // Sized before the page is made, because rect() below gives the page its geometry and
        // nothing here updates it on a later resize.
        resize(1280, 800);
        _state = videoViewsState(theme, this);
        ViewerVideoPageArgs args;
        args.item = ViewerItem{.file = videoViewsFile()};
        args.state = _state;
        // Full screen is chosen at construction, unlike the speed menu, which showEvent opens on
        // the finished page.
        args.fullscreen = scene == PageScene::fullscreen;
        args.media = VideoMedia{.engine = &videoViewsEngine(), .yieldAudio = [] {}};
        _page = new ViewerVideoPage(std::move(args), this);
        _page->setGeometry(rect());
    }
    ~VideoPageHost() override {
        // The page holds a pointer to the state, so it goes first. Left to the QWidget destructor,
        // it would still be alive when dispose() runs.
        delete _page;
        _state->dispose();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(5, 5, 7, 242)); }
    void showEvent(QShowEvent *) override {
        // Gives the page time to set itself up before its spinner and player are asked for.
        videoViewsSettle(200);
        // A set progress puts the arc at the same angle on each run.
        if (auto *spinner = dynamic_cast<ArcSpinner *>(_page->spinner())) spinner->setProgress(0.3);
        auto *player = dynamic_cast<platform::FakePlayer *>(_page->player());
        // The buffering scene leaves before any player event, so the page stays in its loading
        // look. A player of another type ends the script here too.
        if (!player || _scene == PageScene::buffering) return;
        player->emitBuffering(false);
        // 330 s is 5:30. The position at 72 s (1:12) fills about 22 % of the bar and the buffered
        // part at 140 s about 42 %, far enough apart to tell them from each other.
        player->emitDuration(seconds(330));
        player->emitPosition(seconds(72));
        player->bufferedPositionChanged(seconds(140));
        // The paused and speed menu scenes get no playing event from this script.
        if (_scene == PageScene::fullscreen) player->emitPlaying(true);
        if (_scene == PageScene::speedMenu) {
            // The rate is set before the menu opens, so the menu already opens at 1.5.
            _page->_setRate(1.5);
            _page->_setSpeedMenuOpen(true);
        }
        // Entries are QPointers and turn null when a surface is destroyed, hence the first check.
        // The second skips surfaces that belong to other views.
        for (const QPointer<platform::FakeVideoSurface> &surface : videoViewsEngine().surfaces)
            if (surface && surface == _page->surface()) surface->pushFrame();
        videoViewsSettle(100);
    }

private:
    PageScene _scene;
    AppState *_state = nullptr;
    ViewerVideoPage *_page = nullptr;
};

// Works like VideoPageHost, but the overlay takes its video from the state instead of from
// arguments.
class PipCardHost : public QWidget {
public:
    PipCardHost(AppTheme theme, bool hover)
        : _hover(hover) {
        resize(1000, 700);
        _state = videoViewsState(theme, this);
        // Filled in before the overlay is constructed, so the overlay finds its video there. The
        // resume position of 20 s is later overtaken by the 48 s that showEvent emits.
        _state->viewer.videoPip =
            VideoPipData{.file = videoViewsFile(), .resume = {.position = seconds(20), .playing = true}};
        _overlay = new VideoPipOverlay(*_state, this, VideoMedia{.engine = &videoViewsEngine(), .yieldAudio = [] {}});
        _overlay->setGeometry(rect());
    }
    ~PipCardHost() override {
        // The overlay was given a reference to the state, so it is destroyed before the state is
        // disposed.
        delete _overlay;
        _state->dispose();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _state->tokens()->panelChat); }
    void showEvent(QShowEvent *) override {
        videoViewsSettle(100);
        if (auto *player = dynamic_cast<platform::FakePlayer *>(_overlay->player())) {
            player->emitDuration(seconds(120));
            player->emitPosition(seconds(48));
            // One flag drives two things: the hovered card is shown paused and the resting card
            // playing. 48 s of 120 s puts progress at 40 % in both.
            player->emitPlaying(!_hover);
        }
        for (const QPointer<platform::FakeVideoSurface> &surface : videoViewsEngine().surfaces)
            if (surface && surface == _overlay->surface()) surface->pushFrame();
        // Hover is set by call, since no real pointer is over the widget.
        _overlay->setHover(_hover);
        videoViewsSettle(100);
    }

private:
    bool _hover;
    AppState *_state = nullptr;
    VideoPipOverlay *_overlay = nullptr;
};

// Unlike the other hosts, this one goes through the state's PlaybackService and sets the service's
// values directly instead of emitting player events.
class PipCircleHost : public QWidget {
public:
    PipCircleHost(AppTheme theme, bool paused)
        : _paused(paused) {
        resize(480, 640);
        _state = videoViewsState(theme, this);
        // Puts a four-byte file at the path so that the note points at something that exists. The
        // file is closed when `f` leaves the constructor, before showEvent starts playback.
        QFile f(QDir::temp().filePath("gallery-note.mp4"));
        if (f.open(QIODevice::WriteOnly)) f.write("clip");
        _note.id = "n1";
        _note.seq = 1;
        _note.circle = CircleVideo{.dur = "0:12", .path = f.fileName(), .url = std::nullopt, .shape = "circle"};
        _circle = new PipCircle(*_state, this);
        _circle->setArea(size(), 130, 98);
    }
    ~PipCircleHost() override {
        delete _circle;
        _state->dispose();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), _state->tokens()->panelChat); }
    void showEvent(QShowEvent *) override {
        // waitFor spins an event loop until playCircle has finished, so the values written next
        // come after the start of playback. 4 s of 12 s draws a third of the ring, and 12 s agrees
        // with the note's "0:12".
        QCoro::waitFor(_state->playback().playCircle("c1", _note, std::nullopt));
        PlaybackService &pb = _state->playback();
        pb.duration().setValue(seconds(12));
        pb.position().setValue(seconds(4));
        // Pausing comes after the position is set, so the paused view has the same third of the
        // ring.
        if (_paused) QCoro::waitFor(pb.pause());
        for (const QPointer<platform::FakeVideoSurface> &surface : videoViewsEngine().surfaces)
            if (surface && surface == pb.videoController()) surface->pushFrame();
        videoViewsSettle(100);
    }

private:
    bool _paused;
    Message _note;
    AppState *_state = nullptr;
    PipCircle *_circle = nullptr;
};

// The picture-in-picture window's content at 340 × 191 with the pointer over it.
class PipWindowHost : public QWidget {
public:
    explicit PipWindowHost(bool hover)
        : _hover(hover) {
        resize(340, 191);
        // PipVideo is not handed an engine, so the shared one is installed as the global instance
        // before the view is constructed.
        platform::MediaEngine::setInstance(&videoViewsEngine());
        const QJsonObject args{{"w", "pip"}, {"src", QDir::temp().filePath("gallery-video.mp4")}, {"rate", 1.5}};
        _view = new PipVideo(platform::WindowController{-1, {}, nullptr}, args, this);
        _view->setGeometry(rect());
    }
    ~PipWindowHost() override {
        // The view goes while the global engine is still set; the instance is cleared afterwards
        // so that it does not carry over to later views.
        delete _view;
        platform::MediaEngine::setInstance(nullptr);
    }

protected:
    void showEvent(QShowEvent *) override {
        videoViewsSettle(50);
        if (auto *player = dynamic_cast<platform::FakePlayer *>(_view->player())) {
            player->emitDuration(seconds(200));
            player->emitPosition(seconds(64));
            player->emitPlaying(true);
        }
        // No filter by owner here: each surface still alive in the shared list gets a frame.
        for (const QPointer<platform::FakeVideoSurface> &surface : videoViewsEngine().surfaces)
            if (surface) surface->pushFrame();
        _view->setHover(_hover);
        videoViewsSettle(250);
    }

private:
    bool _hover;
    PipVideo *_view = nullptr;
};

// Must equal the resize in VideoPageHost, whose page keeps the geometry it got in the constructor.
// It is defined above the registration because objects of one source file are initialized in
// order.
const QSize kVideoPageSize(1280, 800);

// Built during static initialization, before main, when no widget may exist yet. The entries
// therefore hold factories, and a host is made when its lambda is called. The sizes repeat those
// the hosts set for themselves.
const GalleryRegistration kVideoViews{
    {QStringLiteral("video_page_buffering"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::dark, PageScene::buffering); }},
    {QStringLiteral("video_page_buffering_light"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::light, PageScene::buffering); }},
    {QStringLiteral("video_page_paused"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::dark, PageScene::paused); }},
    {QStringLiteral("video_page_paused_light"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::light, PageScene::paused); }},
    {QStringLiteral("video_page_speed_menu"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::dark, PageScene::speedMenu); }},
    {QStringLiteral("video_page_speed_menu_light"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::light, PageScene::speedMenu); }},
    {QStringLiteral("video_page_fullscreen"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::dark, PageScene::fullscreen); }},
    {QStringLiteral("video_page_fullscreen_light"), kVideoPageSize,
     [] { return new VideoPageHost(AppTheme::light, PageScene::fullscreen); }},
    {QStringLiteral("video_pip_card"), QSize(1000, 700), [] { return new PipCardHost(AppTheme::dark, false); }},
    {QStringLiteral("video_pip_card_light"), QSize(1000, 700), [] { return new PipCardHost(AppTheme::light, false); }},
    {QStringLiteral("video_pip_card_hover"), QSize(1000, 700), [] { return new PipCardHost(AppTheme::dark, true); }},
    {QStringLiteral("video_pip_card_hover_light"), QSize(1000, 700),
     [] { return new PipCardHost(AppTheme::light, true); }},
    {QStringLiteral("video_pip_window"), QSize(340, 191), [] { return new PipWindowHost(true); }},
    {QStringLiteral("video_pip_window_resting"), QSize(340, 191), [] { return new PipWindowHost(false); }},
    {QStringLiteral("pip_circle"), QSize(480, 640), [] { return new PipCircleHost(AppTheme::dark, false); }},
    {QStringLiteral("pip_circle_light"), QSize(480, 640), [] { return new PipCircleHost(AppTheme::light, false); }},
    {QStringLiteral("pip_circle_paused"), QSize(480, 640), [] { return new PipCircleHost(AppTheme::dark, true); }},
    {QStringLiteral("pip_circle_paused_light"), QSize(480, 640),
     [] { return new PipCircleHost(AppTheme::light, true); }},
};

}  // namespace

}  // namespace video_views

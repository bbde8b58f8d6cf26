// One video frame at the viewer page's 1280 × 720, the corner card's 300 × 169 and the floating
// circle's 110 × 110: libmpv's software render into a buffer, against the same render handed
// through the video surface of the real view (the viewer's video page, the picture-in-picture
// card, the pane's round video) up to the window's painted pixels, with the position tick that
// comes with every frame. The counters say how often the pane under the view and the viewer's
// chrome beside the picture paint per frame (both should be 0), and what the step costs over
// the render when the two are timed in turns (step_over_render).

#include "features/chat/pane/pip_circle.h"
#include "features/chat/video_pip/video_pip_overlay.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/mpv_player.h"
#include "platform/media_player/video_surface.h"
#include "state/app_state.h"
#include "state/app_state_env.h"
#include "state/playback_service.h"
#include "support/audio_clip_writer.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace video_frame_bench {

namespace {

QString clipFile() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath("clip.avi");
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(clipwriter::mjpegAvi(10, 1280, 720));
        return p;
    }();
    return path;
}

// A paused player holding the clip's first frame, with a software render context on it.
struct LoadedClip {
    mpv_handle *handle = nullptr;
    mpv_render_context *context = nullptr;

    LoadedClip() {
        handle = platform::makeMpvHandle({.audioOutput = "null"}, {.video = true});
        const char *sw = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(sw)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context, handle, params) < 0) context = nullptr;
        mpv_set_property_string(handle, "pause", "yes");
        const QByteArray path = clipFile().toUtf8();
        const char *cmd[] = {"loadfile", path.constData(), nullptr};
        mpv_command(handle, cmd);
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 5000) {
            const mpv_event *e = mpv_wait_event(handle, 0.1);
            if (e->event_id == MPV_EVENT_PLAYBACK_RESTART) break;
        }
        if (context) {
            // The first frame reaches the renderer only after an update.
            while (limit.elapsed() < 5000 && !(mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME))
                mpv_wait_event(handle, 0.01);
        }
    }
    ~LoadedClip() {
        if (context) mpv_render_context_free(context);
        if (handle) mpv_terminate_destroy(handle);
    }

    bool render(QImage &image) const { return render(image.bits(), image.size(), image.bytesPerLine()); }
    bool render(uchar *bits, QSize size, qsizetype bytesPerLine) const {
        int dims[2] = {size.width(), size.height()};
        size_t stride = static_cast<size_t>(bytesPerLine);
        const char *format = "bgr0";
        mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, bits},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return mpv_render_context_render(context, render) >= 0;
    }
};

LoadedClip &clip() {
    static LoadedClip loaded;
    return loaded;
}

// Hands a rendered frame to its view as the engine's surface does from its render thread, or,
// while the view asks for frames in place, tells it of the new frame that it then renders while
// it paints, as the engine's surface does.
class HandedSurface : public platform::VideoSurface {
public:
    void setTargetSize(QSize size) override { target = size; }
    void dispose() override {}
    void setInPlace(bool on) override { inPlace = on; }
    void hand(QImage frame) { _publish(std::move(frame)); }
    void announce() { _announce(target); }
    QSize target;
    bool inPlace = false;

protected:
    bool _renderInto(uchar *bits, QSize size, qsizetype stride) override { return clip().render(bits, size, stride); }
};

// The scripted engine, with surfaces the benchmark hands libmpv's frames to.
class HandingEngine : public platform::FakeMediaEngine {
public:
    platform::VideoSurface *createVideoSurface(platform::Player &) override {
        surface = new HandedSurface;
        return surface;
    }
    HandedSurface *surface = nullptr;
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What lies under the views: a pane that paints a little on every paint it gets.
class Pane : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x20, 0x24, 0x2c));
    }
};

// A bar of the viewer's chrome beside the picture.
class ChromeBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 120));
    }
};

QSize sizeOf(const benchmark::State &state) { return {int(state.range(0)), int(state.range(1))}; }

QString clipPath() { return clipFile(); }

void BM_BareSoftwareRender(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    QImage image(sizeOf(state), QImage::Format_RGB32);
    for (auto _ : state) {
        if (!clip().render(image)) return state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareSoftwareRender)->Args({1280, 720})->Args({300, 169})->Args({110, 110})->Unit(benchmark::kMicrosecond);

// One step: libmpv renders at the size the view asked for, the surface hands the frame over, the
// position moves on, and the window paints what that dirtied.
// Lets the fades that the start began run out (the page's bar hides while the video plays).
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool frameStep(HandedSurface &surface, platform::FakePlayer &player, std::chrono::milliseconds &at) {
    if (surface.inPlace) {
        // The view renders the frame while it paints.
        surface.announce();
    } else {
        // Into the image the surface gives, as the engine's render thread does.
        QImage image = surface.buffers()->take(surface.target);
        if (image.isNull() || !clip().render(image)) return false;
        surface.hand(std::move(image));
    }
    at += std::chrono::milliseconds(40);
    player.emitPosition(at);
    QApplication::processEvents();
    return !surface.framePending();  // a frame announced in place was painted
}

double median(std::vector<qint64> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return double(v[v.size() / 2]);
}

// The step against libmpv's render of the same frame into a kept buffer, taken in turns so that
// both run under the same load (the machine is shared, and the reference benchmark runs a while
// before the step's): the median step over the median render. The timed loop above is the
// figure; this is its check against the load changing between the two.
double stepOverRender(HandedSurface &surface, platform::FakePlayer &player, std::chrono::milliseconds &at) {
    QImage kept(surface.target, QImage::Format_RGB32);
    std::vector<qint64> render, step;
    QElapsedTimer t;
    for (int i = 0; i < 150; ++i) {
        t.start();
        if (!clip().render(kept)) return 0;
        render.push_back(t.nsecsElapsed());
        t.start();
        if (!frameStep(surface, player, at)) return 0;
        step.push_back(t.nsecsElapsed());
    }
    return median(step) / std::max(1.0, median(render));
}

void report(benchmark::State &state, const PaintCounter &pane, const PaintCounter *chrome) {
    const double frames = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["pane_paints_per_frame"] = benchmark::Counter(pane.paints / frames);
    if (chrome) state.counters["chrome_paints_per_frame"] = benchmark::Counter(chrome->paints / frames);
}

// The viewer's video page at 1280 × 900 with a 1280 × 720 picture, over a pane and under the
// viewer's translucent backdrop, with chrome bars in the bands above and below the picture.
void BM_FrameToPaintedPage(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    HandingEngine engine;
    QWidget window;
    window.resize(1280, 900);
    Pane pane(&window);
    pane.setGeometry(window.rect());
    ChromeBar backdrop(&window);
    backdrop.setGeometry(window.rect());
    MediaFile file;
    file.name = "clip.avi";
    file.kind = "video";
    file.path = clipPath();
    file.w = 1280;
    file.h = 720;
    ViewerVideoPageArgs args;
    args.item = ViewerItem{.file = file};
    args.chromeVisible = false;
    args.media = VideoMedia{.engine = &engine};
    args.media.yieldAudio = [] {};
    auto *page = new ViewerVideoPage(std::move(args), &backdrop);
    page->setGeometry(backdrop.rect());
    ChromeBar top(&window), bottom(&window);
    top.setGeometry(0, 0, 1280, 60);
    bottom.setGeometry(0, 840, 1280, 60);
    window.show();
    QApplication::processEvents();
    platform::FakePlayer *player = engine.last();
    if (!player || !engine.surface) return state.SkipWithError("no player");
    player->emitDuration(std::chrono::seconds(600));
    player->emitBuffering(false);
    player->emitPlaying(true);
    std::chrono::milliseconds at{0};
    frameStep(*engine.surface, *player, at);
    settle();
    PaintCounter paneCount, chromeCount;
    pane.installEventFilter(&paneCount);
    backdrop.installEventFilter(&paneCount);
    top.installEventFilter(&chromeCount);
    bottom.installEventFilter(&chromeCount);
    for (auto _ : state)
        if (!frameStep(*engine.surface, *player, at)) return state.SkipWithError("render failed");
    report(state, paneCount, &chromeCount);
    state.counters["step_over_render"] = stepOverRender(*engine.surface, *player, at);
    state.counters["target_w"] = engine.surface->target.width();
    state.counters["target_h"] = engine.surface->target.height();
    state.counters["in_place"] = engine.surface->inPlace ? 1 : 0;
    delete page;
}
BENCHMARK(BM_FrameToPaintedPage)->Args({1280, 720})->Unit(benchmark::kMicrosecond);

// The picture-in-picture card (300 wide, a 16:9 video) over a 1000 × 700 pane.
void BM_FrameToPaintedCard(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    HandingEngine engine;
    AppState app;
    MediaFile file;
    file.name = "clip.avi";
    file.kind = "video";
    file.path = clipPath();
    file.w = 1920;
    file.h = 1080;
    app.viewer.videoPip = VideoPipData{.file = file, .resume = {.position = std::chrono::seconds(0), .playing = true}};
    QWidget window;
    window.resize(1000, 700);
    Pane pane(&window);
    pane.setGeometry(window.rect());
    VideoMedia media{.engine = &engine};
    media.yieldAudio = [] {};
    auto *overlay = new VideoPipOverlay(app, &window, media);
    overlay->setGeometry(window.rect());
    window.show();
    QApplication::processEvents();
    platform::FakePlayer *player = engine.last();
    if (!player || !engine.surface) return state.SkipWithError("no player");
    player->emitDuration(std::chrono::seconds(600));
    player->emitPlaying(true);
    std::chrono::milliseconds at{0};
    frameStep(*engine.surface, *player, at);
    settle();
    PaintCounter paneCount;
    pane.installEventFilter(&paneCount);
    for (auto _ : state)
        if (!frameStep(*engine.surface, *player, at)) return state.SkipWithError("render failed");
    report(state, paneCount, nullptr);
    state.counters["step_over_render"] = stepOverRender(*engine.surface, *player, at);
    state.counters["target_w"] = engine.surface->target.width();
    state.counters["target_h"] = engine.surface->target.height();
    delete overlay;
    app.dispose();
}
BENCHMARK(BM_FrameToPaintedCard)->Args({300, 169})->Unit(benchmark::kMicrosecond);

// The pane's floating round video (110) with its progress ring.
void BM_FrameToPaintedCircle(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    HandingEngine engine;
    AppStateEnv env;
    env.mediaEngine = &engine;
    AppState app(std::move(env));
    Message note;
    note.id = "n1";
    note.seq = 1;
    note.circle = CircleVideo{.dur = "0:10", .path = clipPath(), .url = std::nullopt, .shape = "circle"};
    QWidget window;
    window.resize(600, 800);
    Pane pane(&window);
    pane.setGeometry(window.rect());
    auto *circle = new PipCircle(app, &pane);
    circle->setArea(pane.size(), 130, 98);
    window.show();
    QCoro::waitFor(app.playback().playCircle("c1", note, std::nullopt));
    QApplication::processEvents();
    platform::FakePlayer *player = engine.last();
    if (!player || !engine.surface || !circle->isVisible()) return state.SkipWithError("no circle");
    player->emitDuration(std::chrono::seconds(600));
    player->emitPlaying(true);
    std::chrono::milliseconds at{0};
    frameStep(*engine.surface, *player, at);
    settle();
    PaintCounter paneCount;
    pane.installEventFilter(&paneCount);
    for (auto _ : state)
        if (!frameStep(*engine.surface, *player, at)) return state.SkipWithError("render failed");
    report(state, paneCount, nullptr);
    state.counters["step_over_render"] = stepOverRender(*engine.surface, *player, at);
    state.counters["target_w"] = engine.surface->target.width();
    state.counters["target_h"] = engine.surface->target.height();
    delete circle;
    app.dispose();
}
BENCHMARK(BM_FrameToPaintedCircle)->Args({110, 110})->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace video_frame_bench

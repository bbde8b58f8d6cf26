// One video frame at the viewer page's 1280 × 720, the corner card's 300 × 169 and the floating
// circle's 110 × 110: libmpv's software render into a buffer, against the same render handed
// through a video surface to the view the page, card and circle draw with, up to its painted
// pixels. The counters say how often the chrome beside the picture and the pane under it paint
// per frame (both should be 0).

#include "platform/media_player/mpv_media_engine.h"
#include "platform/media_player/mpv_player.h"
#include "platform/media_player/video_surface.h"
#include "platform/media_player/video_view.h"
#include "support/audio_clip_writer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mpv/client.h>
#include <mpv/render.h>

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

    bool render(QImage &image) const {
        int dims[2] = {image.width(), image.height()};
        size_t stride = static_cast<size_t>(image.bytesPerLine());
        const char *format = "bgr0";
        mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        return mpv_render_context_render(context, render) >= 0;
    }
};

LoadedClip &clip() {
    static LoadedClip loaded;
    return loaded;
}

// Hands a rendered frame to its view as the engine's surface does from its render thread.
class HandedSurface : public platform::VideoSurface {
public:
    void setTargetSize(QSize) override {}
    void dispose() override {}
    void hand(QImage frame) { _publish(std::move(frame)); }
};

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

QSize sizeOf(const benchmark::State &state) { return {int(state.range(0)), int(state.range(1))}; }

void BM_BareSoftwareRender(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    QImage image(sizeOf(state), QImage::Format_RGB32);
    for (auto _ : state) {
        if (!clip().render(image)) return state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BareSoftwareRender)->Args({1280, 720})->Args({300, 169})->Args({110, 110})->Unit(benchmark::kMicrosecond);

void BM_FrameToPaintedView(benchmark::State &state) {
    if (!clip().context) return state.SkipWithError("no render context");
    const QSize size = sizeOf(state);
    const bool round = size.width() == size.height();
    QWidget pane;
    pane.resize(size.width() + 40, size.height() + 120);
    platform::VideoView view(&pane);
    view.setGeometry(20, 20, size.width(), size.height());
    view.setFit(round ? platform::VideoView::Fit::Cover : platform::VideoView::Fit::Contain);
    view.setRound(round);
    QWidget chrome(&pane);  // the controls' bar below the picture
    chrome.setGeometry(20, size.height() + 40, size.width(), 60);
    HandedSurface surface;
    view.setSurface(&surface);
    pane.show();
    QApplication::processEvents();
    PaintCounter paneCounter;
    PaintCounter chromeCounter;
    pane.installEventFilter(&paneCounter);
    chrome.installEventFilter(&chromeCounter);
    for (auto _ : state) {
        QImage image(size, QImage::Format_RGB32);
        if (!clip().render(image)) return state.SkipWithError("render failed");
        surface.hand(std::move(image));
        view.repaint();
    }
    QApplication::processEvents();
    const double frames = double(state.iterations());
    state.counters["pane_paints_per_frame"] = benchmark::Counter(paneCounter.paints / frames);
    state.counters["chrome_paints_per_frame"] = benchmark::Counter(chromeCounter.paints / frames);
    view.setSurface(nullptr);
}
BENCHMARK(BM_FrameToPaintedView)->Args({1280, 720})->Args({300, 169})->Args({110, 110})->Unit(benchmark::kMicrosecond);

}  // namespace

#include "platform/media_player/mpv_video_surface.h"

#include "platform/media_player/mpv_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include <thread>

namespace platform {

// Shared by the surface (UI thread), the render thread and mpv's update callback. Everything
// below `mutex` is guarded by it.
struct MpvVideoSurface::Renderer {
    QMutex mutex;
    QWaitCondition wake;
    bool stop = false;
    bool dirty = false;
    QSize size;
    QImage latest;
    MpvVideoSurface *owner = nullptr;  // cleared before the surface goes
    std::shared_ptr<FrameBuffers> buffers;
    std::thread thread;

    void run(mpv_render_context *context) {
        mpv_render_context_set_update_callback(context, &Renderer::onUpdate, this);
        QMutexLocker lock(&mutex);
        while (!stop) {
            if (!dirty) wake.wait(&mutex);
            if (stop) break;
            dirty = false;
            const QSize target = size;
            lock.unlock();
            const bool frame = (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) != 0;
            QImage image;
            if (frame && !target.isEmpty()) {
                image = buffers->take(target);  // RGB32: "bgr0" in memory on little-endian machines
                int dims[2] = {target.width(), target.height()};
                size_t stride = static_cast<size_t>(image.bytesPerLine());
                const char *format = "bgr0";
                mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                             {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                             {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                             {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                             {MPV_RENDER_PARAM_INVALID, nullptr}};
                if (mpv_render_context_render(context, render) < 0) image = QImage();
            }
            lock.relock();
            if (!image.isNull()) {
                // A frame the UI thread had not taken yet is dropped for the newer one.
                buffers->give(std::exchange(latest, std::move(image)));
                if (owner) QMetaObject::invokeMethod(owner, "_takeFrame", Qt::QueuedConnection);
            }
        }
        lock.unlock();
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        mpv_render_context_free(context);
    }

    static void onUpdate(void *self) {
        auto *renderer = static_cast<Renderer *>(self);
        QMutexLocker lock(&renderer->mutex);
        renderer->dirty = true;
        renderer->wake.wakeOne();
    }

    void end() {
        {
            QMutexLocker lock(&mutex);
            stop = true;
            wake.wakeOne();
        }
    }
};

MpvVideoSurface::MpvVideoSurface(MpvPlayer &player)
    : _renderer(std::make_shared<Renderer>()) {
    _renderer->owner = this;
    _renderer->buffers = buffers();
    _start(&player);
}

MpvVideoSurface::~MpvVideoSurface() { dispose(); }

QCoro::Task<> MpvVideoSurface::_start(MpvPlayer *player) {
    QPointer<MpvVideoSurface> self(this);
    QPointer<MpvPlayer> guard(player);
    const bool ok = co_await player->ready();
    if (!self || self->_disposed || !guard || !ok || !guard->isVideo()) co_return;
    auto renderer = self->_renderer;
    // Made here, before the player's open can run: a video output without its render context
    // gives up on the video.
    mpv_render_context *context = nullptr;
    const char *sw = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(sw)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&context, guard->handle(), params) < 0) co_return;
    renderer->thread = std::thread([renderer, context] { renderer->run(context); });
    // The handle is destroyed only after the render thread has freed its context.
    guard->addBeforeDestroy([renderer] {
        renderer->end();
        if (renderer->thread.joinable()) renderer->thread.join();
    });
}

void MpvVideoSurface::setTargetSize(QSize size) {
    QMutexLocker lock(&_renderer->mutex);
    if (size == _renderer->size) return;
    _renderer->size = size;
    _renderer->dirty = true;
    _renderer->wake.wakeOne();
}

void MpvVideoSurface::_takeFrame() {
    QImage frame;
    {
        QMutexLocker lock(&_renderer->mutex);
        frame = std::move(_renderer->latest);
        _renderer->latest = QImage();
    }
    if (!frame.isNull() && !_disposed) _publish(std::move(frame));
}

void MpvVideoSurface::dispose() {
    if (_disposed) return;
    _disposed = true;
    {
        QMutexLocker lock(&_renderer->mutex);
        _renderer->owner = nullptr;
    }
    _renderer->end();  // the thread is joined on the worker that destroys the player's handle
    deleteLater();
}

}  // namespace platform

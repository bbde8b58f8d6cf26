#include "platform/media_player/mpv_video_surface.h"

#include "platform/media_player/mpv_player.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include <chrono>
#include <thread>

namespace platform {

namespace {

// How long a frame announced to be rendered in place waits for its view: a view that has not
// painted it by then (a hidden or minimised window) gets images again, and the frame is rendered
// here, within the time the engine waits for a frame to be rendered.
constexpr auto kInPlaceWait = std::chrono::milliseconds(100);

bool renderFrame(mpv_render_context *context, uchar *bits, QSize size, size_t stride, bool blockForTime) {
    int dims[2] = {size.width(), size.height()};
    const char *format = "bgr0";  // RGB32 in memory on little-endian machines
    int block = blockForTime ? 1 : 0;
    mpv_render_param render[] = {{MPV_RENDER_PARAM_SW_SIZE, dims},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>(format)},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, bits},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    return mpv_render_context_render(context, render) >= 0;
}

}  // namespace

// Shared by the surface (UI thread), the render thread and mpv's update callback. Everything
// below `mutex` is guarded by it; the render context is used only under `renderLock` (libmpv
// takes one render call at a time, from whichever thread).
struct MpvVideoSurface::Renderer {
    QMutex renderLock;
    mpv_render_context *context = nullptr;  // null once freed
    mpv_handle *handle = nullptr;           // outlives the render thread

    QMutex mutex;
    QWaitCondition wake;
    bool stop = false;
    bool dirty = false;
    QSize size;
    QImage latest;
    // Frames wait to be rendered by the view while it paints (see VideoSurface::setInPlace).
    bool inPlace = false;
    // An announced frame the view has not rendered yet.
    bool announced = false;
    MpvVideoSurface *owner = nullptr;  // cleared before the surface goes
    std::shared_ptr<FrameBuffers> buffers;
    std::thread thread;

    void run() {
        mpv_render_context_set_update_callback(context, &Renderer::onUpdate, this);
        QMutexLocker lock(&mutex);
        while (!stop) {
            if (!dirty) wake.wait(&mutex);
            if (stop) break;
            dirty = false;
            const QSize target = size;
            const bool toView = inPlace;
            lock.unlock();
            bool frame = false;
            int64_t due = 0;
            {
                QMutexLocker render(&renderLock);
                frame = (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME) != 0;
                mpv_render_frame_info info{};
                mpv_render_param ask{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info};
                if (frame && toView && mpv_render_context_get_info(context, ask) >= 0 &&
                    (info.flags & MPV_RENDER_FRAME_INFO_PRESENT))
                    due = info.target_time;
            }
            if (frame && toView && !target.isEmpty() && announce(lock, target, due)) {
                lock.relock();
                continue;
            }
            QImage image;
            if (frame && !target.isEmpty()) {
                image = buffers->take(target);
                QMutexLocker render(&renderLock);
                if (!renderFrame(context, image.bits(), target, size_t(image.bytesPerLine()), true)) image = QImage();
            }
            lock.relock();
            if (!image.isNull()) {
                // A frame the UI thread had not taken yet is dropped for the newer one.
                buffers->give(std::exchange(latest, std::move(image)));
                if (owner) QMetaObject::invokeMethod(owner, "_takeFrame", Qt::QueuedConnection);
            }
        }
        lock.unlock();
        QMutexLocker render(&renderLock);
        mpv_render_context_set_update_callback(context, nullptr, nullptr);
        mpv_render_context_free(std::exchange(context, nullptr));
    }

    // Tells the view of a frame of `target` size at its time (`due`, the engine's clock) and
    // waits for the view to render it; called and returning with `mutex` unlocked. False where
    // the view did not: the frame is then rendered here, and frames come as images until the
    // view asks again.
    bool announce(QMutexLocker<QMutex> &lock, QSize target, int64_t due) {
        lock.relock();
        // Shown when it is due, as a render that blocks for the frame's time would show it.
        while (!stop && due > 0) {
            const int64_t left = due - mpv_get_time_us(handle);
            if (left <= 0) break;
            wake.wait(&mutex, QDeadlineTimer(std::chrono::microseconds(left)));
        }
        if (stop || !owner || !inPlace) {
            lock.unlock();
            return false;
        }
        announced = true;
        QMetaObject::invokeMethod(owner, "_announceFrame", Qt::QueuedConnection, Q_ARG(QSize, target));
        QDeadlineTimer limit(kInPlaceWait);
        while (announced && !stop && !limit.hasExpired()) wake.wait(&mutex, limit);
        const bool rendered = !announced;
        if (!rendered) {
            announced = false;
            inPlace = false;
        }
        lock.unlock();
        return rendered;
    }

    // On the UI thread, while its view paints.
    bool renderInto(uchar *bits, QSize size, size_t stride) {
        bool ok = false;
        {
            QMutexLocker render(&renderLock);
            ok = context && renderFrame(context, bits, size, stride, false);
        }
        QMutexLocker lock(&mutex);
        if (ok && announced) {
            announced = false;
            wake.wakeAll();
        }
        return ok;
    }

    static void onUpdate(void *self) {
        auto *renderer = static_cast<Renderer *>(self);
        QMutexLocker lock(&renderer->mutex);
        renderer->dirty = true;
        renderer->wake.wakeAll();
    }

    void end() {
        {
            QMutexLocker lock(&mutex);
            stop = true;
            wake.wakeAll();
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
    renderer->context = context;
    renderer->handle = guard->handle();
    renderer->thread = std::thread([renderer] { renderer->run(); });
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

void MpvVideoSurface::setInPlace(bool inPlace) {
    QMutexLocker lock(&_renderer->mutex);
    _renderer->inPlace = inPlace;
}

void MpvVideoSurface::_announceFrame(QSize size) {
    if (!_disposed) _announce(size);
}

bool MpvVideoSurface::_renderInto(uchar *bits, QSize size, qsizetype stride) {
    return !_disposed && _renderer->renderInto(bits, size, size_t(stride));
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

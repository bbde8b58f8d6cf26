#pragma once
// The video surface controller of one player: renders the player's frames at the size the view
// asks for, off the UI thread, and hands the newest frame to the UI thread as a QImage.
// Made by MediaEngine::createVideoSurface; VideoView draws it.

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSize>

#include <memory>

namespace platform {

/// Where a surface's frames are rendered: the frame before the newest comes back once nothing
/// draws it any more and the next frame of its size goes into it, so that a playing video
/// allocates no image per frame. Shared by the surface and its render thread.
class FrameBuffers {
public:
    /// An RGB32 image of `size` to render into: the one given back when it has that size, else
    /// a new one.
    QImage take(QSize size) {
        {
            QMutexLocker lock(&_lock);
            if (!_spare.isNull() && _spare.size() == size) return std::exchange(_spare, QImage());
        }
        return QImage(size, QImage::Format_RGB32);
    }
    /// A frame that is drawn no more; kept only while nothing else holds it.
    void give(QImage frame) {
        if (frame.isNull() || !frame.isDetached() || frame.format() != QImage::Format_RGB32) return;
        QMutexLocker lock(&_lock);
        _spare = std::move(frame);
    }

private:
    QMutex _lock;
    QImage _spare;
};

class VideoSurface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The size in device pixels frames are rendered at; an empty size renders nothing.
    virtual void setTargetSize(QSize size) = 0;
    /// The newest frame (null before the first).
    const QImage &frame() const { return _frame; }
    /// Stops rendering and lets the surface go; safe to call twice.
    virtual void dispose() = 0;
    /// The images frames are rendered into (see FrameBuffers).
    const std::shared_ptr<FrameBuffers> &buffers() const { return _buffers; }

Q_SIGNALS:
    void frameReady();

protected:
    void _publish(QImage frame) {
        QImage previous = std::exchange(_frame, std::move(frame));
        Q_EMIT frameReady();
        // Views draw only the newest frame: the one before goes back for the next frame.
        _buffers->give(std::move(previous));
    }

private:
    QImage _frame;
    std::shared_ptr<FrameBuffers> _buffers = std::make_shared<FrameBuffers>();
};

}  // namespace platform

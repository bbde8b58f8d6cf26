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
    /// The newest frame (null before the first). When the newest frame went straight into a
    /// view's window (renderInPlace) or still waits for it, it is rendered into the image first.
    const QImage &frame() const {
        if (_stale) {
            _stale = false;
            _pending = false;
            auto *self = const_cast<VideoSurface *>(this);
            if (!self->_renderInto(_frame.bits(), _frame.size(), _frame.bytesPerLine())) _frame.fill(Qt::black);
        }
        return _frame;
    }
    /// The newest frame's image as it is, for its size and format: its pixels may be older than
    /// the frame (see frame()).
    const QImage &heldFrame() const { return _frame; }
    /// Stops rendering and lets the surface go; safe to call twice.
    virtual void dispose() = 0;
    /// The images frames are rendered into (see FrameBuffers).
    const std::shared_ptr<FrameBuffers> &buffers() const { return _buffers; }

    /// Asks for new frames to wait until a view renders them straight into its window while it
    /// paints (renderInPlace), instead of being rendered into an image that the view copies.
    /// A surface that cannot do that ignores it; one whose view does not render a waiting frame
    /// soon enough goes back to images until it is asked again.
    virtual void setInPlace(bool inPlace) { Q_UNUSED(inPlace); }
    /// Whether frame()'s pixels are the newest frame's (else frame() renders it first).
    bool frameInImage() const { return !_stale; }
    /// Whether the newest frame waits to be rendered (by renderInPlace, or by frame()).
    bool framePending() const { return _pending; }
    /// Renders the waiting frame into `bits`: rows of frame().size() 32-bit pixels ("bgr0" in
    /// memory, as RGB32), `stride` bytes apart. False, having written nothing, when nothing waits
    /// or the engine could not render; the caller then draws frame().
    bool renderInPlace(uchar *bits, qsizetype stride) {
        if (!_pending) return false;
        if (!_renderInto(bits, _frame.size(), stride)) return false;
        _pending = false;
        return true;
    }

Q_SIGNALS:
    void frameReady();

protected:
    void _publish(QImage frame) {
        _stale = false;
        _pending = false;
        QImage previous = std::exchange(_frame, std::move(frame));
        Q_EMIT frameReady();
        // Views draw only the newest frame: the one before goes back for the next frame.
        _buffers->give(std::move(previous));
    }
    /// A new frame of `size` waits in the engine, to be rendered in place or into frame().
    void _announce(QSize size) {
        if (_frame.size() != size || _frame.format() != QImage::Format_RGB32)
            _buffers->give(std::exchange(_frame, _buffers->take(size)));
        _stale = true;
        _pending = true;
        Q_EMIT frameReady();
    }
    /// Renders the engine's newest frame into `bits` (see renderInPlace), on the calling thread.
    virtual bool _renderInto(uchar *bits, QSize size, qsizetype stride) {
        Q_UNUSED(bits);
        Q_UNUSED(size);
        Q_UNUSED(stride);
        return false;
    }

private:
    mutable QImage _frame;
    // The newest frame is not in _frame's pixels (it went into a window, or waits).
    mutable bool _stale = false;
    // The newest frame waits in the engine: nothing has rendered it yet.
    mutable bool _pending = false;
    std::shared_ptr<FrameBuffers> _buffers = std::make_shared<FrameBuffers>();
};

}  // namespace platform

#pragma once
// Frame timings of a window: how long each frame took to lay out (build) and to paint into the
// backing store (raster). The engine's probe measures its window; the synthetic source lets
// tests and benchmarks hand in frames of their own. UI thread only.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace platform {

/// One frame, in microseconds of the source's monotonic clock. The build span is the layout
/// and polish work delivered since the previous frame, counted as ending where raster starts.
struct FrameTiming {
    qint64 buildStartUs = 0;
    qint64 buildFinishUs = 0;
    qint64 rasterStartUs = 0;
    qint64 rasterFinishUs = 0;

    bool operator==(const FrameTiming &) const = default;
};

class FrameTimingSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    /// The frames finished since the last batch, oldest first; at most one batch per turn of
    /// the event loop, and none while nothing is drawn.
    void timings(const QList<platform::FrameTiming> &batch);
};

/// Times the frames of the window that holds `view`: every delivery of an update request to
/// that top-level widget (its whole paint into the backing store) is a frame's raster, and the
/// layout and polish events its widgets received before it are the frame's build.
class WindowFrameProbe : public FrameTimingSource {
    Q_OBJECT
public:
    explicit WindowFrameProbe(QWidget *view, QObject *parent = nullptr);
    ~WindowFrameProbe() override;

    /// Frames timed so far.
    qint64 frameCount() const { return _frames; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _flush();

    QPointer<QWidget> _view;
    QElapsedTimer _clock;
    QList<FrameTiming> _pending;
    qint64 _buildUs = 0;
    qint64 _frames = 0;
    bool _dispatching = false;
    bool _flushPosted = false;
};

/// Frames handed in by hand: `push` queues one, `flush` emits the queue as one batch.
class SyntheticFrameTimings : public FrameTimingSource {
    Q_OBJECT
public:
    using FrameTimingSource::FrameTimingSource;

    void push(const FrameTiming &timing) { _pending.append(timing); }
    /// A frame of `buildMs` then `rasterMs`, starting at `atMs`.
    void pushFrame(double atMs, double buildMs, double rasterMs);
    void flush();

private:
    QList<FrameTiming> _pending;
};

}  // namespace platform

#pragma once
// VideoView: draws a VideoSurface's newest frame, fitted by contain or cover, optionally clipped
// to a circle (round video notes). Asks the surface for frames at its own size in device pixels.

#include <QPointer>
#include <QWidget>

namespace platform {

class VideoSurface;

class VideoView : public QWidget {
    Q_OBJECT
public:
    enum class Fit { Contain, Cover };

    explicit VideoView(QWidget *parent = nullptr);

    /// The surface to draw (not owned); nullptr draws nothing.
    void setSurface(VideoSurface *surface);
    void setFit(Fit fit);
    void setRound(bool round);
    VideoSurface *surface() const { return _surface; }

    /// Where a frame of `frame` size lands inside `box` for `fit` (pure; tests use it).
    static QRectF placement(QSizeF frame, QRectF box, Fit fit);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _askSize();

    QPointer<VideoSurface> _surface;
    QMetaObject::Connection _frames;
    Fit _fit = Fit::Contain;
    bool _round = false;
};

}  // namespace platform

#pragma once
// PipCircle: the playing round video note floating over the conversation pane while its message
// is scrolled away. It rests in the playback service's corner, drags between the four corners,
// shows a progress ring (its own layer, repainted by the position alone), a play mark while
// paused and a close cross; a tap goes back to the message. The pane gives it its area.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <optional>

class AppState;
class PlaybackService;

namespace platform {
class VideoView;
}

namespace pip_circle {

inline constexpr double kSize = 110;
inline constexpr double kSide = 14;
inline constexpr double kRoom = 24;  // around the circle for its shadow

/// The four resting points (top-left corners) in a pane of `pane` size.
std::array<QPointF, 4> corners(QSizeF pane, double topLimit, double bottomLimit);
/// `p` kept inside the pane.
QPointF clampPos(QPointF p, QSizeF pane, double topLimit, double bottomLimit);
/// The corner nearest to `p` by squared distance; the lower number wins a tie.
int nearestCorner(QPointF p, QSizeF pane, double topLimit, double bottomLimit);

}  // namespace pip_circle

class PipCircle : public QWidget {
    Q_OBJECT
public:
    PipCircle(AppState &state, QWidget *parent);

    /// The pane's size and how near its top and bottom the circle may go.
    void setArea(QSizeF pane, double topLimit, double bottomLimit);
    /// Whether the circle shows now.
    bool shown() const;
    /// The circle's top-left corner in the pane, where it rests or is dragged to.
    QPointF target() const;
    QPointF current() const { return _at; }
    std::optional<QPointF> drag() const { return _drag; }
    QWidget *ring() const { return _ring; }
    platform::VideoView *videoView() const { return _view; }
    /// The fraction the ring shows.
    double fraction() const;

    // The pointer's steps, in the pane's coordinates.
    void dragStart();
    void dragUpdate(QPointF delta);
    void dragEnd();
    void dragCancel();
    void tap(QPointF local);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _refresh();
    void _follow();
    void _moveTo(QPointF target, bool animate);
    void _place();
    PlaybackService *_pb() const;

    AppState &_state;
    QPointer<PlaybackService> _followed;
    QSizeF _pane;
    double _top = 0, _bottom = 0;
    std::optional<QPointF> _drag;
    QPointF _at;
    QVariantAnimation _glide;
    std::optional<QPointF> _pressAt;
    bool _dragging = false;
    platform::VideoView *_view = nullptr;
    QWidget *_ring = nullptr;
    QWidget *_face = nullptr;
    QWidget *_cross = nullptr;
    std::array<QRgb, 3> _crossLook{};  // the colours the cross was last painted in
};

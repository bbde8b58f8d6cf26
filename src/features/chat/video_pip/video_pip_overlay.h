#pragma once
// VideoPipOverlay: the viewer's video playing on a small card inside the window while
// AppState's videoPip is set. The card rests in a corner, drags and snaps to the nearest one,
// shows its controls under the pointer (their buttons take taps also while faded), goes back to
// the viewer at the same position on a tap and ends with the video or its close button. It owns
// its own player and gives it up while a call holds the media devices. The hosts lay it over
// their whole area; only the card takes input.

#include "features/chat/viewer_video/video_source.h"
#include "platform/media_player/video_surface.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

class AppState;

namespace video_pip {

/// The card's height for a video of w × h pixels (16:9 when either is below 1).
double cardHeight(qint64 w, qint64 h);
/// The four resting points (top-left corners) in an area of `area` size.
std::array<QPointF, 4> restingPoints(QSizeF area, double cardH);
QPointF clampPos(QPointF p, QSizeF area, double cardH);
/// The corner nearest to `p` by squared distance; the lower number wins a tie.
int nearestCorner(QPointF p, QSizeF area, double cardH);

}  // namespace video_pip

class VideoPipOverlay : public QWidget {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    /// Mounted at once: listens to the gate and starts. `media` as for the viewer's video page.
    explicit VideoPipOverlay(AppState &state, QWidget *parent = nullptr, VideoMedia media = {});
    ~VideoPipOverlay() override;

    // ---- Seen by tests ----------------------------------------------------------------------
    platform::Player *player() const { return _player; }
    platform::VideoSurface *surface() const { return _video; }
    bool playing() const { return _playing; }
    Duration position() const { return _position; }
    int corner() const { return _corner; }
    bool hovered() const { return _hover; }
    std::optional<QPointF> drag() const { return _drag; }
    /// The card's box in the overlay now and where it is heading.
    QRectF cardRect() const;
    QPointF target() const;
    double controlsOpacity() const { return _controlsFade; }
    /// Whether the picture is drawn (a player and nothing full-window over it).
    bool pictureShown() const;
    QWidget *card() const { return _card; }
    QWidget *centreButton() const { return _centre; }
    QWidget *expandButton() const { return _expand; }
    QWidget *closeButton() const { return _close; }

    // ---- Gestures (the card's pointer calls them) ----------------------------------------------
    void dragStart();
    void dragUpdate(QPointF delta);
    void dragEnd();
    void dragCancel();
    void setHover(bool hover);
    void _togglePlay();
    void _expandBack();
    void _closePip();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _start();
    void _onGate();
    void _dropPlayer();
    void _subscribe(platform::Player *player);
    void _onState();
    void _rebuild();
    void _showProgress();
    void _moveTo(QPointF to, bool animate);
    void _place();
    double _cardH() const;

    AppState &_state;
    VideoMedia _media;
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _video;
    QList<QMetaObject::Connection> _subs;
    bool _playing = false;
    Duration _position{0};
    Duration _duration{0};
    bool _hover = false;
    std::optional<QPointF> _drag;
    int _corner = 3;
    bool _resumeApplied = false;

    bool _mounted = true;
    quint64 _startGeneration = 0;
    bool _hideInline = false;
    QMetaObject::Connection _gate;
    QPointF _at;
    bool _placed = false;
    QVariantAnimation _glide;
    QVariantAnimation _fade;
    double _controlsFade = 0;
    QWidget *_card = nullptr;
    QWidget *_centre = nullptr;
    QWidget *_expand = nullptr;
    QWidget *_close = nullptr;
};

/// The view table's factory.
QWidget *makeVideoPipOverlay(AppState &state, QWidget *parent);

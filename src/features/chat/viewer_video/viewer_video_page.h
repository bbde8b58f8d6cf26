#pragma once
// The media viewer's page for a video: its own player, the poster, the picture, the spinner, the
// play disc and the control bar (viewer_video_controls.h), and what it offers the viewer while
// on screen (ViewerVideoHandle). Gives up its player while a call holds the media devices.

#include "features/chat/viewer_video/video_source.h"
#include "platform/media_player/video_surface.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class ArcSpinner;
class ChatPhotoPreview;
class ViewerVideoControls;

namespace platform {
class VideoView;
}  // namespace platform

/// The video page now on screen, as the viewer drives it.
class ViewerVideoHandle {
public:
    virtual ~ViewerVideoHandle() = default;
    virtual bool playing() const = 0;
    virtual std::chrono::microseconds position() const = 0;
    /// Play or pause; a clip that has ended starts again from zero.
    virtual void toggle() = 0;
    /// The current frame as PNG bytes; none without a player or when grabbing fails.
    virtual QCoro::Task<std::optional<QByteArray>> copyFrame() = 0;
    /// Pause.
    virtual void silence() = 0;
};

/// How the viewer builds a video page and what the page may call back.
struct ViewerVideoPageArgs {
    ViewerItem item{};
    bool chromeVisible = true;
    bool fullscreen = false;
    double bottomInset = 12;
    /// The page on screen. A neighbour the viewer builds ahead is inactive: it shows its poster,
    /// makes no player and offers no handle until it comes on screen.
    bool active = true;
    std::optional<VideoResume> resume{};
    std::function<void(ViewerVideoHandle *)> onAttach{};
    std::function<void(ViewerVideoHandle *)> onDetach{};
    std::function<void()> onActivity{};
    std::function<void()> onToggleFullscreen{};
    std::function<void()> onPip{};
    std::function<void()> onClose{};
    std::function<void(QPoint globalPos)> onMenu{};
    /// The window's state (volume, mute and rate live there); none: the page plays with the
    /// defaults and keeps changes to itself.
    AppState *state = nullptr;
    /// What the page plays through; the window's media of the parent when its engine is unset.
    VideoMedia media{};
};

class ViewerVideoPage : public QWidget, public ViewerVideoHandle {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    /// Mounted at once: attaches, listens to the gate and starts.
    explicit ViewerVideoPage(ViewerVideoPageArgs args, QWidget *parent = nullptr);
    ~ViewerVideoPage() override;

    const ViewerVideoPageArgs &args() const { return _args; }
    /// The poster's file: the video's poster bytes, else its poster address; none without either.
    static std::optional<MediaFile> posterOf(const MediaFile &video);
    /// The viewer's fields that change while the page lives.
    void setChrome(bool chromeVisible, bool fullscreen, double bottomInset);
    /// On screen (attaches and starts) or off it (gives up its player and detaches). A page that
    /// comes back on screen starts from zero.
    void setActive(bool active);
    bool active() const { return _args.active; }

    // ---- ViewerVideoHandle ------------------------------------------------------------------
    bool playing() const override { return _playing; }
    Duration position() const override { return _position; }
    void toggle() override;
    QCoro::Task<std::optional<QByteArray>> copyFrame() override;
    void silence() override;

    // ---- What the bar reads and tests see ---------------------------------------------------
    platform::Player *player() const { return _player; }
    platform::VideoSurface *surface() const { return _video; }
    bool completed() const { return _completed; }
    bool buffering() const { return _buffering; }
    Duration duration() const { return _duration; }
    Duration buffered() const { return _buffered; }
    bool speedMenuOpen() const { return _speedMenuOpen; }
    bool resumeApplied() const { return _resumeApplied; }
    /// The bar shows while the viewer's chrome does or the video is not playing.
    bool controlsShown() const { return _args.chromeVisible || !_playing; }
    double videoVolume() const;
    bool videoMuted() const;
    double videoRate() const;
    ViewerVideoControls *controls() const { return _controls; }
    QWidget *posterView() const;
    QWidget *spinner() const;
    QWidget *playDisc() const { return _disc; }
    platform::VideoView *videoView() const { return _view; }

    // ---- The page's operations (the bar and the viewer's pointer call them) -------------------
    void _seekFraction(double x);
    QRectF _videoRect() const;
    void _onTapUp(QPointF pos);
    /// A tap from the viewer's pointer: held briefly, so that a second tap makes a double tap.
    void tapAt(QPointF pos);
    void _onDoubleTap();
    void _setSpeedMenuOpen(bool open);
    void _setRate(double x);
    void _setVolume(double v);
    void _toggleMuted();
    /// The bar's width for a page `pageWidth` wide.
    static double _controlsWidth(double pageWidth);
    /// m:ss as mm:ss, or h:mm:ss past the hour.
    static QString _fmt(Duration d);
    /// One decimal, a trailing ".0" cut.
    static QString _trimSpeed(double x);
    /// Whether the rate lights the preset `value`.
    static bool _presetActive(double rate, double value);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> _start();
    void _onGate();
    void _dropPlayer();
    void _subscribe(platform::Player *player);
    /// A file without a size takes the one the player reports for its picture.
    void _measured();
    void _rebuild();
    void _layout();
    void _activity();
    QCoro::Task<> _toggle();
    double _playerVolume() const;

    ViewerVideoPageArgs _args;
    VideoMedia _media;
    // _ViewerVideoPageState
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _video;
    QList<QMetaObject::Connection> _subs;
    bool _playing = false;
    bool _completed = false;
    bool _buffering = true;
    Duration _position{0};
    Duration _duration{0};
    Duration _buffered{0};
    bool _speedMenuOpen = false;
    bool _resumeApplied = false;
    std::optional<VideoResume> _resume;
    // Kept here when the page has no state to hold them.
    double _ownVolume = 1.0;
    bool _ownMuted = false;
    double _ownRate = 1.0;
    std::optional<qint64> _reportedW, _reportedH;

    bool _mounted = true;
    quint64 _startGeneration = 0;  // rises with every start and every drop: an older start stands down
    QMetaObject::Connection _gate;
    QTimer _tapTimer;
    QPointF _tapAt;
    QVariantAnimation _fade;
    bool _fadeShown = true;

    QWidget *_poster = nullptr;
    platform::VideoView *_view = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_disc = nullptr;
    ViewerVideoControls *_controls = nullptr;
};

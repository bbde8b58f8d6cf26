#pragma once
// The video picture-in-picture sub-window: a small frameless always-on-top window that plays one
// video from its start arguments and reports "closed" or "expand" with a JSON payload on the
// window channel "tolvar_pip"; "window_close" ends it without a report. It has no AppState.

#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"
#include "platform/multi_window/multi_window.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

namespace pip_window {

inline constexpr char kChannel[] = "tolvar_pip";
inline constexpr char kCloseMethod[] = "window_close";

/// The window's size for a video of vw × vh (16:9 without both above 0).
QSizeF windowSize(std::optional<double> vw, std::optional<double> vh);
/// A number argument: none when missing; throws std::runtime_error for another type.
std::optional<double> numberArg(const QJsonObject &args, const char *key);
/// One decimal, a trailing ".0" cut, then "x".
QString rateLabel(double rate);
/// The preset after `rate` (0.5, 1, 1.2, 1.5, 1.7, 2, round again); 0.5 when none is near.
double nextRate(double rate);
/// The report: {"pos", "playing", "rate", "volume", "muted"} in this order.
QByteArray payload(qint64 positionMs, bool playing, double rate, double volume, bool muted);

}  // namespace pip_window

class PipVideo : public QWidget {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    PipVideo(platform::WindowController controller, QJsonObject args, QWidget *parent = nullptr);
    ~PipVideo() override;

    // ---- Seen by tests ----------------------------------------------------------------------
    platform::Player *player() const { return _player; }
    bool playing() const { return _playing; }
    bool muted() const { return _muted; }
    double volume() const { return _volume; }
    double rate() const { return _rate; }
    bool closing() const { return _closing; }
    bool hovered() const { return _hover; }
    Duration position() const { return _position; }
    QString rateText() const { return pip_window::rateLabel(_rate); }
    QString centreIcon() const;
    /// Ends (with the shutdown) once the start has run; for tests.
    bool started() const { return _started; }
    /// How long a shutdown waits for the player to finish disposing.
    static inline std::chrono::milliseconds disposeLimit{2000};

    void _toggle();
    void _cycleRate();
    void _setVolume(double v);
    void _toggleMuted();
    void _seekFraction(double x);
    QCoro::Task<> _leave(QString method);
    QCoro::Task<> _shutdown();
    QByteArray _payload() const;
    void setHover(bool hover);

Q_SIGNALS:
    /// The shutdown ended (the window closes).
    void shutDown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> _start();
    void _rebuild();
    void _layout();
    double _playerVolume() const { return _muted ? 0.0 : _volume * 100; }

    platform::WindowController _controller;
    QJsonObject _args;
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _video;
    QList<QMetaObject::Connection> _subs;
    bool _playing = false;
    bool _completed = false;
    Duration _position{0};
    Duration _duration{0};
    bool _hover = false;
    bool _startApplied = false;
    double _volume = 1.0;
    bool _muted = false;
    double _rate = 1.0;
    bool _closing = false;

    bool _leaving = false;
    bool _started = false;
    bool _mounted = true;
    qint64 _startMs = 0;
    bool _startPlaying = true;
    QVariantAnimation _fade;
    double _veil = 0;
    QTimer _tapTimer;
    std::optional<QPointF> _pressAt;
    QWidget *_centre = nullptr;
    QWidget *_expand = nullptr;
    QWidget *_close = nullptr;
    QWidget *_mute = nullptr;
    QWidget *_volumeBar = nullptr;
    QWidget *_rateChip = nullptr;
    QWidget *_seek = nullptr;
};

/// The window's entry: sizes and places the window, then runs PipVideo as its root view. Throws
/// when "vw" or "vh" is not a number.
QCoro::Task<> runVideoPipWindowView(platform::WindowController controller, QJsonObject arguments);

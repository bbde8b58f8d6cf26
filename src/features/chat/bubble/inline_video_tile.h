#pragma once
// InlineVideoTile: the machine behind one video of an album while its row is on screen. With
// video autoplay on and nothing covering the chat it starts 300 ms after it is mounted, plays
// the video silently in a loop through its own player and video surface, and hands its
// position over on a tap; an overlay, a held media gate, autoplay switched off, another file or
// leaving the screen tear it down. The row paints its state (frame, ready flag, label) and the
// play badge; a frame or a position change repaints only the tile. UI thread only.

#include "models/message_media.h"
#include "state/attachment_actions.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class AppState;
class MediaCache;
class MediaGate;

namespace platform {
class MediaEngine;
class Player;
class VideoSurface;
}  // namespace platform

/// The window's media the tile plays through: the engine (the process's when none), the calls'
/// gate (none is never held) and the media cache that signs server addresses.
struct InlineVideoMedia {
    platform::MediaEngine *engine = nullptr;
    MediaGate *gate = nullptr;
    MediaCache *cache = nullptr;
};

/// Whether the inline player may open a message's `address` once resolved: https, a service
/// media object, on the service's own origin (`serviceBase`). A sender's address elsewhere
/// shows the poster only. (A file's local `path` is this client's own and plays as it is.)
bool inlineVideoSourceAllowed(const QString &address, const QString &serviceBase);

/// A muted-to-be video player with its surface from `engine` (the process's when null), the engine
/// started first unless `gate` is held; none when the engine cannot make one (logged as `what`).
struct VideoPlayerPair {
    platform::Player *player = nullptr;
    platform::VideoSurface *surface = nullptr;
};
std::optional<VideoPlayerPair> makeVideoPlayer(platform::MediaEngine *engine, const MediaGate *gate, const char *what);

class InlineVideoTile : public QObject {
    Q_OBJECT
public:
    using Duration = std::chrono::microseconds;

    /// Mounted at once: it listens to the state and the media gate and schedules its start.
    InlineVideoTile(AppState &state, MediaFile file, InlineVideoMedia media, QObject *parent = nullptr);
    ~InlineVideoTile() override;

    /// Another file: a different source tears down and schedules again.
    void setFile(MediaFile file);
    const MediaFile &file() const { return _file; }
    /// The size in device pixels frames are rendered at.
    void setTargetSize(QSize size);
    /// Leaves the screen: stops listening and tears down. Idempotent.
    void dispose();

    /// Called when something it shows changed (a frame, the label, ready): repaint the tile.
    std::function<void()> repaint;
    /// The measured size of a file without one: store it (stampMediaSize).
    std::function<void(qint64 width, qint64 height)> stampSize;
    /// Turns a server address into a playable one (MediaCache::playableMediaUrl unless set).
    std::function<QCoro::Task<QString>(QString)> playableUrl;
    /// The service's web base the source must belong to (the window's media cache's unless set).
    QString serviceBase;

    // ---- What the row draws ------------------------------------------------------------------
    bool ready() const { return _ready; }
    bool blocked() const { return _blocks; }
    bool hasPlayer() const { return _player != nullptr; }
    QImage frame() const;
    /// The pill: the stored duration text while the duration is unknown, else the time left.
    QString label() const;
    Duration position() const { return _position; }
    Duration duration() const { return _duration; }

    /// A tap: with a ready player it pauses and hands over the position (playing); otherwise none.
    std::optional<InlineVideoResume> takeOver();

    // ---- Seen by tests ----------------------------------------------------------------------
    bool startPending() const { return _startTimer.isActive(); }
    /// Runs the start timer's work now.
    void fireStartTimer();
    platform::Player *player() const { return _player; }
    platform::VideoSurface *surface() const { return _surface; }
    int stampCount() const { return _stamps; }

private:
    QString _src() const;
    void _scheduleInit();
    QCoro::Task<> _initPlayer();
    void _maybeStampSize();
    void _teardown();
    void _onGate();
    void _onState();
    void _rebuild();
    bool _autoplay() const;
    bool _blocking() const;
    bool _gateHeld() const;
    void _repaint();

    QPointer<AppState> _state;
    InlineVideoMedia _media;
    QPointer<MediaCache> _cache;
    MediaFile _file;
    bool _mounted = true;
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _surface;
    QTimer _startTimer;
    QList<QMetaObject::Connection> _subscriptions;
    QList<QMetaObject::Connection> _listening;
    Duration _position{0};
    Duration _duration{0};
    bool _ready = false;
    bool _playing = false;
    std::optional<qint64> _videoWidth, _videoHeight;
    QSize _target;
    bool _autoplayOn = true;
    bool _blocks = false;
    bool _teardownQueued = false;
    quint64 _generation = 0;  // rises at every teardown: a start that waited checks it
    int _stamps = 0;
};

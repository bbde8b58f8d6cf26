#pragma once
// CircleTile: the machine behind one round video note while its row is on screen. It loops a
// silent preview of the clip through a player of the window's CirclePreviewPool (at most four at
// once, the rest wait), turns into the window player's picture when the note plays there, and
// takes the taps and the scrub around the outline. The row paints what it reports (picture,
// time left, progress, spinner); CircleArcPainter draws the progress along the outline from a
// contour measured once per shape and size. UI thread only.

#include "models/message.h"
#include "state/playback_service.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPolygonF>
#include <QSize>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <vector>

class AppState;
class CircleTile;
class MediaCache;
class MediaGate;
class QPainter;
struct Block;
struct BubbleEnv;

namespace platform {
class MediaEngine;
class Player;
class VideoSurface;
}  // namespace platform

/// The progress along a note's outline. The contour of a shape and box is sampled once (a
/// polygon with its running lengths and the start nearest the top centre) and kept.
struct CircleArcPainter {
    double fraction = 0;
    QColor color;
    QString shapeId;

    struct Contour {
        QPolygonF points;        // closed: the last point is the first one again
        std::vector<double> at;  // running length at each point
        double length = 0;
        double start = 0;  // the length where the line starts
    };
    /// The contour of `shapeId` for a box of `size` (shrunk by 2.5), measured on first use.
    static const Contour &contour(const QString &shapeId, double size);
    /// The polyline drawn for `fraction` (empty for 0 or less).
    static QPolygonF trace(const Contour &c, double fraction);
    void paint(QPainter &p, const QRectF &box) const;
};

/// The window's preview players of round videos: the tiles that hold one (in the order they got
/// it, at most four) and the queue of those that wait for a slot. One per window.
class CirclePreviewPool {
public:
    std::vector<QPointer<CircleTile>> _live;
    std::vector<QPointer<CircleTile>> _waiting;
    /// How many players it has made and disposed (tests).
    int made = 0;
    int disposed = 0;

    void leave(CircleTile *tile);
    void leaveWaiting(CircleTile *tile);
    bool isLive(const CircleTile *tile) const;
    bool isWaiting(const CircleTile *tile) const;
    void _promoteWaiting();
};

/// What the tile's preview plays through: the window's engine (the process's when none), the
/// calls' gate and the media cache that signs service addresses.
struct CircleMedia {
    platform::MediaEngine *engine = nullptr;
    MediaGate *gate = nullptr;
    MediaCache *cache = nullptr;
};

class CircleTile : public QObject {
    Q_OBJECT
public:
    CircleTile(AppState &state, Message message, bool out, CirclePreviewPool &pool, CircleMedia media,
               QObject *parent = nullptr);
    ~CircleTile() override;

    /// Another message object: moves the on-screen count and reopens a changed source.
    void setMessage(Message message);
    const Message &message() const { return _message; }
    /// The size in device pixels the preview renders at.
    void setTargetSize(QSize size);
    /// The visible fraction of the frame inside the list's viewport.
    void _onVisibilityChanged(double fraction);
    /// The row was painted: a tile not reported yet counts as visible.
    void firstFrame();
    /// Leaves the screen: counts off, leaves the pool, drops the preview. Idempotent.
    void dispose();

    // ---- Gestures ------------------------------------------------------------------------
    void _onTap();
    /// A scrub position in frame coordinates (190 × 190).
    void _scrubTo(QPointF position);
    void scrubEnd();
    bool scrubbing() const { return _scrubbing; }

    // ---- What the row draws --------------------------------------------------------------
    bool _mine() const { return _isMine; }
    /// The picture to show now (null: none): the window player's while it plays this note and
    /// does not buffer, else the preview's; none while inline video hides.
    QImage picture() const;
    bool buffering() const;
    bool playing() const;
    /// The progress line's fraction: the scrub position while scrubbing, else the player's.
    double arcFraction() const;
    QString leftText() const;
    bool showsMuted() const { return !_isMine && _player; }
    /// The buffering spinner's turn, 0 … 1 (it runs only while the note buffers on screen).
    double spinPhase() const { return _spin.currentValue().toDouble(); }

    /// Time left "m:ss" while `mine` with a duration, clamped to 0 … 99:59; else `dur`.
    static QString _fmtLeft(bool mine, ClipTime position, ClipTime duration, const QString &dur);
    /// The fraction of the clip a scrub at `position` of the frame points to (0 at the top,
    /// clockwise).
    static double scrubFraction(QPointF position);
    /// The note's playable source: a service media object (a "/media/" path or the service's own
    /// https address, opened signed), or a local file this client recorded; anything else (a
    /// sender's address elsewhere, plain http) is none: no picture, taps ignored.
    QString _src() const;
    static bool sourceAllowed(const QString &path, const QString &serviceBase);

    /// The note's block in the bubble: the 190 × 190 frame, drawn from the row's tile when it has
    /// one (else at rest: no picture, the stored length).
    static Block block(const Message &m, const BubbleEnv &env);

    std::function<void()> repaint;
    /// Turns a service address into a playable one (the media cache's unless set).
    std::function<QCoro::Task<QString>(QString)> playableUrl;
    QString serviceBase;

    // ---- Seen by tests ---------------------------------------------------------------------
    bool visible() const { return _visible; }
    bool startPending() const { return _startTimer.isActive(); }
    void fireStartTimer();
    platform::Player *player() const { return _player; }

private:
    friend class CirclePreviewPool;
    QCoro::Task<> _initPlayer();
    void _setCircleVisible(bool v);
    void _dropPreview();
    void _onGate();
    void _onPb();
    void _scheduleStart();
    bool _gateHeld() const;
    void _rebuild();
    bool _computeMine() const;
    QString _serviceBase() const;
    void _syncSpinner();
    /// While this note plays in the window's player, renders that player's picture at the tile's
    /// size and repaints on its frames.
    void _syncAppSurface();

    QPointer<AppState> _state;
    Message _message;
    bool _out = false;
    CirclePreviewPool &_pool;
    CircleMedia _media;
    QPointer<platform::Player> _player;
    QPointer<platform::VideoSurface> _surface;
    QTimer _startTimer;
    QList<QMetaObject::Connection> _subscriptions;
    QList<QMetaObject::Connection> _listening;
    QPointer<PlaybackService> _pb;
    bool _isMine = false;
    bool _visible = false;
    bool _seen = false;
    bool _mounted = true;
    bool _scrubbing = false;
    ClipTime _scrubPos{0};
    QSize _target;
    quint64 _generation = 0;
    QVariantAnimation _spin;
    QPointer<platform::VideoSurface> _appSurface;
    QMetaObject::Connection _appFrames;
};

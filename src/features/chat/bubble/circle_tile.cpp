// The round video note's machine: no preview → start timer (80 ms) → a slot of the window's pool
// or the queue → a live preview (muted, looping), paused while the note plays in the window's
// player. Hiding, a held gate or disposal drop the preview; a dropped player goes after the frame.

#include "features/chat/bubble/circle_tile.h"

#include "features/chat/bubble/bubble_paint.h"
#include "features/chat/bubble/inline_video_tile.h"
#include "features/chat/bubble/message_bubble_blocks.h"
#include "features/chat/bubble/tile_rules.h"
#include "features/chat/bubble/tiles_metrics.h"
#include "features/chat/bubble/video_note_shape.h"
#include "features/chat/bubble/voice_tile.h"
#include "features/chat/bubble/tiles_tokens.h"
#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"
#include "services/media_cache.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "theme/theme_tokens.h"
#include "util/log.h"

#include <QConicalGradient>
#include <QDir>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace std::chrono;

namespace {

// Both parameters are taken by value, so the coroutine keeps its own copies while it is suspended.
// A cache that is already gone gives an empty string.
QCoro::Task<QString> signedVia(QPointer<MediaCache> cache, QString url) {
    if (!cache) co_return QString();
    const QString resolved = co_await cache->playableMediaUrl(url);
    co_return resolved;
}

// Cuts towards zero, so a length under one millisecond becomes 0 and the duration checks in
// _scrubTo and arcFraction treat it as no length.
qint64 wholeMsOf(ClipTime t) { return duration_cast<milliseconds>(t).count(); }

}  // namespace

// ---- The progress line -------------------------------------------------------------------------

const CircleArcPainter::Contour &CircleArcPainter::contour(const QString &shapeId, double size) {
    // Allocated once and left alive for the whole process, so no destructor runs at exit. The
    // reference handed out points into the hash: use it at once, because a later call may clear or
    // rehash it. There is no lock, so calls must stay on one thread.
    static auto &cache = *new QHash<QString, Contour>;
    const VideoNoteShape &shape = shapeById(shapeId);
    // Keyed by the id of the shape that was found, not by the id asked for, so ids that resolve to
    // the same shape share one entry. Size 190 gives a key ending in "@190.00".
    const QString key = shape.id + QLatin1Char('@') + QString::number(size, 'f', 2);
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    // The check comes before the insert, so the hash tops out at 65 entries and the contour being
    // added survives the clearing.
    if (cache.size() > 64) cache.clear();
    const QRectF box =
        QRectF(0, 0, size, size)
            .adjusted(tiles::kCircleInset, tiles::kCircleInset, -tiles::kCircleInset, -tiles::kCircleInset);
    const QPainterPath outline = shape.border(size, box);
    Contour c;
    // An outline without length leaves points and at empty, and trace() then returns an empty
    // line.
    c.length = outline.length();
    if (c.length > 0) {
        // The first contour as a polygon of the sampling's step (96 per turn, a few pixels each, drawn
        // with round joins); lengths along it are those of the outline.
        constexpr int kSteps = tiles::kCircleSamples;
        // The upper bound is included: that gives one point more than there are steps and closes
        // the polygon.
        for (int i = 0; i <= kSteps; ++i) {
            // Length is turned into a percent first because a path's percent does not run evenly
            // with distance along curves. Rounding can push it just over 1, which pointAtPercent
            // rejects, hence the min.
            const double percent = outline.percentAtLength(c.length * i / kSteps);
            c.points << outline.pointAtPercent(std::min(1.0, percent));
            c.at.push_back(c.length * i / kSteps);
        }
        const QPointF top(size / 2, box.top());
        double best = std::numeric_limits<double>::max();
        // Looks for the sample nearest the middle of the top edge. The last sample is left out
        // here because it is the same point as the first. Squared distances are enough for
        // comparing.
        for (int i = 0; i < tiles::kCircleSamples; ++i) {
            const double len = i * c.length / tiles::kCircleSamples;
            const QPointF pt = outline.pointAtPercent(outline.percentAtLength(len));
            const double d = (pt.x() - top.x()) * (pt.x() - top.x()) + (pt.y() - top.y()) * (pt.y() - top.y());
            if (d < best) {  // strictly nearer: on a tie the earlier sample stays
                best = d;
                c.start = len;
            }
        }
    }
    return *cache.insert(key, std::move(c));
}

// Starts at c.start, passes through the sampled points inside the span and ends exactly at the
// wanted length. With length 96, 97 points and start 10, a fraction of 0.025 spans 2.4: the line
// goes through lengths 10, 11, 12 and ends at 12.4.
QPolygonF CircleArcPainter::trace(const Contour &c, double fraction) {
    QPolygonF line;
    if (fraction <= 0 || c.length <= 0 || c.points.size() < 2) return line;
    const double span = std::clamp(fraction, 0.0, 1.0) * c.length;
    // Interpolates between the two samples around a length. Lengths past the end wrap round: on a
    // contour of 96, 100 reads as 4. The index is clamped to 1 or more so that i - 1 stays valid.
    const auto pointAt = [&c](double len) {
        len = std::fmod(len, c.length);
        if (len < 0) len += c.length;
        const auto it = std::upper_bound(c.at.begin(), c.at.end(), len);
        const size_t i = std::clamp<size_t>(size_t(it - c.at.begin()), 1, c.at.size() - 1);
        const double a = c.at[i - 1], b = c.at[i];
        const double t = b > a ? (len - a) / (b - a) : 0;
        return c.points[qsizetype(i - 1)] + (c.points[qsizetype(i)] - c.points[qsizetype(i - 1)]) * t;
    };
    const double step = c.length / double(c.points.size() - 1);
    line << pointAt(c.start);
    // The first step only reaches the next sample, so later vertices fall on sampled points. At
    // fraction 1 the final point wraps back to the start and closes the line.
    for (double d = step - std::fmod(c.start, step); d < span; d += step) line << pointAt(c.start + d);
    line << pointAt(c.start + span);
    return line;
}

void CircleArcPainter::paint(QPainter &p, const QRectF &box) const {
    if (fraction <= 0) return;
    // The contour is measured from (0, 0) and by width alone, so the box must be square; the
    // painter is moved to the box's corner before drawing.
    const Contour &c = contour(shapeId, box.width());
    const QPolygonF line = trace(c, fraction);
    if (line.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.setPen(QPen(color, tiles::kCircleStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
    p.restore();
}

// ---- The pool ----------------------------------------------------------------------------------

void CirclePreviewPool::leave(CircleTile *tile) {
    // Also sweeps out entries whose tile is gone. A tile being destroyed is still matched by
    // address, since ~CircleTile calls dispose() before QObject clears the QPointers.
    std::erase_if(_live, [tile](const QPointer<CircleTile> &t) { return !t || t == tile; });
}

void CirclePreviewPool::leaveWaiting(CircleTile *tile) {
    std::erase_if(_waiting, [tile](const QPointer<CircleTile> &t) { return !t || t == tile; });
}

bool CirclePreviewPool::isLive(const CircleTile *tile) const {
    return std::any_of(_live.begin(), _live.end(), [tile](const QPointer<CircleTile> &t) { return t == tile; });
}

bool CirclePreviewPool::isWaiting(const CircleTile *tile) const {
    return std::any_of(_waiting.begin(), _waiting.end(), [tile](const QPointer<CircleTile> &t) { return t == tile; });
}

// Hands a free slot to the longest waiting tile that can still use it. Waiters that are gone,
// hidden or already have a player are dropped from the queue on the way; a hidden one asks again
// through _scheduleStart when it comes back into view. One call starts at most one tile.
void CirclePreviewPool::_promoteWaiting() {
    std::erase_if(_live, [](const QPointer<CircleTile> &t) { return !t; });
    while (int(_live.size()) < tiles::kCirclePlayers && !_waiting.empty()) {
        QPointer<CircleTile> next = _waiting.front();
        _waiting.erase(_waiting.begin());
        if (next && next->_mounted && next->_visible && !next->_player) {
            // The task starts running at once and goes on after its return value is dropped, so
            // the tile claims its slot before this call returns, unless one of the early checks in
            // _initPlayer stops it.
            next->_initPlayer();
            return;
        }
    }
}

// ---- The tile ----------------------------------------------------------------------------------

CircleTile::CircleTile(AppState &state, Message message, bool out, CirclePreviewPool &pool, CircleMedia media,
                       QObject *parent)
    : QObject(parent),
      _state(&state),
      _message(std::move(message)),
      _out(out),
      _pool(pool),
      _media(media) {
    // One shot per start: a tile hidden before the delay ends has its timer stopped and never asks
    // for a slot.
    _startTimer.setSingleShot(true);
    _startTimer.setInterval(tiles::kCircleStartMs);
    connect(&_startTimer, &QTimer::timeout, this, [this] { _initPlayer(); });
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(tiles::kCircleSpinMs);
    // Loops until stopped; _syncSpinner decides when it runs, so it does not cause repaints while
    // nothing buffers.
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] {
        if (repaint) repaint();
    });
    if (MediaGate *gate = _media.gate)
        _listening << connect(&gate->tick(), &ValueNotifierBase::changed, this, &CircleTile::_onGate);
    _pb = &state.playback();
    _listening << connect(_pb.data(), &PlaybackService::changed, this, &CircleTile::_onPb);
    _listening << connect(&_pb->buffering(), &ValueNotifierBase::changed, this, &CircleTile::_rebuild);
    // Needs _pb set above. The note may already be playing in the window's player when its row
    // gets a tile.
    _isMine = _computeMine();
}

CircleTile::~CircleTile() { dispose(); }

void CircleTile::dispose() {
    // Makes a second call harmless: the destructor calls this again after an explicit dispose().
    if (!_mounted) return;
    for (const QMetaObject::Connection &c : std::as_const(_listening)) disconnect(c);
    _listening.clear();
    _startTimer.stop();
    _spin.stop();
    disconnect(_appFrames);
    _appSurface = nullptr;
    // Balances the mountCircle of the time the tile became visible, so it must run before _visible
    // is cleared.
    if (_visible && _pb) _pb->unmountCircle(_message);
    _visible = false;
    _mounted = false;
    _pool.leaveWaiting(this);
    if (_player) _dropPreview();
    // Comes last: the slot is free by now, and with _mounted false this tile cannot be picked
    // again.
    _pool._promoteWaiting();
}

namespace {

// A file this client recorded: an absolute local path, never a service path or another scheme.
bool isLocalFile(const QString &path) {
    return QDir::isAbsolutePath(path) && !path.startsWith(QLatin1String("/media/")) &&
           !path.contains(QLatin1String("://"));
}

}  // namespace

bool CircleTile::sourceAllowed(const QString &path, const QString &serviceBase) {
    if (path.isEmpty()) return false;
    // A "/media/" path passes here although it cannot be opened as it stands; _initPlayer has it
    // signed first.
    if (isLocalFile(path) || path.startsWith(QLatin1String("/media/"))) return true;
    // An absolute address only when it is the service's own media object over https.
    return inlineVideoSourceAllowed(path, serviceBase);
}

QString CircleTile::_serviceBase() const {
    // A base set on the tile wins over the media cache's; with neither, the result is empty.
    if (!serviceBase.isEmpty()) return serviceBase;
    return _media.cache ? _media.cache->env().serviceBase : QString();
}

QString CircleTile::_src() const {
    if (!_message.circle) return {};
    const QString path = _message.circle->path.value_or(QString());
    // Worked out anew on each call. An empty result means there is nothing to play: no start is
    // scheduled, _initPlayer returns and taps do nothing.
    return sourceAllowed(path, _serviceBase()) ? path : QString();
}

bool CircleTile::_gateHeld() const { return _media.gate && _media.gate->held(); }

bool CircleTile::_computeMine() const {
    return _pb && _pb->nowPlaying && _pb->nowPlaying->kind == PlaybackKind::circle && _pb->isCurrent(_message);
}

void CircleTile::_rebuild() {
    _syncSpinner();
    _syncAppSurface();
    if (repaint) repaint();
}

void CircleTile::_syncAppSurface() {
    // The window player's surface is wanted only while this note is current there and on screen;
    // in other cases the result is null and the old connection is cut. An unchanged surface
    // returns early, which keeps the frequent calls from _rebuild cheap.
    platform::VideoSurface *app = _mounted && _visible && _isMine && _pb ? _pb->videoController() : nullptr;
    if (app == _appSurface) return;
    disconnect(_appFrames);
    _appSurface = app;
    if (!app) return;
    _appFrames = connect(app, &platform::VideoSurface::frameReady, this, [this] {
        if (repaint) repaint();
    });
    if (!_target.isEmpty()) app->setTargetSize(_target);
}

void CircleTile::_syncSpinner() {
    // With reduced motion the animation never starts, and the spinner is drawn standing still.
    const bool spin = _mounted && _visible && _isMine && buffering() && !(_state && _state->motionReduced());
    if (spin && _spin.state() != QAbstractAnimation::Running) _spin.start();
    else if (!spin && _spin.state() == QAbstractAnimation::Running) _spin.stop();
}

void CircleTile::_scheduleStart() {
    // A delay already running is left alone, so repeated calls do not push the start further away.
    if (!_mounted || !_visible || _player || _startTimer.isActive() || _src().isEmpty() || _gateHeld()) return;
    _startTimer.start();
}

void CircleTile::fireStartTimer() {
    if (!_startTimer.isActive()) return;
    _startTimer.stop();
    _initPlayer();
}

void CircleTile::firstFrame() {
    // Acts only until the tile has once been visible; from then on painting does not override the
    // list's reports.
    if (!_seen) _setCircleVisible(true);
}

void CircleTile::_onVisibilityChanged(double fraction) { _setCircleVisible(fraction > tiles::kCircleVisible); }

void CircleTile::_setCircleVisible(bool v) {
    if (!_mounted) return;
    // A hidden report before the first visible one is ignored and leaves _seen false, so the first
    // paint can still make the tile visible.
    if (v) _seen = true;
    else if (!_seen) return;
    // Only real changes pass, which keeps mountCircle and unmountCircle in pairs.
    if (v == _visible) return;
    _visible = v;
    if (_pb) {
        if (v) _pb->mountCircle(_message);
        else _pb->unmountCircle(_message);
    }
    if (!v) {
        _startTimer.stop();
        _pool.leaveWaiting(this);
        if (_player) {
            _dropPreview();
            _pool._promoteWaiting();
        }
        // With _visible false this also stops the spinner and lets go of the window player's
        // surface.
        _rebuild();
        return;
    }
    _scheduleStart();
    _syncSpinner();
    _syncAppSurface();
}

// Takes a slot, signs the address if needed, makes a player and opens the clip. The tile can be
// hidden, replaced or destroyed at each co_await, so the state is checked again after every one. A
// slot taken here is given back when no player comes of it.
QCoro::Task<> CircleTile::_initPlayer() {
    QPointer<CircleTile> self(this);
    if (!_mounted || _player || _gateHeld()) co_return;
    QString source = _src();
    if (source.isEmpty()) co_return;
    // A hidden tile takes no slot; it only joins the queue, at most once.
    if (!_visible) {
        if (!_pool.isWaiting(this)) _pool._waiting.push_back(this);
        co_return;
    }
    _pool.leaveWaiting(this);
    if (int(_pool._live.size()) >= tiles::kCirclePlayers) {
        // The oldest live tile that is off screen gives its slot up; none: wait for one.
        CircleTile *donor = nullptr;
        for (const QPointer<CircleTile> &t : _pool._live)
            if (t && !t->_visible && t->_player) {
                // Slots are appended at the back, so the first match has held its slot longest. A
                // tile still waiting for its signed address has no player and is passed over.
                donor = t;
                break;
            }
        if (!donor) {
            if (!_pool.isWaiting(this)) _pool._waiting.push_back(this);
            co_return;
        }
        // Removes the donor from _live, which is why it happens after the loop over that vector
        // has ended.
        donor->_dropPreview();
        donor->_rebuild();
    }
    // Claimed before the first suspension, so other tiles starting meanwhile count this slot as
    // taken.
    _pool._live.push_back(this);
    // _dropPreview and any later start raise the counter too; a mismatch after the wait means this
    // attempt is out of date.
    const quint64 generation = ++_generation;
    if (!isLocalFile(source)) {
        // A service address plays signed; the slot is held while it is signed.
        QString signedUrl;
        try {
            QCoro::Task<QString> signing = playableUrl ? playableUrl(source) : signedVia(_media.cache, source);
            signedUrl = co_await std::move(signing);
        } catch (const std::exception &e) {
            qCDebug(lcMedia) << "round video address not signed:" << e.what();
        }
        // Must come before any member is touched, since the tile may have been destroyed during
        // the wait.
        if (!self) co_return;
        // Everything tested at the start may have changed while signing. The signed address is
        // checked as well, and a failed signing arrives here as an empty string.
        if (generation != _generation || !_mounted || !_visible || _player || _gateHeld() ||
            !inlineVideoSourceAllowed(signedUrl, _serviceBase())) {
            if (!_player) _pool.leave(this);
            co_return;
        }
        source = signedUrl;
    }
    const std::optional<platform::MediaSource> media = platform::MediaSource::fromAddress(source);
    if (!media) {
        _pool.leave(this);
        co_return;
    }
    const std::optional<VideoPlayerPair> made = makeVideoPlayer(_media.engine, _media.gate, "round video");
    if (!made) {
        _pool.leave(this);
        co_return;
    }
    platform::Player *player = made->player;
    platform::VideoSurface *surface = made->surface;
    ++_pool.made;
    _player = player;
    _surface = surface;
    // Muted before the clip opens, so that it does not begin with sound. The loop-file property
    // set to inf repeats the file without end.
    runQuietly(player->setVolume(0));
    runQuietly(player->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));
    _subscriptions << connect(surface, &platform::VideoSurface::frameReady, this, [this] {
        if (repaint) repaint();
    });
    // The size may have been set before there was a surface; setTargetSize keeps it for this
    // moment.
    if (!_target.isEmpty()) surface->setTargetSize(_target);
    QCoro::Task<> opening = player->open(*media, !_isMine);
    try {
        co_await std::move(opening);
    } catch (const std::exception &e) {
        // Checked before _player is read. If _player is no longer this one, someone else has
        // already dropped it and freed the slot.
        if (!self) co_return;
        qCDebug(lcMedia) << "round video preview did not open:" << e.what();
        if (_player == player) {
            _dropPreview();
            _pool._promoteWaiting();
        }
        co_return;
    }
    if (!self || _player != player) co_return;
    runQuietly(player->setVolume(0));
    // The note may have started in the window's player while the clip was opening, so the value
    // given to open() can be out of date.
    if (_isMine) runQuietly(player->pause());
    _rebuild();
}

// Detaches the player from the tile at once and destroys it later. It neither repaints nor starts
// a waiting tile; callers do that where it is needed.
void CircleTile::_dropPreview() {
    // Makes an _initPlayer that is still waiting for its signed address give up when it resumes.
    ++_generation;
    for (const QMetaObject::Connection &c : std::as_const(_subscriptions)) disconnect(c);
    _subscriptions.clear();
    _pool.leave(this);
    QPointer<platform::Player> player = _player;
    QPointer<platform::VideoSurface> surface = _surface;
    _player = nullptr;
    _surface = nullptr;
    if (!player) return;
    ++_pool.disposed;
    // After the frame that still shows it: the surface goes before its player.
    QTimer::singleShot(0, player.data(), [player, surface] {
        // The callback holds no reference to the tile, which may be gone by now. The player is the
        // timer's context, so nothing runs if it was destroyed first.
        if (surface) surface->dispose();
        if (player) player->dispose();
    });
}

void CircleTile::_onGate() {
    if (!_mounted) return;
    // No waiting tile is promoted here, because _initPlayer refuses to start while its gate is
    // held.
    if (_gateHeld()) {
        _startTimer.stop();
        if (_player) {
            _dropPreview();
            _rebuild();
        }
    } else if (_visible && !_player && !_src().isEmpty()) {
        // Starts the full delay over, so a gate that ticks again within it postpones the preview.
        _startTimer.stop();
        _startTimer.start();
    }
}

void CircleTile::_onPb() {
    const bool mine = _computeMine();
    // The service also reports changes that do not concern whose turn it is; the preview is
    // touched only when this note gains or loses the window's player. On losing it, the preview
    // starts again from the beginning, muted.
    if (mine != _isMine) {
        _isMine = mine;
        if (_player) {
            if (mine) {
                runQuietly(_player->pause());
            } else {
                runQuietly(_player->setVolume(0));
                runQuietly(_player->seek(ClipTime(0)));
                runQuietly(_player->play());
            }
        }
    }
    _rebuild();
}

void CircleTile::setMessage(Message message) {
    const QString before = _src();
    // Uses the old message for the unmount, so it has to run before _message is replaced.
    if (_visible && _pb) {
        _pb->unmountCircle(_message);
        _pb->mountCircle(message);
    }
    _message = std::move(message);
    _isMine = _computeMine();
    const QString now = _src();
    if (now.isEmpty() || now == before) return;
    // The new clip starts in a fresh preview: one that played the old clip gives way.
    if (_player) {
        // Without this _scheduleStart would do nothing, as it skips a tile that still has a
        // player.
        _dropPreview();
        _startTimer.stop();
    }
    _scheduleStart();
    _rebuild();
}

void CircleTile::setTargetSize(QSize size) {
    if (size == _target) return;
    _target = size;
    if (_surface) _surface->setTargetSize(size);
    if (_appSurface) _appSurface->setTargetSize(size);
}

// ---- Gestures ----------------------------------------------------------------------------------

void CircleTile::_onTap() {
    if (!_state || _src().isEmpty()) return;
    if (_isMine && _pb) {
        runQuietly(_pb->toggle());
        return;
    }
    if (_player) runQuietly(_player->pause());
    // _isMine is not set here; it follows in _onPb once the service reports the change.
    _state->playCircleMessage(_message);
}

double CircleTile::scrubFraction(QPointF position) {
    return tilerules::scrubFraction(position.x(), position.y(), tiles::kCircleFrame);
}

void CircleTile::_scrubTo(QPointF position) {
    _scrubbing = true;
    if (!_pb) return;
    const qint64 d = wholeMsOf(_pb->duration().value());
    if (d <= 0) return;
    // Only the position is remembered while dragging; the seek happens once, in scrubEnd. A
    // fraction of 0.25 of a 60,000 ms clip gives 15,000 ms.
    _scrubPos = milliseconds(std::llround(double(d) * scrubFraction(position)));
    _rebuild();
}

void CircleTile::scrubEnd() {
    if (!_scrubbing) return;
    _scrubbing = false;
    if (_pb) runQuietly(_pb->seekTo(_scrubPos));
    _rebuild();
}

// ---- What the row draws ------------------------------------------------------------------------

bool CircleTile::buffering() const { return _isMine && _pb && _pb->buffering().value(); }

bool CircleTile::playing() const { return _isMine && _pb && _pb->playing; }

QImage CircleTile::picture() const {
    if (!_state || _state->hideInlineVideo()) return {};
    const QImage preview = _surface ? _surface->frame() : QImage();
    if (!_isMine) return preview;
    platform::VideoSurface *app = _pb ? _pb->videoController() : nullptr;
    if (app && !buffering()) return app->frame();
    // Reached while the window's player buffers or has no surface. An existing preview is used
    // even if it has no frame yet; only without one does the window player's frame stand in.
    if (!preview.isNull() || _surface) return preview;
    return app ? app->frame() : QImage();
}

double CircleTile::arcFraction() const {
    if (!_pb) return 0;
    if (_scrubbing) {
        const qint64 d = wholeMsOf(_pb->duration().value());
        // Guards the division below. A scrub at 15,000 of 60,000 ms gives 0.25.
        if (d < 1) return 0;
        return std::clamp(double(wholeMsOf(_scrubPos)) / double(d), 0.0, 1.0);
    }
    return _pb->fraction();
}

QString CircleTile::leftText() const {
    const QString dur = _message.circle ? _message.circle->dur : QString();
    if (!_pb) return dur;
    return _fmtLeft(_isMine, _pb->position().value(), _pb->duration().value(), dur);
}

QString CircleTile::_fmtLeft(bool mine, ClipTime position, ClipTime duration, const QString &dur) {
    return tilerules::fmtLeft(mine, position, duration, dur);
}

// ---- The block ---------------------------------------------------------------------------------

namespace {

const char *kMutedIcon = "M11 5 6 9H2v6h4l5 4V5zM23 9l-6 6M17 9l6 6";

void paintPill(QPainter &p, const QRectF &pill) {
    p.setPen(Qt::NoPen);
    p.setBrush(tiles::kCirclePill);
    p.drawRoundedRect(pill, tiles::kCirclePillRadius, tiles::kCirclePillRadius);
}

// The buffering spinner: a turning arc that fades from clear to white around its sweep.
void paintSpinner(QPainter &p, QPointF c, double phase) {
    p.setPen(Qt::NoPen);
    p.setBrush(tiles::kCircleSpinBg);
    p.drawEllipse(c, tiles::kCircleSpinner / 2, tiles::kCircleSpinner / 2);
    const double r = tiles::kCircleSpinnerArc / 2 - 2;
    const QRectF arc(c.x() - r, c.y() - r, 2 * r, 2 * r);
    const double turn = phase * 360;
    // Qt counts angles counter-clockwise from three o'clock, so the minus sign makes the turn
    // clockwise: phase 0.25 puts the start at six o'clock.
    QConicalGradient sweep(c, -turn);
    sweep.setColorAt(0, bubble::kTileWhite);
    sweep.setColorAt(0.78, bubble::kTileWhiteClear);
    sweep.setColorAt(1, bubble::kTileWhite);
    p.setPen(QPen(QBrush(sweep), tiles::kCircleStroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const double sweepDeg = 4.9 * 180 / std::numbers::pi;
    // drawArc takes sixteenths of a degree. 4.9 radians are about 280.75 degrees, so the span is
    // -4492, clockwise.
    p.drawArc(arc, int(std::lround(-turn * 16)), int(std::lround(-sweepDeg * 16)));
}

void paintCentre(QPainter &p, const QRectF &frame, const CircleTile &tile) {
    const QPointF c = frame.center();
    // Tested before playing(), since both can hold at once and the spinner then has to win.
    if (tile.buffering()) {
        paintSpinner(p, c, tile.spinPhase());
        return;
    }
    if (tile.playing()) return;
    p.setPen(Qt::NoPen);
    p.setBrush(tiles::kCirclePlayBg);
    p.drawEllipse(c, tiles::kCirclePlay / 2, tiles::kCirclePlay / 2);
    // The play triangle of the 24-unit icon at size 20, moved 3 to the right.
    const double s = 20.0 / 24;
    // Seen from the centre, the left edge lies at x = -1.17 and the tip at +8.83, with corners
    // 6.25 above and below.
    const QPointF o = c - QPointF(10, 10) + QPointF(3, 0);
    QPainterPath tri;
    tri.moveTo(o + QPointF(7 * s, 4.5 * s));
    tri.lineTo(o + QPointF(19 * s, 12 * s));
    tri.lineTo(o + QPointF(7 * s, 19.5 * s));
    tri.closeSubpath();
    p.setBrush(bubble::kTileWhite);
    p.drawPath(tri);
}

}  // namespace

// The message must carry a circle; it is read without a check.
Block CircleTile::block(const Message &m, const BubbleEnv &env) {
    Block b;
    b.size = QSizeF(tiles::kCircleFrame, tiles::kCircleFrame);
    const QString shapeId = m.circle->shape;
    const QString dur = m.circle->dur;
    const QString time = bubblepaint::timeText(m);
    const bool checks = isOwnMessage(m, env.myUserId);
    const QRectF frame(0, 0, tiles::kCircleFrame, tiles::kCircleFrame);
    b.hits.append({frame, RowAction{RowAction::Kind::circleTap}});
    b.circleBox = frame;
    // Captures copies, so the painter does not depend on the message or the environment staying
    // alive. The tile is not captured: it arrives with each paint and may be null.
    b.paint = [=](QPainter &p, QPointF at, const MessageRowPaint &mp) {
        using namespace bubblepaint;
        const QRectF box = frame.translated(at);
        const CircleTile *tile = mp.circle;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPainterPath outline = shapeById(shapeId).border(tiles::kCircleFrame, box);
        p.setPen(Qt::NoPen);
        // Filled first, so the note keeps its shape while there is no picture.
        p.setBrush(mp.tokens->cardBg);
        p.drawPath(outline);
        const QImage picture = tile && !mp.hideInlineVideo ? tile->picture() : QImage();
        if (!picture.isNull()) {
            // Cover on black inside the outline.
            p.save();
            p.setClipPath(outline);
            p.fillRect(box, tiles::kCircleBack);
            const QSizeF fs = picture.deviceIndependentSize();
            // The larger ratio fills the box and the clip cuts the rest. A 320 × 240 picture in
            // 190 × 190 scales by 0.792 to 253.3 × 190, losing 31.7 on each side.
            const double s = std::max(box.width() / fs.width(), box.height() / fs.height());
            const QSizeF drawn = fs * s;
            p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), picture);
            // Ends the clip, so that the progress line and the pills are not cut by the outline.
            p.restore();
        }
        if (tile && tile->_mine()) {
            CircleArcPainter{tile->arcFraction(), tiles::kCircleLine, shapeId}.paint(p, box);
            paintCentre(p, box, *tile);
        }
        // The time left, and the muted speaker while a preview loops.
        const QFont &leftFont = fontOf(11, 700, 0.3);
        const QString left = tile ? tile->leftText() : dur;
        const bool muted = tile && tile->showsMuted();
        // Adds a gap of 4 and an icon of 12. Text 24 wide gives 40, and with 8 of padding on each
        // side a pill of 56; the icon then starts at 36, just 4 after the text.
        const double leftW = textWidth(left, leftFont) + (muted ? 4 + 12 : 0);
        // The taller of text and icon plus 3 above and below; the time pill uses the same height
        // so that both line up.
        const double pillH = std::max(lineHeight(leftFont), 12.0) + 6;
        const QRectF leftPill(box.left() + 2, box.bottom() - 2 - pillH, leftW + 16, pillH);
        paintPill(p, leftPill);
        drawLine(p, leftPill.topLeft() + QPointF(8, 3), left, leftFont, bubble::kTileWhite);
        if (muted)
            drawIcon(p, QRectF(leftPill.right() - 8 - 12, leftPill.center().y() - 6, 12, 12), kMutedIcon,
                     bubble::kTileWhite80, 2);
        // The message's time, and the read checks of one's own note.
        const QFont &timeFont = fontOf(10.5);
        const double timeW = textWidth(time, timeFont) + (checks ? 3 + 13 : 0);
        // Laid out from the right edge, so a longer time or the checks widen it to the left.
        const QRectF timePill(box.right() - 2 - timeW - 16, box.bottom() - 2 - pillH, timeW + 16, pillH);
        paintPill(p, timePill);
        const QColor white90 = bubble::kTileWhite90;
        // Centred by its own line height, because this font is smaller than the one that set the
        // pill's height.
        drawLine(p, QPointF(timePill.left() + 8, timePill.center().y() - lineHeight(timeFont) / 2), time, timeFont,
                 white90);
        if (checks)
            drawIcon(p, QRectF(timePill.right() - 8 - 13, timePill.center().y() - 6.5, 13, 13),
                     mp.seen ? kDoubleCheck : kSingleCheck, white90, 2);
        p.restore();
    };
    return b;
}

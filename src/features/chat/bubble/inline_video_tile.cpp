// The inline video's machine: schedule (300 ms) → opening (the signed address) → playing, not
// ready (poster and label) → ready (frames over the poster) → torn down by an overlay, a held
// media gate, autoplay switched off, another file or leaving the screen.

#include "features/chat/bubble/inline_video_tile.h"

#include "features/chat/bubble/attachments_metrics.h"
#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"
#include "services/grpc_channel.h"
#include "services/media_cache.h"
#include "services/presigned_upload.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QDir>
#include <QUrl>

using namespace std::chrono;

// Decides when a muted, looping player exists for a video, and keeps its frame, size and position
// for whoever draws the tile. A start goes from _scheduleInit through a delay timer into the
// _initPlayer coroutine. Setting and overlay changes pass through _rebuild, and stops end in
// _teardown, which bumps _generation so that a start still waiting for its address gives up. After
// each wait the coroutine checks again that the tile exists and still wants the result. Remote
// addresses must pass inlineVideoSourceAllowed before a player is made.
bool inlineVideoSourceAllowed(const QString &address, const QString &serviceBase) {
    const QUrl url(address);
    if (url.scheme() != QLatin1String("https") || mediaCacheKeyOf(address).isEmpty()) return false;
    // An empty service base refuses every address, since there is nothing to compare it with.
    return !serviceBase.isEmpty() && mayCarryCredentials(url, QUrl(serviceBase));
}

namespace {

// A server address when the file has one; its signed form is what the player opens.
QCoro::Task<QString> viaCache(QPointer<MediaCache> cache, QString url) {
    // Without a cache the address is only made absolute, not signed. Both parameters are taken by
    // value because the coroutine may outlive the caller's variables.
    if (!cache) co_return absoluteUploadUrl(url);
    const QString resolved = co_await cache->playableMediaUrl(url);
    co_return resolved;
}

// A player call started without waiting for it: a failure only ends it.
QCoro::Task<> fireAndForget(QCoro::Task<> task) {
    // The task is moved into this coroutine's frame, so callers may drop the returned task. The
    // catch matters because nobody awaits the result to see the exception.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "inline video call failed:" << e.what();
    }
}

}  // namespace

// Returns both player and surface or nothing. A null engine means the shared instance, and
// ensureMediaEngine has to come before the first createPlayer.
std::optional<VideoPlayerPair> makeVideoPlayer(platform::MediaEngine *engine, const MediaGate *gate, const char *what) {
    platform::MediaEngine &e = engine ? *engine : platform::MediaEngine::instance();
    ensureMediaEngine(gate, e);
    VideoPlayerPair made;
    try {
        made.player = e.createPlayer({.video = true});
        made.surface = e.createVideoSurface(*made.player);
    } catch (const std::exception &error) {
        qCWarning(lcMedia) << what << ": no player:" << error.what();
        // Reached with a player when only the surface failed; disposing it here keeps a half-made
        // pair from staying behind.
        if (made.player) made.player->dispose();
        return std::nullopt;
    }
    return made;
}

InlineVideoTile::InlineVideoTile(AppState &state, MediaFile file, InlineVideoMedia media, QObject *parent)
    : QObject(parent),
      _state(&state),
      _media(media),
      _cache(media.cache),
      _file(std::move(file)) {
    _startTimer.setSingleShot(true);
    _startTimer.setInterval(attach::kVideoStartDelayMs);
    connect(&_startTimer, &QTimer::timeout, this, [this] { _initPlayer(); });
    // Both flags are cached before _scheduleInit reads them; _onState later compares against them
    // to ignore unrelated state changes.
    _autoplayOn = _autoplay();
    _blocks = _blocking();
    _listening << connect(&state, &AppState::changed, this, &InlineVideoTile::_onState);
    if (MediaGate *gate = _media.gate)
        _listening << connect(&gate->tick(), &ValueNotifierBase::changed, this, &InlineVideoTile::_onGate);
    _scheduleInit();
}

InlineVideoTile::~InlineVideoTile() { dispose(); }

void InlineVideoTile::dispose() {
    // Makes a second call harmless, as when the destructor follows an explicit dispose(). With
    // _mounted false, a queued teardown or a waiting start also ends without acting.
    if (!_mounted) return;
    _mounted = false;
    for (const QMetaObject::Connection &c : std::as_const(_listening)) disconnect(c);
    _listening.clear();
    _teardown();
}

bool InlineVideoTile::_autoplay() const { return _state && _state->settings.autoplayVideos; }
bool InlineVideoTile::_blocking() const { return _state && _state->overlayBlocksGestures(); }
bool InlineVideoTile::_gateHeld() const { return _media.gate && _media.gate->held(); }

QString InlineVideoTile::_src() const {
    // The address wins over a local path when the file has both. An empty result means there is
    // nothing to play, and _scheduleInit then does nothing.
    if (_file.url && !_file.url->isEmpty()) return absoluteUploadUrl(*_file.url);
    if (_file.path && !_file.path->isEmpty()) return *_file.path;
    return {};
}

void InlineVideoTile::_repaint() {
    if (repaint) repaint();
}

void InlineVideoTile::_onState() {
    const bool autoplay = _autoplay();
    const bool blocks = _blocking();
    if (autoplay == _autoplayOn && blocks == _blocks) return;
    _autoplayOn = autoplay;
    _blocks = blocks;
    _rebuild();
}

void InlineVideoTile::_rebuild() {
    if (!_mounted) return;
    if (_autoplayOn && !_blocks && !_player) _scheduleInit();
    // Resumes a ready player that stands paused, as takeOver leaves it, once no overlay blocks.
    if (_player && _ready && !_blocks && !_playing) fireAndForget(_player->play());
    if ((!_autoplayOn || _blocks) && (_player || _startTimer.isActive()) && !_teardownQueued) {
        // After the current frame, and only if the reason still holds then.
        _teardownQueued = true;
        QTimer::singleShot(0, this, [this] {
            _teardownQueued = false;
            if (!_mounted || (_autoplay() && !_blocking())) return;
            _teardown();
            _repaint();
        });
    }
    _repaint();
}

void InlineVideoTile::_scheduleInit() {
    // The gate is not checked here but when the timer fires. If it is held then, _initPlayer gives
    // up, and _onGate schedules a new start on release.
    if (!_mounted || _src().isEmpty() || _player || _startTimer.isActive() || !_autoplayOn || _blocks) return;
    _startTimer.start();
}

void InlineVideoTile::fireStartTimer() {
    // Acts only while a start is waiting, so it cannot bring up a player that was not due.
    if (!_startTimer.isActive()) return;
    _startTimer.stop();
    _initPlayer();
}

QCoro::Task<> InlineVideoTile::_initPlayer() {
    // The tile can be deleted during a wait; self must be tested after each one before any member
    // is used.
    QPointer<InlineVideoTile> self(this);
    if (!_mounted || _player || _gateHeld() || !_autoplay() || _blocking()) co_return;
    // A teardown while the address is signed (another file, an overlay, a held gate) bumps the
    // generation: the wait's result is then for a tile that no longer wants it.
    const quint64 generation = _generation;
    QString source;
    bool local = false;
    const QString url = _file.url.value_or(QString());
    QString base = serviceBase;
    if (!url.isEmpty()) {
        MediaCache *cache = _cache.data();
        // If the base is still empty after this, remote files are refused further down; local
        // files do not need it.
        if (base.isEmpty() && cache) base = cache->env().serviceBase;
        try {
            // A playableUrl callback, when set, takes the place of the cache.
            QCoro::Task<QString> signing = playableUrl ? playableUrl(url) : viaCache(cache, url);
            source = co_await std::move(signing);
        } catch (const std::exception &e) {
            qCDebug(lcMedia) << "inline video address not signed:" << e.what();
            co_return;
        }
        if (!self) co_return;
    } else {
        source = _src();
        local = true;
    }
    if (generation != _generation || !_mounted || _player || source.isEmpty()) co_return;
    // While the address is being signed there may be neither a player nor a running timer, and
    // _rebuild then queues no teardown. The generation can thus be unchanged although an overlay
    // opened or autoplay went off, so the conditions are read afresh.
    if (_gateHeld() || !_autoplay() || _blocking()) co_return;
    // Only the service's own media and local files play inline; a sender's address elsewhere
    // keeps its poster, and a tap still opens the viewer.
    if (local ? !QDir::isAbsolutePath(source) : !inlineVideoSourceAllowed(source, base)) co_return;
    const std::optional<platform::MediaSource> media = platform::MediaSource::fromAddress(source);
    if (!media || !_state) co_return;
    const std::optional<VideoPlayerPair> made = makeVideoPlayer(_media.engine, _media.gate, "inline video");
    if (!made) co_return;
    platform::Player *player = made->player;
    platform::VideoSurface *surface = made->surface;
    // Stored before opening, so a teardown during the open can dispose this player, and the code
    // after the wait can tell whether it is still the current one.
    _player = player;
    _surface = surface;
    _playing = false;
    // Volume 0 is sent again at the first width and after opening, but only this call comes before
    // open().
    fireAndForget(player->setVolume(0));
    fireAndForget(player->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf")));
    _subscriptions << connect(player, &platform::Player::positionChanged, this, [this](platform::MediaTime t) {
        _position = t;
        _repaint();
    });
    _subscriptions << connect(player, &platform::Player::durationChanged, this, [this](platform::MediaTime t) {
        // Keeps the last known duration when the player reports zero or less, so label() does not
        // fall back.
        if (t <= Duration(0)) return;
        _duration = t;
        _repaint();
    });
    _subscriptions << connect(player, &platform::Player::playingChanged, this, [this](bool on) { _playing = on; });
    _subscriptions << connect(player, &platform::Player::widthChanged, this, [this](qint64 w) {
        // The first positive width marks the video as ready. _ready is set before _rebuild, which
        // resumes only a ready player; a later width of 0 does not undo it.
        if (w > 0 && !_ready) {
            _ready = true;
            if (_player) fireAndForget(_player->setVolume(0));
            _rebuild();
        }
        _videoWidth = w;
        _maybeStampSize();
    });
    _subscriptions << connect(player, &platform::Player::heightChanged, this, [this](qint64 h) {
        _videoHeight = h;
        _maybeStampSize();
    });
    _subscriptions << connect(surface, &platform::VideoSurface::frameReady, this, [this] {
        if (_ready) _repaint();
    });
    // setTargetSize may have been called before a surface existed; the remembered size is passed
    // on here.
    if (!_target.isEmpty()) surface->setTargetSize(_target);
    QCoro::Task<> opening = player->open(*media, true);
    try {
        co_await std::move(opening);
    } catch (const std::exception &e) {
        if (!self) co_return;
        qCDebug(lcMedia) << "inline video did not open:" << e.what();
        // If a teardown already replaced or cleared _player, the failure belongs to an old player
        // and the current one is left alone.
        if (_player == player) _teardown();
        co_return;
    }
    if (!self || _player != player) co_return;
    fireAndForget(player->setVolume(0));
    _rebuild();
}

void InlineVideoTile::_maybeStampSize() {
    // Width and height arrive in separate signals in either order, so the first call usually
    // returns here and the second one stamps.
    if (!_mounted || !_videoWidth || !_videoHeight || *_videoWidth <= 0 || *_videoHeight <= 0) return;
    if (_file.w >= 1 && _file.h >= 1) return;
    // Stamped once: the message's copy of the file carries the size from now on.
    _file.w = *_videoWidth;
    _file.h = *_videoHeight;
    ++_stamps;
    if (stampSize) stampSize(*_videoWidth, *_videoHeight);
}

void InlineVideoTile::_teardown() {
    // Comes first so that an _initPlayer still waiting for its address sees a different number and
    // stops.
    ++_generation;
    _startTimer.stop();
    // Disconnected before disposal, so nothing the player emits while closing reaches the tile.
    for (const QMetaObject::Connection &c : std::as_const(_subscriptions)) disconnect(c);
    _subscriptions.clear();
    // The surface goes before its player.
    if (platform::VideoSurface *surface = _surface.data()) surface->dispose();
    if (platform::Player *player = _player.data()) player->dispose();
    _surface = nullptr;
    _player = nullptr;
    _ready = false;
    _playing = false;
    _position = Duration(0);
}

void InlineVideoTile::_onGate() {
    if (!_mounted) return;
    // A held gate tears down at once, without the queueing in _rebuild; after release the start
    // delay runs again.
    if (_gateHeld()) {
        _teardown();
        _repaint();
    } else {
        _scheduleInit();
    }
}

void InlineVideoTile::setFile(MediaFile file) {
    const QString before = _src();
    const qint64 w = _file.w, h = _file.h;
    _file = std::move(file);
    // A size this tile stamped stays until the message's copy carries it.
    if (_file.w < 1 || _file.h < 1) {
        if (w >= 1 && h >= 1 && _stamps > 0) {
            _file.w = w;
            _file.h = h;
        }
    }
    // The same resolved address keeps the running player, so an updated copy of the message does
    // not interrupt the video. A different one drops the player and any start still in progress.
    if (_src() == before) return;
    _teardown();
    _stamps = 0;
    _videoWidth.reset();
    _videoHeight.reset();
    if (_mounted) _scheduleInit();
    _repaint();
}

void InlineVideoTile::setTargetSize(QSize size) {
    if (size == _target) return;
    _target = size;
    if (_surface) _surface->setTargetSize(size);
}

QImage InlineVideoTile::frame() const { return _surface ? _surface->frame() : QImage(); }

QString InlineVideoTile::label() const {
    // Until a duration is known, the file's own text is shown. After that it is the time left: 10
    // s long at 4 s gives 6 s, and a position past the end gives 0.
    if (_duration < microseconds(1)) return _file.dur;
    const Duration left = std::max(Duration(0), _duration - _position);
    return fmtClip(left);
}

std::optional<InlineVideoResume> InlineVideoTile::takeOver() {
    // Only a ready player can be handed over; otherwise the caller gets no resume point.
    if (!_player || !_ready) return std::nullopt;
    // Pauses without tearing down, and the pause is not awaited. The position returned is the last
    // one the player reported, and playing is true even if the tile was paused.
    fireAndForget(_player->pause());
    return InlineVideoResume{.position = _position, .playing = true};
}

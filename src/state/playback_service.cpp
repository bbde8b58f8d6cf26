/*
 * Plays one clip at a time: a voice note on an audio-only player, a round video or music file on a
 * video-capable one through _startMedia. Both paths ask for audio focus, remove the previous
 * players, publish the new clip and only then open its source. Player signals feed the position,
 * duration and buffering values that views follow. Any wait may let another start or a stop
 * replace the player, so each coroutine checks that its own player is still current before going
 * on. Players are disposed in _stopEngines only.
 */
#include "state/playback_service.h"

#include "platform/engine/method_channel.h"
#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"
#include "state/media_gate.h"
#include "util/log.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace {

const QString kFocusChannel = QStringLiteral("tolvar/playback_focus");

// The engine that was started, so that a test's fresh engine starts again.
platform::MediaEngine *startedEngine = nullptr;

ClipTime seconds(qint64 s) { return std::chrono::duration_cast<ClipTime>(std::chrono::seconds(s)); }

qint64 wholeMs(ClipTime t) { return std::chrono::duration_cast<std::chrono::milliseconds>(t).count(); }

// Rounds through decimal text: 1.2345 becomes 1.23.
double roundTo2(double v) { return QString::number(v, 'f', 2).toDouble(); }

// An empty result means there is nothing to play, and the callers return on it before touching any
// state.
QString voiceSource(const Message &m) {
    if (!m.voice) return {};
    return m.voice->path.value_or(QString());
}

QString circleSource(const Message &m) {
    if (!m.circle) return {};
    return m.circle->path.value_or(QString());
}

}  // namespace

// While the gate is held the engine stays unstarted and nothing is recorded, so the next call
// after the release tries again.
void ensureMediaEngine(const MediaGate *gate, platform::MediaEngine &engine) {
    if ((gate && gate->held()) || startedEngine == &engine) return;
    // Recorded before the start, so a call made from inside initialize() returns at once. The
    // handlers clear it again, which lets a later call retry a failed start.
    startedEngine = &engine;
    try {
        engine.initialize();
    } catch (const std::exception &e) {
        startedEngine = nullptr;
        qCWarning(lcMedia) << "media engine start-up failed:" << e.what();
    } catch (...) {
        startedEngine = nullptr;
    }
}

// "1:05" gives 65 s. Text without exactly two parts, such as "65" or "1:02:03", gives 0, and a
// part that is no number counts as 0.
ClipTime parseClipDur(const QString &text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2) return ClipTime(0);
    const qint64 minutes = parts[0].toLongLong();
    const qint64 secs = parts[1].toLongLong();
    return seconds(minutes * 60 + secs);
}

QString fmtClip(ClipTime t) {
    // Minutes are not split into hours: 3725 s shows as "62:05". Negative times show as "0:00" and
    // the top is "599:59".
    const qint64 s = std::clamp<qint64>(std::chrono::duration_cast<std::chrono::seconds>(t).count(), 0, 35999);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Trailing zeros go first and then a bare point: 1.5 passes from "1.50" to "1.5", and 2 from
// "2.00" over "2." to "2". The point stops the loop, so zeros of the whole part stay.
QString fmtSpeed(double v) {
    QString text = QString::number(v, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

PlaybackService::PlaybackService(PlaybackEnv env, QObject *parent)
    : QObject(parent),
      _env(std::move(env)) {
    eqGains.fill(0.0);
}

PlaybackService::~PlaybackService() { dispose(); }

void PlaybackService::_notify() {
    if (!_disposed) Q_EMIT changed();
}

platform::MediaEngine &PlaybackService::_engine() const {
    return _env.engine ? *_env.engine : platform::MediaEngine::instance();
}

bool PlaybackService::_isCurrentPlayer(const platform::Player *player) const {
    return player && (player == _voicePlayer.data() || player == _mediaPlayer.data());
}

// ---- Identity ---------------------------------------------------------------------------------

bool PlaybackService::sameClip(const Message &a, const Message &b) {
    // Messages with the same id are the same clip unless their voice addresses disagree; when
    // either has no voice, the id alone decides.
    const QString aId = a.id.value_or(QString());
    if (!aId.isEmpty() && a.id == b.id) {
        auto voiceKey = [](const Message &m) -> std::optional<QString> {
            if (!m.voice) return std::nullopt;
            if (m.voice->path && !m.voice->path->isEmpty()) return m.voice->path;
            return m.voice->url;
        };
        const auto A = voiceKey(a);
        const auto B = voiceKey(b);
        return !(A && !A->isEmpty() && B && *A != *B);
    }
    // Without an id the round video's path decides, and the view keys are not consulted. They are
    // the last resort for everything else.
    if (aId.isEmpty()) {
        const QString path = circleSource(a);
        if (!path.isEmpty()) return circleSource(b) == path;
    }
    return a.viewKey() == b.viewKey();
}

bool PlaybackService::isCurrent(const Message &m) const { return nowPlaying && sameClip(nowPlaying->message, m); }

// sameClip can accept two messages by id alone, so the view key must agree as well. isCurrent
// comes first because it proves that nowPlaying is set before it is read.
bool PlaybackService::isCurrentFile(const Message &m, int fileIndex) const {
    return isCurrent(m) && nowPlaying->file && fileIndex >= 0 && nowPlaying->fileIndex == fileIndex &&
           nowPlaying->message.viewKey() == m.viewKey();
}

// ---- Starting ---------------------------------------------------------------------------------

QCoro::Task<> PlaybackService::playVoice(QString chatKey, Message message, std::optional<QString> clipTitle) {
    const QString source = voiceSource(message);
    if (source.isEmpty() || _disposed) co_return;
    // The service may be destroyed during any wait below, so this pointer is tested before a
    // member is touched again.
    QPointer<PlaybackService> self(this);
    co_await _gainAudioFocus();
    if (!self) co_return;
    // Not stop(): that would publish an idle state between the clips and drop the focus just
    // gained.
    co_await _stopEngines();
    if (!self || _disposed) co_return;

    // Has to be read here, because the message is moved into nowPlaying next.
    const ClipTime stated = parseClipDur(message.voice->dur);
    // No file and index -1, so isCurrentFile never matches a voice note. The state is published
    // before the player exists, which lets views show the clip while it opens.
    nowPlaying =
        NowPlaying{std::move(chatKey), std::move(message), std::nullopt, -1, PlaybackKind::voice, std::move(clipTitle)};
    playing = true;
    _completed = false;
    _position.setValue(ClipTime(0));
    _duration.setValue(stated);
    _notify();

    ensureMediaEngine(_env.gate, _engine());
    platform::Player *player = _engine().createPlayer({.video = false});
    _voicePlayer = player;
    // The handlers compare the captured pointer and never dereference it, so a signal from a
    // player that has been replaced changes nothing.
    _subscriptions << connect(player, &platform::Player::positionChanged, this, [this, player](platform::MediaTime t) {
        if (player == _voicePlayer) _position.setValue(t);
    });
    // A zero duration is ignored, which keeps the length stated in the message until the player
    // knows a real one.
    _subscriptions << connect(player, &platform::Player::durationChanged, this, [this, player](platform::MediaTime t) {
        if (player == _voicePlayer && t > ClipTime(0)) _duration.setValue(t);
    });
    _subscriptions << connect(player, &platform::Player::completedChanged, this, [this, player](bool done) {
        if (player == _voicePlayer && done) _finish();
    });
    // Follows a pause or start that comes from the player itself. When pause() or resume() has
    // already set the flag, the equal value is skipped and views get no second notification.
    _subscriptions << connect(player, &platform::Player::playingChanged, this, [this, player](bool on) {
        if (player != _voicePlayer || on == playing) return;
        playing = on;
        _notify();
    });
    _subscriptions << connect(player, &platform::Player::errorOccurred, this, [this, player](const QString &) {
        if (player == _voicePlayer) stop();
    });

    QPointer<platform::Player> guard(player);
    const auto media = platform::MediaSource::fromAddress(source);
    // An address that yields no media source is handled like an open that failed.
    bool failed = !media;
    if (media) {
        try {
            co_await player->open(*media, true);
        } catch (const std::exception &e) {
            qCWarning(lcMedia) << "voice note did not open:" << e.what();
            failed = true;
        }
    }
    // Comes before the failure check: if another clip took over during the open, this one's
    // failure must not stop it.
    if (!self || !guard || guard != _voicePlayer) co_return;
    if (failed) {
        co_await stop();
        co_return;
    }
    // Speed and volume belong to the service, so each new player is given the current values.
    // Volume goes from 0..1 to 0..100, so 0.5 is sent as 50.
    player->setRate(speed);
    player->setVolume(muted ? 0.0 : volume * 100.0);
}

QCoro::Task<> PlaybackService::playCircle(QString chatKey, Message message, std::optional<QString> clipTitle) {
    const QString source = circleSource(message);
    if (source.isEmpty() || _disposed) co_return;
    // Copied before the message is moved into the clip.
    const QString length = message.circle->dur;
    NowPlaying clip{std::move(chatKey),   std::move(message),  std::nullopt, -1,
                    PlaybackKind::circle, std::move(clipTitle)};
    co_await _startMedia(std::move(clip), source, length);
}

QCoro::Task<> PlaybackService::playMusic(QString chatKey, Message message, int fileIndex, QString source,
                                         std::optional<QString> clipTitle) {
    // The bounds check also refuses a message without media, so at() below has a valid index.
    if (_disposed || fileIndex < 0 || fileIndex >= message.media.size()) co_return;
    MediaFile file = message.media.at(fileIndex);
    const QString length = file.dur;
    NowPlaying clip{std::move(chatKey), std::move(message),  std::move(file),
                    fileIndex,          PlaybackKind::music, std::move(clipTitle)};
    co_await _startMedia(std::move(clip), std::move(source), length);
}

// Unlike playVoice, this passes a failed open on to the caller as an exception.
QCoro::Task<> PlaybackService::_startMedia(NowPlaying clip, QString source, QString lengthText) {
    QPointer<PlaybackService> self(this);
    ensureMediaEngine(_env.gate, _engine());
    co_await _gainAudioFocus();
    if (!self) co_return;
    co_await _stopEngines();
    if (!self || _disposed) co_return;

    // Taken now because the clip is moved away on the next line and the kind is needed after the
    // waits.
    const bool music = clip.kind == PlaybackKind::music;
    nowPlaying = std::move(clip);
    playing = true;
    _completed = false;
    _openReturned = false;
    title.reset();
    artist.reset();
    _position.setValue(ClipTime(0));
    _duration.setValue(parseClipDur(lengthText));
    _notify();

    // Music gets the video-capable player and a surface too; pipVisible goes by the clip's kind,
    // so music does not open the floating picture.
    platform::Player *player = _engine().createPlayer({.video = true});
    _mediaPlayer = player;
    _videoController = _engine().createVideoSurface(*player);
    _subscriptions << connect(player, &platform::Player::positionChanged, this, [this, player](platform::MediaTime t) {
        if (player != _mediaPlayer) return;
        _position.setValue(t);
        // A position past zero shows that playback runs, so the buffering mark goes even if the
        // open has not returned.
        if (t > ClipTime(0)) _buffering.setValue(false);
    });
    _subscriptions << connect(player, &platform::Player::durationChanged, this, [this, player](platform::MediaTime t) {
        if (player == _mediaPlayer && t > ClipTime(0)) _duration.setValue(t);
    });
    _subscriptions << connect(player, &platform::Player::completedChanged, this, [this, player](bool done) {
        if (player == _mediaPlayer && done) _finish();
    });
    _subscriptions << connect(player, &platform::Player::bufferingChanged, this, [this, player](bool on) {
        if (player != _mediaPlayer) return;
        // Once the open has returned, a stall in the middle of the clip is not shown: "on" at 3 s
        // is ignored, "on" at 0 is taken. "Off" is taken at any time.
        if (on && _openReturned && _position.value() > ClipTime(0)) return;
        _buffering.setValue(on);
    });
    _buffering.setValue(true);
    _notify();

    QPointer<platform::Player> guard(player);
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and the
    // stop is awaited after the block.
    std::exception_ptr failure;
    try {
        // Only the sources a player may open get this far; any other fails as an open does.
        const auto media = platform::MediaSource::fromAddress(source);
        if (!media) throw platform::MediaOpenError(QStringLiteral("this source may not be opened"));
        co_await player->open(*media, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A clip that cannot open does not stay current, buffering for ever: while it is still
        // this service's clip, playback stops before the failure goes on to the caller.
        if (self && guard && guard == _mediaPlayer) co_await stop();
        // Thrown even when the clip was replaced or the service is gone, so the caller learns of
        // its own failure in each case.
        std::rethrow_exception(failure);
    }
    if (!self || !guard || guard != _mediaPlayer) co_return;
    _openReturned = true;
    _buffering.setValue(false);
    co_await player->setRate(speed);
    // Checked again after every wait, because a stop or a new clip can come in during each of
    // them.
    if (!self || !guard || guard != _mediaPlayer) co_return;
    co_await player->setVolume(muted ? 0.0 : volume * 100.0);
    if (!self || !guard || guard != _mediaPlayer) co_return;
    _applyEq();
    // Not awaited: the tags are read alongside playback and announced by their own notification.
    if (music) _readMetadata(guard);
    _notify();
}

// Asks the player for its tags up to metadataAttempts times, with a gap before each try but the
// first: three attempts have two gaps. It ends at the first answer with a title or an artist, and
// leaves both fields as they were if none comes.
QCoro::Task<> PlaybackService::_readMetadata(QPointer<platform::Player> player) {
    QPointer<PlaybackService> self(this);
    if (!player || !player->hasProperties()) co_return;
    for (int attempt = 0; attempt < _env.metadataAttempts; ++attempt) {
        if (attempt > 0) {
            QTimer gap;
            gap.setSingleShot(true);
            gap.start(_env.metadataGap);
            co_await gap;
        }
        if (!self || !player || player != self->_mediaPlayer) co_return;
        QString text;
        try {
            text = co_await player->property(QStringLiteral("metadata"));
        } catch (...) {
            continue;
        }
        // The clip may have changed while the property was read; without this test the old file's
        // tags would appear on the new clip.
        if (!self || !player || player != self->_mediaPlayer) co_return;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (text.isEmpty() || !doc.isObject()) continue;
        QHash<QString, QString> values;
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Keys are lowered so that "TITLE" and "title" are both found, and values that are not
            // strings are turned into text.
            values.insert(it.key().toLower(),
                          it.value().isString() ? it.value().toString() : it.value().toVariant().toString());
        }
        auto present = [](const QString &v) -> std::optional<QString> {
            // A blank tag counts as missing, which lets album_artist step in for an empty artist.
            const QString t = v.trimmed();
            if (t.isEmpty()) return std::nullopt;
            return t;
        };
        const auto t = present(values.value(QStringLiteral("title")));
        auto a = present(values.value(QStringLiteral("artist")));
        if (!a) a = present(values.value(QStringLiteral("album_artist")));
        if (!t && !a) continue;
        self->title = t;
        self->artist = a;
        self->_notify();
        co_return;
    }
}

void PlaybackService::_finish() {
    // A repeated end signal for the same clip must not call onCompleted twice. The flag is cleared
    // when the next clip starts.
    if (_completed) return;
    _completed = true;
    playing = false;
    _notify();
    // Before the callback, because the callback may start the next clip; a drop after it would
    // take away the focus that clip has just gained.
    _dropAudioFocus();
    if (nowPlaying && onCompleted) {
        // A copy, since the callback may replace nowPlaying while it still uses its argument. With
        // a callback set, the finished clip stays current until the callback or a later call
        // changes it; without one, stop() clears it.
        const NowPlaying clip = *nowPlaying;
        onCompleted(clip);
        return;
    }
    stop();
}

// ---- Stopping ---------------------------------------------------------------------------------

QCoro::Task<> PlaybackService::stop() {
    // With nothing to stop, views are not notified and the focus is left alone.
    if (!nowPlaying && !_voicePlayer && !_mediaPlayer) co_return;
    QPointer<PlaybackService> self(this);
    // The idle state is complete before the notification goes out, so listeners never see a
    // cleared clip with an old title or position.
    nowPlaying.reset();
    playing = false;
    title.reset();
    artist.reset();
    _position.setValue(ClipTime(0));
    _duration.setValue(ClipTime(0));
    _buffering.setValue(false);
    _notify();
    co_await _stopEngines();
    if (!self) co_return;
    co_await _dropAudioFocus();
}

QCoro::Task<> PlaybackService::_stopEngines() {
    // Signals are cut first, so disposing a player cannot lead back into _finish or stop. The
    // members are emptied before the objects are disposed, so code that runs meanwhile finds no
    // half-closed player.
    for (const auto &connection : std::exchange(_subscriptions, {})) disconnect(connection);
    const QPointer<platform::Player> voice = std::exchange(_voicePlayer, nullptr);
    const QPointer<platform::Player> media = std::exchange(_mediaPlayer, nullptr);
    // The surface renders from the player, so it goes first.
    if (const QPointer<platform::VideoSurface> surface = std::exchange(_videoController, nullptr)) surface->dispose();
    if (voice) voice->dispose();
    if (media) media->dispose();
    co_return;
}

void PlaybackService::_focus(const QString &method) {
    if (!_env.messenger) return;
    try {
        _env.messenger->invoke(kFocusChannel, method);
    } catch (...) {
        // Hosts that do not serve the channel answer with a failure; focus is a courtesy.
    }
}

QCoro::Task<> PlaybackService::_gainAudioFocus() {
    _focus(QStringLiteral("gain"));
    co_return;
}

QCoro::Task<> PlaybackService::_dropAudioFocus() {
    _focus(QStringLiteral("drop"));
    co_return;
}

// ---- Pause, seek ------------------------------------------------------------------------------

QCoro::Task<> PlaybackService::pause() {
    if (!nowPlaying) co_return;
    QPointer<PlaybackService> self(this);
    // Set and announced before the player answers, so a button reacts at once.
    playing = false;
    _notify();
    // Both pointers are taken before the first wait, after which the members may belong to another
    // clip.
    const QPointer<platform::Player> voice = _voicePlayer;
    const QPointer<platform::Player> media = _mediaPlayer;
    if (voice) co_await voice->pause();
    if (self && media) co_await media->pause();
}

QCoro::Task<> PlaybackService::resume() {
    if (!nowPlaying) co_return;
    QPointer<PlaybackService> self(this);
    playing = true;
    _notify();
    const QPointer<platform::Player> voice = _voicePlayer;
    const QPointer<platform::Player> media = _mediaPlayer;
    if (voice) co_await voice->play();
    if (self && media) co_await media->play();
}

QCoro::Task<> PlaybackService::toggle() {
    if (!nowPlaying) co_return;
    if (playing) co_await pause();
    else co_await resume();
}

QCoro::Task<> PlaybackService::yieldToVideo() {
    // The clip stays current and can be resumed; an idle or paused service is left as it is.
    if (nowPlaying && playing) co_await pause();
}

QCoro::Task<> PlaybackService::seekTo(ClipTime t) {
    if (!nowPlaying) co_return;
    QPointer<PlaybackService> self(this);
    // Moves the shown position immediately, without waiting for the player to report the new one.
    _position.setValue(t);
    const QPointer<platform::Player> voice = _voicePlayer;
    const QPointer<platform::Player> media = _mediaPlayer;
    if (voice) co_await voice->seek(t);
    if (self && media) co_await media->seek(t);
}

QCoro::Task<> PlaybackService::seekFraction(double x) {
    qint64 d = _duration.value().count();
    // When no length is known yet, the player is asked directly and its answer is published for
    // the views. If that gives nothing either, there is no seek.
    if (d < 1) {
        const platform::Player *source = _mediaPlayer ? _mediaPlayer.data() : _voicePlayer.data();
        if (source) d = source->currentDuration().count();
        if (d > 0) _duration.setValue(ClipTime(d));
    }
    if (d <= 0) co_return;
    // Dividing the count by 1000 gives milliseconds, so a 60 s clip with x = 0.25 seeks to 60000 *
    // 0.25 = 15000 ms. Values of x outside 0..1 go to the nearest end.
    const double ms = std::round(static_cast<double>(d / 1000) * std::clamp(x, 0.0, 1.0));
    co_await seekTo(std::chrono::milliseconds(static_cast<qint64>(ms)));
}

double PlaybackService::fraction() const {
    const qint64 d = wholeMs(_duration.value());
    // Avoids a division by zero while the length is unknown. The clamp below covers a position
    // reported past the stated length.
    if (d < 1) return 0.0;
    return std::clamp(static_cast<double>(wholeMs(_position.value())) / static_cast<double>(d), 0.0, 1.0);
}

// ---- Speed and volume -------------------------------------------------------------------------

void PlaybackService::setSpeed(double v) {
    const double r = roundTo2(std::clamp(v, 0.5, 2.0));
    speed = r;
    // Normal speed is not remembered, so toggleSpeed can go back: after 1.5 it gives 1, and the
    // next toggle gives 1.5 again.
    if (r != 1.0) _lastSpeed = r;
    if (_voicePlayer) _voicePlayer->setRate(r);
    if (_mediaPlayer) _mediaPlayer->setRate(r);
    _notify();
}

void PlaybackService::toggleSpeed() { setSpeed(speed != 1.0 ? 1.0 : _lastSpeed); }

QString PlaybackService::speedLabel() const { return fmtSpeed(speed) + QLatin1Char('X'); }

void PlaybackService::setVolume(double v) {
    volume = std::clamp(v, 0.0, 1.0);
    // Choosing an audible volume ends muting; choosing 0 leaves the flag as it is.
    if (volume > 0) muted = false;
    _applyVolume();
    _notify();
}

void PlaybackService::toggleMuted() {
    muted = !muted;
    _applyVolume();
    _notify();
}

void PlaybackService::_applyVolume() {
    // Muting only changes the level that is sent, so the chosen volume is still there when it
    // ends.
    const double level = muted ? 0.0 : volume * 100.0;
    if (_voicePlayer) _voicePlayer->setVolume(level);
    if (_mediaPlayer) _mediaPlayer->setVolume(level);
}

// ---- Round videos -----------------------------------------------------------------------------

void PlaybackService::mountCircle(const Message &m) {
    const QString &key = m.viewKey();
    // Counted because the same message can be mounted by more than one view, and it is gone only
    // when the last of them is unmounted.
    _circleMounts[key] += 1;
    _circleMounted.insert(key, m);
    // Only the current clip's mounts can change pipVisible, so other rows scrolling by cause no
    // notification.
    if (isCurrent(m)) _notify();
}

void PlaybackService::unmountCircle(const Message &m) {
    const QString &key = m.viewKey();
    const int c = _circleMounts.value(key, 0);
    // An unmount without a matching mount also ends here, so a count never falls below zero.
    if (c <= 1) {
        _circleMounts.remove(key);
        _circleMounted.remove(key);
    } else {
        _circleMounts[key] = c - 1;
    }
    if (isCurrent(m)) _notify();
}

bool PlaybackService::pipVisible() const {
    if (!nowPlaying || nowPlaying->kind != PlaybackKind::circle || !_videoController) return false;
    // Compared with sameClip and not by key, so a mounted copy without an id is still recognised
    // by its video path and keeps the floating picture hidden.
    for (const Message &mounted : _circleMounted) {
        if (sameClip(mounted, nowPlaying->message)) return false;
    }
    return true;
}

void PlaybackService::setPipCorner(int c) {
    // Corners are 0 to 3; a value outside is moved to the nearest, so 7 becomes 3.
    pipCorner = std::clamp(c, 0, 3);
    _notify();
}

void PlaybackService::dispose() {
    if (_disposed) return;
    // Not awaited, which works because a QCoro task starts at once and _stopEngines never
    // suspends: the players are gone when the call returns.
    _stopEngines();
    _position.dispose();
    _duration.dispose();
    _buffering.dispose();
    _disposed = true;
}

#include "host/media_session_reader.h"

#include "util/log.h"

#include <QByteArray>
#include <QVariantMap>

#include <system_error>

namespace host {
namespace {

QString text(const std::string &utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

}  // namespace

MediaSessionReader::MediaSessionReader(platform::Messenger &messenger)
    : MediaSessionReader(messenger, makeMediaSessionSource()) {}

MediaSessionReader::MediaSessionReader(platform::Messenger &messenger, std::unique_ptr<MediaSessionSource> source,
                                       std::chrono::milliseconds interval)
    : _channel(messenger, QLatin1String(kChannel)),
      _source(std::move(source)),
      _interval(interval),
      _reply(_replyOf(_snapshot)) {
    _channel.setMethodCallHandler(
        [this](const QString &method, const QVariant &arguments) { return handle(method, arguments); });
    if (!_source) return;
    _source->setWake([this] { _wakeUp(); });
    try {
        _worker = std::thread(&MediaSessionReader::_work, this);
    } catch (const std::system_error &e) {
        // The channel then answers the empty snapshot for the reader's whole life.
        qCWarning(lcPlatform) << "now playing: no worker thread:" << e.what();
    }
}

MediaSessionReader::~MediaSessionReader() {
    {
        // Set under the mutex so that the worker cannot miss the wake-up between its test and its wait.
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    if (_worker.joinable()) _worker.join();
    if (_source) _source->setWake({});
    _channel.setMethodCallHandler({});
}

MediaSessionReader::Snapshot MediaSessionReader::snapshot() const {
    std::lock_guard lock(_mutex);
    return _snapshot;
}

QVariant MediaSessionReader::handle(const QString &method, const QVariant &) {
    if (method != QLatin1String("getNowPlaying")) throw platform::PlatformError::notImplemented(method);
    std::lock_guard lock(_mutex);
    return _reply;
}

QVariant MediaSessionReader::_replyOf(const Snapshot &s) {
    return QVariantMap{
        {QStringLiteral("active"), s.active},
        {QStringLiteral("appId"), s.appId},
        {QStringLiteral("title"), s.title},
        {QStringLiteral("artist"), s.artist},
        {QStringLiteral("album"), s.album},
        {QStringLiteral("mediaType"), s.mediaType},
        {QStringLiteral("art"), s.art},
        {QStringLiteral("positionMs"), s.positionMs},
        {QStringLiteral("positionUpdatedAtMs"), s.positionUpdatedAtMs},
        {QStringLiteral("durationMs"), s.durationMs},
        {QStringLiteral("playing"), s.playing},
    };
}

void MediaSessionReader::_work() {
    _source->attachWorker();
    for (;;) {
        if (_stop) break;
        try {
            _poll();
        } catch (const std::exception &e) {
            qCWarning(lcPlatform) << "now playing: poll failed:" << e.what();
        }
        // The stop flag wakes the sleep, so that closing the window never waits for it. With no
        // session to follow and the source watching for one, nothing is polled until it appears.
        const bool quiet = _source->quiet();
        std::unique_lock lock(_mutex);
        _wake.wait_for(lock, quiet ? kQuietRecheck : _interval, [this] { return _stop.load() || _woken; });
        _woken = false;
    }
    _source->detachWorker();
}

void MediaSessionReader::_wakeUp() {
    {
        std::lock_guard lock(_mutex);
        _woken = true;
    }
    _wake.notify_all();
}

void MediaSessionReader::_poll() {
    MediaSessionReading reading;
    if (!_source->read(reading)) return;  // the stored snapshot stays as it was
    Snapshot local;
    bool keepArt = false;
    if (reading.hasSession) {
        local.appId = text(reading.appId);
        local.title = text(reading.title);
        local.artist = text(reading.artist);
        local.album = text(reading.album);
        local.mediaType = text(reading.mediaType);
        local.positionMs = reading.positionMs;
        local.positionUpdatedAtMs = reading.positionUpdatedAtMs;
        local.durationMs = reading.durationMs;
        local.playing = reading.playing;
        local.active = !reading.title.empty();
    }
    if (local.active) {
        std::string key = reading.title + "|" + reading.artist;
        if (key == _lastArtKey) {
            keepArt = true;
        } else {
            // Recorded even when the fetch gives nothing, so that the track's cover is not asked again.
            const std::string art = _source->fetchArt(kMaxArtBytes);
            if (!art.empty() && art.size() <= kMaxArtBytes) {
                local.art = QString::fromLatin1(
                    QByteArray::fromRawData(art.data(), static_cast<qsizetype>(art.size())).toBase64());
            }
            _lastArtKey = std::move(key);
        }
    } else {
        // This poll stores an empty cover; forget whose cover was fetched, so that the same track
        // coming back fetches it again instead of keeping the empty one.
        _lastArtKey.clear();
    }
    // The worker alone writes the snapshot, so it reads it without the mutex.
    if (keepArt && local.art.isEmpty()) local.art = _snapshot.art;
    QVariant reply = _replyOf(local);
    std::lock_guard lock(_mutex);
    _snapshot = std::move(local);
    _reply = std::move(reply);
}

}  // namespace host

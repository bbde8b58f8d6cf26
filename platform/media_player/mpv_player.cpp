/*
 * Runs one libmpv handle per player and turns mpv's asynchronous replies and events into coroutine
 * results and Qt signals. A worker makes the handle, and calls made before it arrives wait in
 * ready(). A command carries a request id; mpv's wake-up posts a drain to the UI thread, where
 * _onEvent settles the matching request or emits a signal. open also waits for a second request,
 * settled by the file-loaded or end-file event. dispose fails what still waits and gives the
 * handle, with the Memory its stream callbacks read, to a worker for destruction.
 */
#include "platform/media_player/mpv_player.h"

#include <mpv/client.h>
#include <mpv/stream_cb.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <coroutine>
#include <cstring>

Q_LOGGING_CATEGORY(lcMediaPlayer, "hadrel.platform.media_player")

namespace platform {

namespace {

// Reply ids of the observed properties; requests count from 100.
enum : quint64 {
    kTimePos = 1,
    kDuration = 2,
    kPause = 3,
    kPausedForCache = 4,
    kCacheTime = 5,
    kWidth = 6,
    kHeight = 7
};

const char *const kMemoryProtocol = "hadrelmem";

// Players' handles alive now; made and destroyed on workers.
std::atomic<int> handlesAlive{0};

// The cast cuts toward zero: 1.5 seconds give 1'500'000 microseconds, and a fraction of a
// microsecond is lost.
MediaTime fromSeconds(double seconds) { return MediaTime(static_cast<qint64>(seconds * 1'000'000.0)); }

}  // namespace

// One reply that a coroutine waits for. Settled on the UI thread; the waiter resumes from the
// event loop, never inside the drain.
struct MpvPlayer::Request {
    bool done = false;
    // Zero or above is success; a negative value is an mpv error code.
    int error = 0;
    // The value of a property that was read, or the reason why an open failed.
    QString text;
    QImage frame;
    // Set by screenshotPng before the reply can be drained; it tells the command reply to decode
    // an image.
    bool wantsFrame = false;
    std::coroutine_handle<> waiter;

    void settle() {
        // Set before looking for a waiter: when nobody awaits yet, await_ready sees the flag later
        // and the coroutine does not suspend at all.
        done = true;
        // Taking the handle out means that a second settle cannot resume the same coroutine again.
        if (const auto handle = std::exchange(waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

namespace {

// Holds a plain pointer: the awaiting coroutine keeps the request alive in a local, and a
// temporary with a destructor inside a co_await expression is destroyed twice by this compiler.
struct RequestAwaiter {
    MpvPlayer::Request *request;
    bool await_ready() const noexcept { return request->done; }
    void await_suspend(std::coroutine_handle<> handle) { request->waiter = handle; }
    void await_resume() const noexcept {}
};

}  // namespace

// Bytes handed to the engine in memory, read by mpv's own threads through the stream callbacks
// of kMemoryProtocol. Lives until the handle has been destroyed.
struct MpvPlayer::Memory {
    // Guards blobs and next, which the UI thread changes in _address while mpv's threads look
    // names up in openMemory.
    QMutex mutex;
    QHash<QString, QByteArray> blobs;
    int next = 0;
    std::vector<std::function<void()>> beforeDestroy;  // UI thread until the handle's destruction
};

namespace {

// One per open of a blob, so two streams over the same bytes keep separate positions. The
// QByteArray shares the data and holds it alive by itself.
struct MemoryStream {
    QByteArray data;
    qint64 pos = 0;
};

int64_t readMemory(void *cookie, char *buf, uint64_t nbytes) {
    auto *stream = static_cast<MemoryStream *>(cookie);
    const qint64 left = stream->data.size() - stream->pos;
    const qint64 n = std::min<qint64>(left, static_cast<qint64>(nbytes));
    // Zero tells mpv that the stream has ended. With 10 bytes, a position of 8 and a buffer of 4,
    // left is 2, so 2 bytes are copied and the next call returns 0.
    if (n <= 0) return 0;
    std::memcpy(buf, stream->data.constData() + stream->pos, static_cast<size_t>(n));
    stream->pos += n;
    return n;
}

int64_t seekMemory(void *cookie, int64_t offset) {
    auto *stream = static_cast<MemoryStream *>(cookie);
    // An offset equal to the size is allowed: it stands at the end, and the next read returns 0.
    if (offset < 0 || offset > stream->data.size()) return MPV_ERROR_GENERIC;
    stream->pos = offset;
    return offset;
}

int64_t sizeMemory(void *cookie) { return static_cast<MemoryStream *>(cookie)->data.size(); }

void closeMemory(void *cookie) { delete static_cast<MemoryStream *>(cookie); }

int openMemory(void *userData, char *uri, mpv_stream_cb_info *info) {
    auto *memory = static_cast<MpvPlayer::Memory *>(userData);
    QMutexLocker lock(&memory->mutex);
    // mpv passes the whole address, scheme included, which is the key that _address stored.
    const auto it = memory->blobs.constFind(QString::fromUtf8(uri));
    if (it == memory->blobs.constEnd()) return MPV_ERROR_LOADING_FAILED;
    // mpv owns the cookie after a successful open and gives it back through closeMemory, which
    // deletes it.
    info->cookie = new MemoryStream{it.value(), 0};
    info->read_fn = readMemory;
    info->seek_fn = seekMemory;
    info->size_fn = sizeMemory;
    info->close_fn = closeMemory;
    return 0;
}

void setOption(mpv_handle *handle, const char *name, const QString &value) {
    const int rc = mpv_set_option_string(handle, name, value.toUtf8().constData());
    // A refused option is logged and the set-up goes on with the rest.
    if (rc < 0) qCWarning(lcMediaPlayer) << "engine option refused:" << name << mpv_error_string(rc);
}

// Everything a player may do is named here: no user configuration, scripts, web-video hook,
// on-screen controller, key bindings or files loaded beside the one opened; references inside
// a file are not followed and nested opens go only to local files and https.
mpv_handle *makeHandle(MpvEngineOptions options, PlayerConfig config, MpvPlayer::Memory *memory) {
    mpv_handle *handle = mpv_create();
    if (!handle) return nullptr;
    // Counted from creation, so each path that ends a player's handle must count down once: the
    // failed start below and destroyHandle.
    ++handlesAlive;
    const QString whitelist = QStringLiteral("protocol_whitelist=[file,https,tls,tcp]");
    const std::pair<const char *, QString> settings[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-terminal", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"audio-file-auto", "no"},
        {"sub-auto", "no"},
        {"cover-art-auto", "no"},
        {"autoload-files", "no"},
        {"load-unsafe-playlists", "no"},
        {"access-references", "no"},
        {"cookies", "no"},
        {"demuxer-lavf-o", whitelist},
        {"stream-lavf-o", whitelist},
        {"tls-verify", "yes"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"osd-level", "0"},
        {"hwdec", "no"},
        // Without a sound device a clip plays on silently and ends as an end, not as an error
        // after its last frame (which left a video that could not be played again).
        {"audio-fallback-to-null", "yes"},
        {"vo", config.video ? QStringLiteral("libmpv") : QStringLiteral("null")},
    };
    // These have to be set before mpv_initialize, because settings such as "config" and
    // "load-scripts" are acted on during that call.
    for (const auto &[name, value] : settings) setOption(handle, name, value);
    // The null output alone would still decode the pictures; without a video track that work is
    // not done.
    if (!config.video) setOption(handle, "vid", QStringLiteral("no"));
    // Always named: mpv's own probe would reach SDL, whose set-up races between players.
    setOption(handle, "ao", options.audioOutput.isEmpty() ? platformAudioOutputs() : options.audioOutput);
    if (!options.caFile.isEmpty()) setOption(handle, "tls-ca-file", options.caFile);
    // The handle exists even when its start fails, so it is destroyed and counted down here before
    // the caller gets null.
    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        --handlesAlive;
        return nullptr;
    }
    // mpv keeps the plain pointer for the handle's whole life, so whoever owns the handle must
    // hold the Memory until it is destroyed. makeMpvHandle passes null, and its handle does not
    // know the scheme.
    if (memory) mpv_stream_cb_add_ro(handle, kMemoryProtocol, memory, openMemory);
    return handle;
}

void destroyHandle(mpv_handle *handle, std::shared_ptr<MpvPlayer::Memory> memory) {
    // The jobs run on this worker in the order they were added and before the handle ends, so they
    // can free what depends on it. They run for a null handle too.
    for (const auto &job : memory->beforeDestroy) job();
    if (handle) {
        mpv_terminate_destroy(handle);
        --handlesAlive;
    }
    memory.reset();  // the stream callbacks are gone with the handle
}

// Destruction may wait for mpv's threads, so it runs on a worker.
void destroyLater(mpv_handle *handle, std::shared_ptr<MpvPlayer::Memory> memory) {
    // Dropping the future neither waits nor cancels; the worker's own copy of the shared pointer
    // keeps the Memory alive until it has finished.
    auto done = QtConcurrent::run(destroyHandle, handle, std::move(memory));
    Q_UNUSED(done);
}

// mpv allows no calls of its API inside this callback, so it just posts. The slot is found by its
// name at run time: renaming _drainLater without this string still compiles, but events would no
// longer be read.
void wakeUp(void *context) {
    // Runs on one of mpv's threads; the callback is removed before the player goes away.
    QMetaObject::invokeMethod(static_cast<QObject *>(context), "_drainLater", Qt::QueuedConnection);
}

}  // namespace

// Gives a handle with the players' settings but without in-memory sources, and leaves it out of
// the count that mpvHandlesAlive reports.
mpv_handle *makeMpvHandle(const MpvEngineOptions &options, PlayerConfig config) {
    mpv_handle *handle = makeHandle(options, config, nullptr);
    // The caller destroys this one itself: it is not a player's.
    if (handle) --handlesAlive;
    return handle;
}

int mpvHandlesAlive() { return handlesAlive.load(); }

MpvPlayer::MpvPlayer(MpvEngineOptions options, PlayerConfig config)
    : _options(std::move(options)),
      _config(config),
      _memory(std::make_shared<Memory>()) {
    // The coroutine runs up to its first wait and goes on by itself, so the constructor returns
    // without a handle.
    _make();
}

// Covers a player deleted without dispose; after dispose the handle has already been given away
// and is not destroyed twice.
MpvPlayer::~MpvPlayer() {
    if (!_disposed) {
        _disposed = true;
        if (_handle) {
            mpv_set_wakeup_callback(_handle, nullptr, nullptr);
            destroyLater(std::exchange(_handle, nullptr), _memory);
        }
    }
    _settleReadyWaiters();
}

QCoro::Task<> MpvPlayer::_make() {
    QPointer<MpvPlayer> self(this);
    Memory *memory = _memory.get();
    // Keeps the Memory alive for the worker, which holds a plain pointer to it, even when the
    // player is deleted meanwhile.
    std::shared_ptr<Memory> keep = _memory;
    // The worker gets copies of the options and the configuration, so it does not touch the
    // player.
    mpv_handle *handle = co_await QtConcurrent::run(makeHandle, _options, _config, memory);
    // The player may have been disposed or deleted during the wait. self is tested first, because
    // no member may be read once it is null.
    if (!self || self->_disposed) {
        destroyLater(handle, keep);
        co_return;
    }
    _install(handle);
}

void MpvPlayer::_install(mpv_handle *handle) {
    _handle = handle;
    // Set for a null handle too, so that ready() stops waiting and reports failure.
    _made = true;
    if (handle) {
        // The id comes back as reply_userdata, by which _onEvent tells the properties apart. mpv
        // also reports each observed property once at the start, so the first values arrive
        // without a change.
        mpv_observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
        mpv_observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
        mpv_observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
        mpv_observe_property(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
        mpv_observe_property(handle, kCacheTime, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
        mpv_observe_property(handle, kWidth, "width", MPV_FORMAT_INT64);
        mpv_observe_property(handle, kHeight, "height", MPV_FORMAT_INT64);
        mpv_set_wakeup_callback(handle, wakeUp, this);
        // mpv wakes a client once until it reads its events: events queued before the callback
        // was set would otherwise wait for ever.
        QMetaObject::invokeMethod(this, "_drainLater", Qt::QueuedConnection);
    } else {
        qCWarning(lcMediaPlayer) << "the engine gave no player";
    }
    _settleReadyWaiters();
    // Emitted for a missing handle as well, so a listener must check that there is one. It runs
    // before the waiters settled above, which resume from the event loop.
    Q_EMIT handleReady();
}

void MpvPlayer::_settleReadyWaiters() {
    // The list is emptied first, so arrival and dispose cannot both settle the same waiter.
    for (const auto &waiter : std::exchange(_readyWaiters, {})) waiter->settle();
}

// Each request to the engine starts here. False means that the player is disposed, deleted or was
// given no handle; true holds until the next co_await, after which the player may be gone again.
QCoro::Task<bool> MpvPlayer::ready() {
    QPointer<MpvPlayer> self(this);
    if (!_made && !_disposed) {
        // Each waiter is resumed once from the event loop, by the handle's arrival or by the
        // dispose, whichever comes first; the request lives in this frame until then.
        auto waiter = std::make_shared<Request>();
        _readyWaiters.push_back(waiter);
        co_await RequestAwaiter{waiter.get()};
    }
    co_return self && !self->_disposed && self->_handle;
}

void MpvPlayer::_drainLater() { _drain(); }

// Call this before the player is disposed: from then on a worker walks the list without a lock.
void MpvPlayer::addBeforeDestroy(std::function<void()> job) { _memory->beforeDestroy.push_back(std::move(job)); }

void MpvPlayer::_drain() {
    QPointer<MpvPlayer> self(this);
    // Tested again after each event, since a slot connected to one of the signals may dispose or
    // delete the player.
    while (self && _handle && !_disposed) {
        // A timeout of 0 returns at once, so the UI thread does not block. The event stays valid
        // until the next call, so what outlives it must be copied.
        const mpv_event *event = mpv_wait_event(_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        _onEvent(*event);
    }
}

void MpvPlayer::_setPlaying(bool playing) {
    // Several events lead here for one change, and listeners hear of it once.
    if (playing == _playing) return;
    _playing = playing;
    Q_EMIT playingChanged(playing);
}

void MpvPlayer::_onEvent(const mpv_event &event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        // mpv sends no data while a property has no value, for example a duration without a file.
        // Such a change is skipped and listeners keep the last value.
        const bool has = prop->data != nullptr;
        switch (event.reply_userdata) {
        case kTimePos:
            if (has && prop->format == MPV_FORMAT_DOUBLE)
                Q_EMIT positionChanged(fromSeconds(*static_cast<double *>(prop->data)));
            break;
        case kDuration:
            if (has && prop->format == MPV_FORMAT_DOUBLE) {
                _duration = fromSeconds(*static_cast<double *>(prop->data));
                Q_EMIT durationChanged(_duration);
            }
            break;
        case kPause:
            if (has && prop->format == MPV_FORMAT_FLAG) {
                _paused = *static_cast<int *>(prop->data) != 0;
                // An engine that is unpaused but has no file loaded does not count as playing.
                _setPlaying(_loaded && !_paused);
            }
            break;
        case kPausedForCache:
            if (has && prop->format == MPV_FORMAT_FLAG) Q_EMIT bufferingChanged(*static_cast<int *>(prop->data) != 0);
            break;
        case kCacheTime:
            if (has && prop->format == MPV_FORMAT_DOUBLE)
                Q_EMIT bufferedPositionChanged(fromSeconds(*static_cast<double *>(prop->data)));
            break;
        case kWidth:
            if (has && prop->format == MPV_FORMAT_INT64) Q_EMIT widthChanged(*static_cast<qint64 *>(prop->data));
            break;
        case kHeight:
            if (has && prop->format == MPV_FORMAT_INT64) Q_EMIT heightChanged(*static_cast<qint64 *>(prop->data));
            break;
        default: break;
        }
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        _loaded = true;
        // Taken out so that it serves one load. Zero or less needs no seek, as the file starts at
        // the beginning; 2'500'000 microseconds become "2.500000".
        if (const std::optional<MediaTime> at = std::exchange(_pendingSeek, std::nullopt); at && at->count() > 0) {
            const QByteArray seconds = QByteArray::number(static_cast<double>(at->count()) / 1'000'000.0, 'f', 6);
            const char *args[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
            // Request ids start at 100, so the reply to id 0 matches no request and is ignored.
            mpv_command_async(_handle, 0, args);
        }
        Q_EMIT completedChanged(false);
        _setPlaying(!_paused);
        // This ends the wait in open. A load started by seek finds the earlier request done and
        // settles nothing.
        if (_openRequest && !_openRequest->done) _openRequest->settle();
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        // Just an error and the natural end change the state. Other reasons, such as the stop when
        // a new loadfile replaces the current file, are passed over because the next load sets the
        // state.
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            const QString why = QString::fromUtf8(mpv_error_string(end->error));
            // An error while open still waits becomes its exception; a later one has no caller to
            // tell and goes out as a signal.
            if (_openRequest && !_openRequest->done) {
                // The waiter tests for a negative value, so a missing code is replaced by a
                // general loading error.
                _openRequest->error = end->error ? end->error : MPV_ERROR_LOADING_FAILED;
                _openRequest->text = why;
                _openRequest->settle();
            } else {
                Q_EMIT errorOccurred(why);
            }
            _loaded = false;
            _setPlaying(false);
        } else if (end->reason == MPV_END_FILE_REASON_EOF) {
            // With "keep-open" off, mpv unloads the file at its end, and this flag is how seek
            // knows that it has to load it again.
            _loaded = false;
            _setPlaying(false);
            Q_EMIT completedChanged(true);
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY: {
        const auto *reply = static_cast<const mpv_event_command *>(event.data);
        QImage frame;
        const auto it = _requests.constFind(event.reply_userdata);
        // Just a successful reply to a screenshot request is read as an image; for other commands
        // the frame stays null.
        if (event.error >= 0 && it != _requests.constEnd() && it.value()->wantsFrame &&
            reply->result.format == MPV_FORMAT_NODE_MAP) {
            const mpv_node_list *map = reply->result.u.list;
            qint64 w = 0, h = 0, stride = 0;
            const mpv_byte_array *bytes = nullptr;
            for (int i = 0; i < map->num; ++i) {
                const char *key = map->keys[i];
                const mpv_node &value = map->values[i];
                if (!std::strcmp(key, "w")) w = value.u.int64;
                else if (!std::strcmp(key, "h")) h = value.u.int64;
                else if (!std::strcmp(key, "stride")) stride = value.u.int64;
                else if (!std::strcmp(key, "data") && value.format == MPV_FORMAT_BYTE_ARRAY) bytes = value.u.ba;
            }
            // The sizes are checked before QImage reads the memory: 640 by 360 needs a stride of
            // at least 2560 and, at that stride, 921'600 bytes. QImage merely wraps the buffer,
            // which belongs to the event, hence the deep copy.
            if (bytes && w > 0 && h > 0 && stride >= w * 4 && static_cast<qint64>(bytes->size) >= stride * h) {
                // "bgr0": little-endian 0xffRRGGBB words once the padding byte is ignored.
                frame = QImage(static_cast<const uchar *>(bytes->data), static_cast<int>(w), static_cast<int>(h),
                               static_cast<int>(stride), QImage::Format_RGB32)
                            .copy();
            }
        }
        // Stored before _settle, which takes the request out of the map.
        if (it != _requests.constEnd()) it.value()->frame = frame;
        _settle(event.reply_userdata, event.error);
        break;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY: _settle(event.reply_userdata, event.error); break;
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *prop = static_cast<const mpv_event_property *>(event.data);
        QString text;
        if (event.error >= 0 && prop->format == MPV_FORMAT_STRING && prop->data) {
            // For the string format, data points to a char pointer and not to the characters. The
            // text is copied because the event owns it.
            text = QString::fromUtf8(*static_cast<char **>(prop->data));
        }
        _settle(event.reply_userdata, event.error, text);
        break;
    }
    default: break;
    }
}

void MpvPlayer::_settle(quint64 id, int error, QString text) {
    // An id that is not in the map, such as one cleared by dispose, gives null and is ignored.
    const auto request = _requests.take(id);
    if (!request) return;
    request->error = error;
    request->text = std::move(text);
    request->settle();
}

// Registers the request before its command is sent. A caller whose command is refused must remove
// the id again, since no reply will come for it.
std::shared_ptr<MpvPlayer::Request> MpvPlayer::_newRequest(quint64 &id) {
    id = _nextId++;
    auto request = std::make_shared<Request>();
    _requests.insert(id, request);
    return request;
}

QCoro::Task<> MpvPlayer::_command(QStringList args) {
    QPointer<MpvPlayer> self(this);
    if (!co_await ready()) throw std::runtime_error("the player is gone");
    quint64 id = 0;
    auto request = self->_newRequest(id);
    // Owns the bytes that argv points into, so it is filled completely first and must outlive the
    // call.
    QList<QByteArray> utf8;
    for (const QString &arg : args) utf8.append(arg.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &arg : utf8) argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const int rc = mpv_command_async(self->_handle, id, argv.data());
    if (rc < 0) {
        self->_requests.remove(id);
        throw std::runtime_error(mpv_error_string(rc));
    }
    // The player may be deleted during this wait, so what follows uses the local request and not
    // the members.
    co_await RequestAwaiter{request.get()};
    if (request->error < 0) throw std::runtime_error(mpv_error_string(request->error));
}

QCoro::Task<> MpvPlayer::_setFlag(const char *name, bool value) {
    QString text = QStringLiteral("no");
    if (value) text = QStringLiteral("yes");
    co_await setProperty(QString::fromLatin1(name), std::move(text));
}

QCoro::Task<> MpvPlayer::_setDouble(const char *name, double value) {
    // QString::number writes a point whatever the locale, as mpv expects: 1.5 becomes "1.500000".
    co_await setProperty(QString::fromLatin1(name), QString::number(value, 'f', 6));
}

// Checks the source again, because a MediaSource can be built directly with any text. A refused
// kind breaks out of the switch to the throw at its end.
QString MpvPlayer::_address(const MediaSource &source) {
    switch (source.kind) {
    case MediaSource::Kind::Https:
        if (!source.location.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) break;
        return source.location;
    case MediaSource::Kind::LocalFile: {
        const QFileInfo info(source.location);
        // isFile also refuses folders and paths where nothing exists.
        if (!info.isAbsolute() || !info.isFile() || source.location.contains(QLatin1String("://"))) break;
        return info.absoluteFilePath();
    }
    case MediaSource::Kind::Asset: {
        if (_options.assetRoot.isEmpty()) break;
        // Runs the path through the rules of fromAddress, so "a/../b" or an empty part is refused
        // before it is joined to the asset folder.
        const auto checked = MediaSource::fromAddress(QStringLiteral("asset:///") + source.location);
        if (!checked) break;
        const QFileInfo info(QDir(_options.assetRoot).filePath(source.location));
        if (!info.isFile()) break;
        return info.absoluteFilePath();
    }
    case MediaSource::Kind::Bytes: {
        QMutexLocker lock(&_memory->mutex);
        const QString name = QStringLiteral("%1://%2").arg(QLatin1String(kMemoryProtocol)).arg(_memory->next++);
        _memory->blobs.insert(name, source.bytes);
        return name;
    }
    }
    throw MediaOpenError(QStringLiteral("this source may not be opened"));
}

QCoro::Task<> MpvPlayer::open(MediaSource source, bool play) {
    QPointer<MpvPlayer> self(this);
    // Comes before the state is touched, so a refused source leaves the current file playing.
    const QString address = _address(source);
    if (!co_await ready()) throw MediaOpenError(QStringLiteral("the player is gone"));
    auto request = std::make_shared<Request>();
    // In place before loadfile is sent, because the file may be loaded before this coroutine gets
    // to wait for it.
    self->_openRequest = request;
    // While this is false, lifting the pause below is not reported as playing; that happens when
    // the file has loaded.
    self->_loaded = false;
    self->_lastAddress = address;
    self->_pendingSeek.reset();
    try {
        // Sent ahead of loadfile, so a file opened with play off does not sound its first moments.
        co_await self->_setFlag("pause", !play);
        if (!self) throw MediaOpenError(QStringLiteral("the player is gone"));
        QStringList load{QStringLiteral("loadfile"), address, QStringLiteral("replace")};
        co_await self->_command(std::move(load));
    } catch (const MediaOpenError &) {
        // Passed on as it is; the handler below would otherwise catch it too, since it derives
        // from std::exception.
        throw;
    } catch (const std::exception &e) {
        throw MediaOpenError(QString::fromUtf8(e.what()));
    }
    // The reply to loadfile says just that the command was taken; this waits for the file itself
    // to load or fail.
    co_await RequestAwaiter{request.get()};
    if (request->error < 0)
        throw MediaOpenError(request->text.isEmpty() ? QStringLiteral("loading failed") : request->text);
}

// playingChanged does not come from here but from the pause event that mpv sends back.
QCoro::Task<> MpvPlayer::play() { co_await _setFlag("pause", false); }
QCoro::Task<> MpvPlayer::pause() { co_await _setFlag("pause", true); }
QCoro::Task<> MpvPlayer::playOrPause() {
    // mpv flips its own state, so the result does not depend on a _paused that may lag behind.
    QStringList cycle{QStringLiteral("cycle"), QStringLiteral("pause")};
    co_await _command(std::move(cycle));
}

QCoro::Task<> MpvPlayer::seek(MediaTime position) {
    // Taken when nothing is loaded, an address is known and no open is under way. During an open
    // the seek goes to the engine as an ordinary command.
    if (!_loaded && !_lastAddress.isEmpty() && (!_openRequest || _openRequest->done)) {
        // A clip that played to its end is unloaded: a seek loads it again, held at the
        // position, so that play (a restart from zero) goes on from there.
        QPointer<MpvPlayer> self(this);
        // Stored before loadfile goes out, so the file-loaded event finds it.
        _pendingSeek = position;
        co_await _setFlag("pause", true);
        if (!self) co_return;
        QStringList load{QStringLiteral("loadfile"), self->_lastAddress, QStringLiteral("replace")};
        co_await self->_command(std::move(load));
        co_return;
    }
    // 90'500'000 microseconds are sent as "90.500000".
    const double seconds = static_cast<double>(position.count()) / 1'000'000.0;
    QStringList args{QStringLiteral("seek"), QString::number(seconds, 'f', 6), QStringLiteral("absolute+exact")};
    co_await _command(std::move(args));
}

QCoro::Task<> MpvPlayer::setRate(double rate) { co_await _setDouble("speed", rate); }
// Values outside the range are brought to its edge: 130 becomes 100 and -5 becomes 0.
QCoro::Task<> MpvPlayer::setVolume(double volume) { co_await _setDouble("volume", std::clamp(volume, 0.0, 100.0)); }
QCoro::Task<> MpvPlayer::setLoop(bool loop) {
    // With "inf" mpv restarts the file itself, so the end-file event that emits
    // completedChanged(true) does not occur.
    co_await setProperty(QStringLiteral("loop-file"), loop ? QStringLiteral("inf") : QStringLiteral("no"));
}

QCoro::Task<QString> MpvPlayer::property(QString name) {
    QPointer<MpvPlayer> self(this);
    if (!co_await ready()) throw std::runtime_error("the player is gone");
    quint64 id = 0;
    auto request = self->_newRequest(id);
    // Asking for the string format makes mpv convert the value to text, so one path serves
    // properties of different types.
    const int rc = mpv_get_property_async(self->_handle, id, name.toUtf8().constData(), MPV_FORMAT_STRING);
    if (rc < 0) {
        self->_requests.remove(id);
        throw std::runtime_error(mpv_error_string(rc));
    }
    co_await RequestAwaiter{request.get()};
    if (request->error < 0) throw std::runtime_error(mpv_error_string(request->error));
    co_return request->text;
}

QCoro::Task<> MpvPlayer::setProperty(QString name, QString value) {
    QPointer<MpvPlayer> self(this);
    if (!co_await ready()) throw std::runtime_error("the player is gone");
    quint64 id = 0;
    auto request = self->_newRequest(id);
    // mpv takes the address of a char pointer for the string format and copies the text during the
    // call, so this local has to last no longer than that.
    QByteArray utf8 = value.toUtf8();
    char *text = utf8.data();
    const int rc = mpv_set_property_async(self->_handle, id, name.toUtf8().constData(), MPV_FORMAT_STRING, &text);
    if (rc < 0) {
        self->_requests.remove(id);
        throw std::runtime_error(mpv_error_string(rc));
    }
    co_await RequestAwaiter{request.get()};
    if (request->error < 0) throw std::runtime_error(mpv_error_string(request->error));
}

// Unlike property and setProperty, this reports a failure as an empty array and does not throw.
QCoro::Task<QByteArray> MpvPlayer::screenshotPng() {
    QPointer<MpvPlayer> self(this);
    if (!co_await ready()) co_return QByteArray();
    quint64 id = 0;
    auto request = self->_newRequest(id);
    request->wantsFrame = true;
    std::vector<const char *> argv{"screenshot-raw", "video", nullptr};
    if (mpv_command_async(self->_handle, id, argv.data()) < 0) {
        self->_requests.remove(id);
        co_return QByteArray();
    }
    co_await RequestAwaiter{request.get()};
    // The frame is null when the reply held no image that passed the size checks.
    if (request->error < 0 || request->frame.isNull()) co_return QByteArray();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    request->frame.save(&buffer, "PNG");
    co_return png;
}

void MpvPlayer::dispose() {
    if (_disposed) return;
    // Set first, so a running drain stops and coroutines that resume later see the player as gone.
    _disposed = true;
    // Waiters resume with a failure; nothing they do reaches the engine any more.
    for (const auto &request : std::exchange(_requests, {})) {
        // A negative code, so each waiting coroutine takes its error path.
        request->error = MPV_ERROR_UNINITIALIZED;
        request->settle();
    }
    // This request is not in the map cleared above, so it is failed separately.
    if (_openRequest && !_openRequest->done) {
        _openRequest->error = MPV_ERROR_UNINITIALIZED;
        _openRequest->text = QStringLiteral("the player was disposed");
        _openRequest->settle();
    }
    if (_handle) {
        // Removed before the handle is given away, so that mpv does not call wakeUp with a deleted
        // player.
        mpv_set_wakeup_callback(_handle, nullptr, nullptr);
        // _handle becomes null at once, while the destruction, which may take time, runs on a
        // worker.
        destroyLater(std::exchange(_handle, nullptr), _memory);
    }
    _settleReadyWaiters();
    Q_EMIT handleReady();
    // Deferred, because dispose may be called from a slot of this player's own signals, with its
    // code still on the stack.
    deleteLater();
}

}  // namespace platform

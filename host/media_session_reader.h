#pragma once
// The host's channel "tolvar/now_playing" on the main window's engine, through which the
// application's activity provider reads what the system's media session plays
// ("getNowPlaying"). A worker thread polls the session once a second and keeps the latest
// snapshot; the handler answers a copy of it at once, so the UI thread never waits for the system.
// While the source has nothing to follow and watches for a session, the worker sleeps until woken.

#include "host/media_session_source.h"
#include "platform/engine/method_channel.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace host {

class MediaSessionReader {
public:
    static constexpr char kChannel[] = "tolvar/now_playing";
    /// Cover pictures above this size are not read.
    static constexpr std::size_t kMaxArtBytes = 2'000'000;
    /// How long the worker sleeps at most while its source is quiet and nothing wakes it.
    static constexpr std::chrono::seconds kQuietRecheck{30};

    /// The reader's latest view of the current session; the values below are those without one.
    struct Snapshot {
        bool active = false;  // the session has a non-empty title
        QString appId;
        QString title;
        QString artist;
        QString album;
        QString mediaType;
        QString art;  // the cover's bytes in Base64 with padding, or empty
        qint64 positionMs = 0;
        qint64 positionUpdatedAtMs = 0;
        qint64 durationMs = 0;
        bool playing = false;
    };

    /// Installs the channel's handler on `messenger`, which must outlive the reader, and starts
    /// the worker on the platform's media session.
    explicit MediaSessionReader(platform::Messenger &messenger);
    /// The same with a given source and poll interval (tests).
    MediaSessionReader(platform::Messenger &messenger, std::unique_ptr<MediaSessionSource> source,
                       std::chrono::milliseconds interval = std::chrono::seconds(1));
    /// Stops and joins the worker (within one bounded call to the system), then removes the
    /// handler. Runs on the UI thread.
    virtual ~MediaSessionReader();
    MediaSessionReader(const MediaSessionReader &) = delete;
    MediaSessionReader &operator=(const MediaSessionReader &) = delete;

    /// A copy of the latest snapshot, taken under the mutex.
    Snapshot snapshot() const;

protected:
    virtual QVariant handle(const QString &method, const QVariant &arguments);

private:
    static QVariant _replyOf(const Snapshot &snapshot);
    void _work();
    void _poll();

    platform::MethodChannel _channel;
    std::unique_ptr<MediaSessionSource> _source;  // the worker's alone once it runs
    const std::chrono::milliseconds _interval;
    std::atomic<bool> _stop{false};
    void _wakeUp();

    mutable std::mutex _mutex;  // guards _snapshot and _woken; the wake-up waits on it too
    std::condition_variable _wake;
    bool _woken = false;  // the source asked for a poll before the next interval ends
    Snapshot _snapshot;
    // The channel's reply for `_snapshot`, built by the worker with it, so that answering a call
    // only shares it; guarded by `_mutex`.
    QVariant _reply;
    // Title and artist, joined with "|", of the session whose cover was last fetched; the worker's alone.
    std::string _lastArtKey;
    std::thread _worker;
};

}  // namespace host

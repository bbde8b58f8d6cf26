#pragma once
// One libmpv player (MpvMediaEngine's). The handle is made on a worker thread; every command
// before it is ready waits for it. mpv's wake-ups post a drain of its events to the UI thread.

#include "platform/media_player/media_player.h"
#include "platform/media_player/mpv_media_engine.h"

#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace platform {

/// A handle with every player's settings, initialised, without the in-memory protocol; the
/// caller destroys it. Benchmarks compare the player against it.
mpv_handle *makeMpvHandle(const MpvEngineOptions &options, PlayerConfig config);
/// Handles made by the players and not yet destroyed.
int mpvHandlesAlive();

class MpvPlayer : public Player {
    Q_OBJECT
public:
    MpvPlayer(MpvEngineOptions options, PlayerConfig config);
    ~MpvPlayer() override;

    QCoro::Task<> open(MediaSource source, bool play = true) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> seek(MediaTime position) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setLoop(bool loop) override;
    void dispose() override;
    MediaTime currentDuration() const override { return _duration; }
    QCoro::Task<QString> property(QString name) override;
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<QByteArray> screenshotPng() override;

    /// The handle once made (nullptr before and after); the video surface renders from it.
    mpv_handle *handle() const { return _handle; }
    bool isVideo() const { return _config.video; }
    /// Runs `job` on the worker that destroys the handle, just before it does.
    void addBeforeDestroy(std::function<void()> job);
    /// Resumes once the handle is made or the player was disposed.
    QCoro::Task<bool> ready();

    struct Request;
    struct Memory;

Q_SIGNALS:
    void handleReady();

private:
    Q_INVOKABLE void _drainLater();
    QCoro::Task<> _make();
    void _install(mpv_handle *handle);
    void _drain();
    void _onEvent(const mpv_event &event);
    void _settle(quint64 id, int error, QString text = {});
    /// Sends one asynchronous command (`args` as strings) and waits for its reply; throws on an
    /// error reply.
    QCoro::Task<> _command(QStringList args);
    QCoro::Task<> _setFlag(const char *name, bool value);
    QCoro::Task<> _setDouble(const char *name, double value);
    std::shared_ptr<Request> _newRequest(quint64 &id);
    QString _address(const MediaSource &source);
    void _setPlaying(bool playing);
    void _settleReadyWaiters();

    MpvEngineOptions _options;
    PlayerConfig _config;
    mpv_handle *_handle = nullptr;
    std::shared_ptr<Memory> _memory;
    bool _made = false;
    bool _disposed = false;
    bool _loaded = false;
    QString _lastAddress;                   // what the last open loaded, for a seek after the end
    std::optional<MediaTime> _pendingSeek;  // where a clip loaded again after its end goes
    bool _paused = false;
    bool _playing = false;
    MediaTime _duration{0};
    quint64 _nextId = 100;
    QHash<quint64, std::shared_ptr<Request>> _requests;
    std::shared_ptr<Request> _openRequest;
    std::vector<std::shared_ptr<Request>> _readyWaiters;  // ready() calls waiting for the handle
};

}  // namespace platform

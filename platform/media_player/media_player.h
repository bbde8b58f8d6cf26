#pragma once
// The media player facility: an engine that makes players, and players that open one source
// and report what they do as signals. The playback service, the sound effects and the video
// views use it; tests use FakeMediaEngine (fake_media_engine.h), the application MpvMediaEngine.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

using MediaTime = std::chrono::microseconds;

/// What a player may open. Only these four kinds exist; `fromAddress` turns the text forms
/// into one and refuses everything else.
struct MediaSource {
    enum class Kind { Https, LocalFile, Asset, Bytes };
    Kind kind = Kind::Https;
    QString location;  // the https address, the absolute path or the asset's path below the assets
    QByteArray bytes;  // Kind::Bytes only

    static MediaSource https(QString address) { return {Kind::Https, std::move(address), {}}; }
    static MediaSource localFile(QString absolutePath) { return {Kind::LocalFile, std::move(absolutePath), {}}; }
    static MediaSource asset(QString assetPath) { return {Kind::Asset, std::move(assetPath), {}}; }
    static MediaSource inMemory(QByteArray data) { return {Kind::Bytes, {}, std::move(data)}; }

    /// An "https://" address, an absolute local path or "asset:///" + a path. Anything else
    /// (other schemes, "file://", relative paths, server paths under "/media/", ".." in an asset
    /// path) gives nothing.
    static std::optional<MediaSource> fromAddress(const QString &text);
};

/// An open that did not end with the file loaded, or a source that may not be opened.
class MediaOpenError : public std::runtime_error {
public:
    explicit MediaOpenError(const QString &what)
        : std::runtime_error(what.toStdString()) {}
};

struct PlayerConfig {
    bool video = false;  // false: audio-only (no video output, no video decoding)
};

/// One player of one source. UI thread only; made by its engine, ended by `dispose`.
class Player : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Opens `source`, playing at once when `play` is set. Completes once the engine has loaded
    /// the file; throws MediaOpenError when the source is refused or the load ends in an error.
    virtual QCoro::Task<> open(MediaSource source, bool play = true) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> playOrPause() = 0;
    virtual QCoro::Task<> seek(MediaTime position) = 0;
    /// Playback rate, 1.0 normal.
    virtual QCoro::Task<> setRate(double rate) = 0;
    /// Volume on 0..100.
    virtual QCoro::Task<> setVolume(double volume) = 0;
    /// Whether the opened file starts again from the beginning when it ends (no completion then).
    virtual QCoro::Task<> setLoop(bool loop) = 0;
    /// Stops at once and lets the player go; signals stop. Never waits; safe to call twice.
    virtual void dispose() = 0;

    /// The duration the player knows now (zero when it knows none).
    virtual MediaTime currentDuration() const = 0;
    /// Whether named engine properties ("metadata", "af") can be read and set.
    virtual bool hasProperties() const { return true; }
    /// Reads a named property as text; throws std::runtime_error when the engine refuses.
    virtual QCoro::Task<QString> property(QString name) = 0;
    /// Sets a named property; throws std::runtime_error when the engine refuses.
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
    /// The current video frame as PNG; empty when there is none.
    virtual QCoro::Task<QByteArray> screenshotPng() = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void positionChanged(platform::MediaTime position);
    void durationChanged(platform::MediaTime duration);
    void bufferingChanged(bool buffering);
    void bufferedPositionChanged(platform::MediaTime position);
    /// The video's own size in pixels as the engine learns it (0 while it knows none).
    void widthChanged(qint64 width);
    void heightChanged(qint64 height);
    void errorOccurred(QString error);
};

/// The process's player maker. `initialize` runs once before the first player (see
/// ensureMediaEngine); `createPlayer` gives a player the caller must `dispose`.
class VideoSurface;

class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    /// One-time start-up; throws when the engine cannot run here.
    virtual void initialize() = 0;
    /// A new player; parentless, it deletes itself after `dispose`.
    virtual Player *createPlayer(PlayerConfig config) = 0;
    /// A surface that renders `player`'s video; parentless, it deletes itself after `dispose`,
    /// and it must be disposed before the player.
    virtual VideoSurface *createVideoSurface(Player &player) = 0;

    /// The engine of this process (MpvMediaEngine unless a test installed another).
    static MediaEngine &instance();
    /// Replaces the process's engine (tests); nullptr restores the default. Not owned.
    static void setInstance(MediaEngine *engine);
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::MediaTime)

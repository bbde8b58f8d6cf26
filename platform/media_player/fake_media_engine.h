#pragma once
// A scripted media engine for tests: players record every call, opens succeed or fail as the
// test says (at once or when released), events are emitted by the test, "af" can be refused,
// and the video frame is a synthetic picture. No sound device, no threads.

#include "platform/media_player/media_player.h"
#include "platform/media_player/video_surface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

namespace platform {

class FakeMediaEngine;

class FakePlayer : public Player {
    Q_OBJECT
public:
    FakePlayer(FakeMediaEngine &engine, PlayerConfig config);

    QCoro::Task<> open(MediaSource source, bool play = true) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> playOrPause() override;
    QCoro::Task<> seek(MediaTime position) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> setLoop(bool loop) override;
    void dispose() override;
    MediaTime currentDuration() const override { return knownDuration; }
    bool hasProperties() const override { return exposesProperties; }
    QCoro::Task<QString> property(QString name) override;
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<QByteArray> screenshotPng() override;

    // ---- Script -------------------------------------------------------------------------
    /// Ends a held open: successfully, or with `error` when it is not empty.
    void finishOpen(const QString &error = {});
    void emitPosition(MediaTime t) { Q_EMIT positionChanged(t); }
    void emitDuration(MediaTime t) {
        knownDuration = t;
        Q_EMIT durationChanged(t);
    }
    void emitCompleted() { Q_EMIT completedChanged(true); }
    void emitPlaying(bool on) { Q_EMIT playingChanged(on); }
    void emitBuffering(bool on) { Q_EMIT bufferingChanged(on); }
    void emitError(const QString &e) { Q_EMIT errorOccurred(e); }
    void emitSize(qint64 width, qint64 height) {
        Q_EMIT widthChanged(width);
        Q_EMIT heightChanged(height);
    }

    // ---- Record -------------------------------------------------------------------------
    PlayerConfig config;
    QStringList calls;  // "open:<location>", "play", "pause", "seek:<ms>", "rate:<r>", "volume:<v>", "loop:<0|1>",
                        // "set:<name>=<v>"
    std::optional<MediaSource> opened;
    bool disposed = false;
    bool openPending = false;
    double rate = 1.0;
    double volume = 100.0;
    bool loop = false;
    MediaTime knownDuration{0};
    bool exposesProperties = true;
    QHash<QString, QString> properties;  // what "set" stored and "get" answers

Q_SIGNALS:
    void openFinished();

private:
    FakeMediaEngine *_engine;
    QString _openError;
};

/// Publishes a synthetic frame of the asked size whenever the test calls `pushFrame`: as an
/// image, or, while a view asks for frames in place, as a frame that waits to be rendered.
class FakeVideoSurface : public VideoSurface {
    Q_OBJECT
public:
    void setTargetSize(QSize size) override { target = size; }
    void setInPlace(bool on) override { inPlace = on; }
    void dispose() override;
    void pushFrame();
    QSize target;
    bool disposed = false;
    bool inPlace = false;
    /// The frame's colour.
    QColor color = Qt::darkGray;
    /// Frames rendered, in place or into frame().
    int renders = 0;

protected:
    bool _renderInto(uchar *bits, QSize size, qsizetype stride) override;
};

class FakeMediaEngine : public MediaEngine {
public:
    void initialize() override;
    Player *createPlayer(PlayerConfig config) override;
    VideoSurface *createVideoSurface(Player &player) override;
    QList<QPointer<FakeVideoSurface>> surfaces;

    /// Opens end as soon as asked (true) or wait for FakePlayer::finishOpen (false).
    bool holdOpens = false;
    /// An open of a location for which this gives a text fails with it.
    std::function<QString(const MediaSource &)> openError{};
    /// "af" values this refuses (a set throws and the value is not stored).
    std::function<bool(const QString &)> refuseFilter{};
    /// The "metadata" property every new player answers.
    QString metadata{};
    /// initialize() throws while this is set.
    bool failInitialize = false;

    int initializeCalls = 0;
    int playersMade = 0;
    /// Every player made, in order (null once deleted).
    QList<QPointer<FakePlayer>> players;

    FakePlayer *last() const { return players.isEmpty() ? nullptr : players.last().data(); }
    /// Players made and not disposed.
    int alive() const;
};

}  // namespace platform

/*
 * Imitates a media engine in memory, recording calls and answering them as a test has set. The
 * engine makes players and surfaces and keeps guarded pointers to them, while a player reads
 * openError, holdOpens and refuseFilter through a raw pointer back, so the engine must still exist
 * when it does. With holdOpens set, open() suspends until finishOpen() or dispose() emits
 * openFinished.
 */
#include "platform/media_player/fake_media_engine.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace platform {

FakePlayer::FakePlayer(FakeMediaEngine &engine, PlayerConfig cfg)
    : config(cfg),
      _engine(&engine) {
    properties.insert(QStringLiteral("metadata"), engine.metadata);
}

QCoro::Task<> FakePlayer::open(MediaSource source, bool play) {
    // The player may be deleted while open() is suspended; this guard is checked before any member
    // is touched again.
    QPointer<FakePlayer> self(this);
    calls.append(QStringLiteral("open:") +
                 (source.kind == MediaSource::Kind::Bytes ? QStringLiteral("<bytes>") : source.location));
    opened = source;
    // Asked before the wait, so a held open keeps the answer from the time of the call. An error
    // given to finishOpen() takes precedence over it.
    const QString refused = _engine->openError ? _engine->openError(source) : QString();
    if (_engine->holdOpens) {
        openPending = true;
        co_await qCoro(this, &FakePlayer::openFinished);
        if (!self) throw MediaOpenError(QStringLiteral("the player is gone"));
        if (_openError.isEmpty()) _openError = refused;
    } else {
        _openError = refused;
    }
    // Covers an open() called on a player that was already disposed.
    if (disposed && _openError.isEmpty()) _openError = QStringLiteral("the player was disposed");
    // The exchange empties _openError, so this failure is not seen by a later open.
    if (!_openError.isEmpty()) throw MediaOpenError(std::exchange(_openError, {}));
    if (play) calls.append(QStringLiteral("playing"));
}

void FakePlayer::finishOpen(const QString &error) {
    if (!openPending) return;
    openPending = false;
    _openError = error;
    Q_EMIT openFinished();
}

QCoro::Task<> FakePlayer::play() {
    calls.append(QStringLiteral("play"));
    co_return;
}

QCoro::Task<> FakePlayer::pause() {
    calls.append(QStringLiteral("pause"));
    co_return;
}

QCoro::Task<> FakePlayer::playOrPause() {
    calls.append(QStringLiteral("playOrPause"));
    co_return;
}

QCoro::Task<> FakePlayer::seek(MediaTime position) {
    // The record is in milliseconds, a thousandth of the count: 1500000 gives seek:1500.
    calls.append(QStringLiteral("seek:%1").arg(position.count() / 1000));
    co_return;
}

QCoro::Task<> FakePlayer::setRate(double r) {
    rate = r;
    calls.append(QStringLiteral("rate:%1").arg(r));
    co_return;
}

QCoro::Task<> FakePlayer::setVolume(double v) {
    volume = v;
    calls.append(QStringLiteral("volume:%1").arg(v));
    co_return;
}

QCoro::Task<> FakePlayer::setLoop(bool on) {
    loop = on;
    calls.append(QStringLiteral("loop:%1").arg(on ? 1 : 0));
    co_return;
}

void FakePlayer::dispose() {
    if (disposed) return;
    disposed = true;
    calls.append(QStringLiteral("dispose"));
    // Ends a held open with an error, so that its caller is not left waiting on a player about to
    // be deleted.
    if (openPending) finishOpen(QStringLiteral("the player was disposed"));
    deleteLater();
}

QCoro::Task<QString> FakePlayer::property(QString name) {
    calls.append(QStringLiteral("get:") + name);
    co_return properties.value(name);
}

QCoro::Task<> FakePlayer::setProperty(QString name, QString value) {
    calls.append(QStringLiteral("set:%1=%2").arg(name, value));
    // An empty "af" is not refused, so a filter can be cleared. A refused one is already in calls,
    // but the property keeps its old value.
    if (name == QLatin1String("af") && !value.isEmpty() && _engine->refuseFilter && _engine->refuseFilter(value)) {
        throw std::runtime_error("filter refused");
    }
    properties.insert(name, value);
    co_return;
}

QCoro::Task<QByteArray> FakePlayer::screenshotPng() {
    if (!config.video || !opened) co_return QByteArray();
    QImage frame(16, 16, QImage::Format_RGB32);
    frame.fill(Qt::black);
    // The temporary painter is gone at the end of this statement, before the image is saved.
    QPainter(&frame).fillRect(0, 0, 8, 8, Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    frame.save(&buffer, "PNG");
    co_return png;
}

void FakeMediaEngine::initialize() {
    ++initializeCalls;
    if (failInitialize) throw std::runtime_error("engine start-up failed");
}

Player *FakeMediaEngine::createPlayer(PlayerConfig config) {
    auto *player = new FakePlayer(*this, config);
    ++playersMade;
    players.append(player);
    return player;
}

VideoSurface *FakeMediaEngine::createVideoSurface(Player &) {
    auto *surface = new FakeVideoSurface;
    surfaces.append(surface);
    return surface;
}

void FakeVideoSurface::dispose() {
    if (disposed) return;
    disposed = true;
    deleteLater();
}

void FakeVideoSurface::pushFrame() {
    const QSize size = target.isEmpty() ? QSize(8, 8) : target;
    // Only the size is announced here; the pixels are written when _renderInto is called.
    if (inPlace) return _announce(size);
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(color);
    _publish(std::move(frame));
}

bool FakeVideoSurface::_renderInto(uchar *bits, QSize size, qsizetype stride) {
    if (disposed) return false;
    ++renders;
    const QRgb pixel = color.rgb();
    // Rows are stepped by stride, in bytes, since a row may be longer than its pixels.
    for (int y = 0; y < size.height(); ++y)
        std::fill_n(reinterpret_cast<QRgb *>(bits + y * stride), size.width(), pixel);
    return true;
}

int FakeMediaEngine::alive() const {
    int n = 0;
    // A disposed player stops counting at once, though its pointer turns null only after the
    // deferred deletion.
    for (const auto &p : players) n += (p && !p->disposed) ? 1 : 0;
    return n;
}

}  // namespace platform

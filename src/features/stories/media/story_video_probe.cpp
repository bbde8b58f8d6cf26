/*
 * Races a muted, paused open of a video against a timer and gives back whichever ends the wait
 * first. The path or bytes become a media source, a player is made for it, and the player's
 * signals, the timer and the opening coroutine all report into one Outcome object. The handlers
 * are connected before the open starts, so an early duration or error is not missed. Once the
 * Outcome is done, its result is copied out and both objects are let go.
 */
#include "features/stories/media/story_video_probe.h"

#include "features/chat/viewer_video/video_source.h"
#include "state/playback_service.h"
#include "util/log.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimer>

namespace story_video_probe {
namespace {

/// The probe's one outcome: the first positive duration, a failure, or the time limit; whichever
/// comes first ends the wait, later ones change nothing.
class Outcome : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<platform::MediaTime> duration) {
        if (done) return;
        // Both fields are set before the signal, because the waiting coroutine may resume inside
        // the emit and read the result at once.
        done = true;
        result = duration;
        Q_EMIT finished();
    }
    bool done = false;
    std::optional<platform::MediaTime> result;

Q_SIGNALS:
    void finished();
};

// The caller does not await this task, so it can outlive the probe. Hence the guarded pointers,
// tested again after each suspension before anything is touched.
QCoro::Task<> openSilently(QPointer<platform::Player> player, platform::MediaSource source, QPointer<Outcome> outcome) {
    try {
        co_await player->setVolume(0);
        if (!player || !outcome || outcome->done) co_return;
        // A player without a surface decodes no video by default, and a clip without sound would
        // then end before it tells its length: the video track is read (into no output).
        if (player->hasProperties()) co_await player->setProperty(QStringLiteral("vid"), QStringLiteral("auto"));
        if (!player || !outcome || outcome->done) co_return;
        co_await player->open(std::move(source), false);
        if (!player || !outcome) co_return;
        // Covers a length already known when the open returns; after an earlier finish this call
        // changes nothing.
        if (player->currentDuration() > platform::MediaTime(0)) outcome->finish(player->currentDuration());
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "story video probe: no duration:" << e.what();
        if (outcome) outcome->finish(std::nullopt);
    }
}

}  // namespace
}  // namespace story_video_probe

QCoro::Task<std::optional<platform::MediaTime>> probeStoryVideoDuration(std::optional<QByteArray> bytes,
                                                                        std::optional<QString> path,
                                                                        std::chrono::milliseconds limit) {
    using story_video_probe::Outcome;
    // A non-empty path wins over the bytes; an empty one counts as absent.
    const bool hasPath = path && !path->isEmpty();
    if (!hasPath && (!bytes || bytes->isEmpty())) co_return std::nullopt;
    std::optional<platform::MediaSource> source;
    if (hasPath) source = checkedVideoSource(*path, QString());
    else source = platform::MediaSource::inMemory(*bytes);
    if (!source) co_return std::nullopt;

    platform::MediaEngine &engine = platform::MediaEngine::instance();
    platform::Player *made = nullptr;
    try {
        ensureMediaEngine(nullptr, engine);
        made = engine.createPlayer({.video = false});
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "story video probe: no player:" << e.what();
        co_return std::nullopt;
    }
    QPointer<platform::Player> player(made);
    auto *outcome = new Outcome;
    QPointer<Outcome> guard(outcome);
    // With the outcome as context, the connection ends when it is deleted, so the captured raw
    // pointer cannot dangle.
    QObject::connect(made, &platform::Player::durationChanged, outcome, [outcome](platform::MediaTime duration) {
        if (duration > platform::MediaTime(0)) outcome->finish(duration);
    });
    QObject::connect(made, &platform::Player::errorOccurred, outcome,
                     [outcome](const QString &) { outcome->finish(std::nullopt); });
    QTimer::singleShot(limit, outcome, [outcome] { outcome->finish(std::nullopt); });
    story_video_probe::openSilently(player, std::move(*source), guard);
    // The task starts running at the call and may have finished the outcome already; waiting then
    // would miss the signal for good.
    if (!outcome->done) co_await qCoro(outcome, &Outcome::finished);
    const std::optional<platform::MediaTime> result = outcome->result;
    // Deletion is deferred because this code may be running inside the outcome's own signal.
    outcome->deleteLater();
    if (player) player->dispose();
    co_return result;
}

#include "story_video_probe.moc"

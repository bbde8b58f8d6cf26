#include "services/sfx_io.h"

#include "platform/engine/method_channel.h"
#include "platform/media_player/media_player.h"
#include "services/sfx_hold.h"
#include "util/log.h"
#include "util/task_timeout.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

const QString kIncomingAsset = QStringLiteral("assets/sounds/notification.mp3");
const QString kSendAsset = QStringLiteral("assets/sounds/send.mp3");

// Every blip is a whole engine player: past this many at once a new one is dropped.
int livePlayers = 0;

struct LiveSlot {
    LiveSlot() { ++livePlayers; }
    ~LiveSlot() { --livePlayers; }
    LiveSlot(const LiveSlot &) = delete;
    LiveSlot &operator=(const LiveSlot &) = delete;
};

// The first duration above zero, or the end of the wait, whichever comes first.
struct DurationWait {
    TaskSettledGate gate;
    bool done = false;
    std::chrono::microseconds duration{0};
};

QCoro::Task<> timerSleep(std::chrono::milliseconds span) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(span);
    co_await timer;
}

QCoro::Task<> endWaitAfter(std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep,
                           std::shared_ptr<DurationWait> wait) {
    co_await sleep(kSfxDurationWait);
    if (wait->done) co_return;
    wait->done = true;
    wait->gate.settle();
}

QCoro::Task<> play(QString assetPath, SfxEnv env) {
    auto slot = std::make_unique<LiveSlot>();
    if (!co_await Sfx::_ringerAllows()) co_return;
    auto sleep = env.sleep ? env.sleep : std::function<QCoro::Task<>(std::chrono::milliseconds)>(timerSleep);
    QPointer<platform::Player> player;
    try {
        if (env.ensureEngine) env.ensureEngine();
        player = env.engine->createPlayer({.video = false});
    } catch (...) {
        co_return;
    }
    if (!player) co_return;
    auto wait = std::make_shared<DurationWait>();
    QObject::connect(player, &platform::Player::durationChanged, &wait->gate, [wait](platform::MediaTime t) {
        if (wait->done || t <= platform::MediaTime(0)) return;
        wait->duration = t;
        wait->done = true;
        wait->gate.settle();
    });
    bool opened = false;
    try {
        const auto source = platform::MediaSource::fromAddress(QStringLiteral("asset:///") + assetPath);
        if (source) {
            co_await player->open(*source, true);
            opened = true;
        }
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "sound did not open:" << e.what();
    }
    if (opened && player) {
        if (!wait->done) {
            endWaitAfter(sleep, wait);
            if (!wait->done) co_await qCoro(&wait->gate, &TaskSettledGate::settled);
        }
        const auto hold = std::chrono::duration_cast<std::chrono::milliseconds>(sfxPlaybackHold(wait->duration));
        co_await sleep(hold);
    }
    if (player) player->dispose();
}

}  // namespace

int Sfx::playing() { return livePlayers; }

QCoro::Task<bool> Sfx::_ringerAllows() { co_return true; }

void Sfx::_shot(const QString &assetPath, const SfxEnv &env) {
    try {
        if (env.gateHeld && env.gateHeld()) {
            // The call owns the devices: the host plays the sound on its own ring.
            const QString name = assetPath.endsWith(QLatin1String("notification.mp3"))
                                     ? QStringLiteral("notification.mp3")
                                     : QStringLiteral("send.mp3");
            if (env.messenger) env.messenger->invoke(QStringLiteral("tolvar/call_ring"), QStringLiteral("once"), name);
            return;
        }
    } catch (...) {
        return;  // a host that rejects the sound leaves it unheard
    }
    if (!env.engine || livePlayers >= kSfxMaxPlaying) return;
    play(assetPath, env);
}

void Sfx::incoming(const SfxEnv &env) { _shot(kIncomingAsset, env); }

void Sfx::send(const SfxEnv &env) { _shot(kSendAsset, env); }

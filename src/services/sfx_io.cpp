#include "services/sfx_io.h"

#include "platform/engine/method_channel.h"
#include "platform/media_player/media_player.h"
#include "services/sfx_hold.h"
#include "util/log.h"
#include "util/task_timeout.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <memory>

namespace sfx_io {
constexpr std::chrono::milliseconds kOpenLimit{5000};
}  // namespace sfx_io

namespace {

const QString kIncomingAsset = QStringLiteral("assets/sounds/notification.mp3");
const QString kSendAsset = QStringLiteral("assets/sounds/send.mp3");

// The first duration above zero, or the end of the wait, whichever comes first.
struct DurationWait {
    TaskSettledGate gate;
    bool done = false;
    std::chrono::microseconds duration{0};

    void finish(std::chrono::microseconds known) {
        if (done) return;
        duration = known;
        done = true;
        gate.settle();
    }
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
    wait->finish(std::chrono::microseconds(0));
}

// Hands the slot back however the sound ends: kept for the next shot only after a clean play.
struct SlotRelease {
    QPointer<SfxPool> pool;
    SfxPool::Sound sound;
    bool keep = false;
    ~SlotRelease() {
        if (pool) pool->_end(sound, keep);
    }
};

QCoro::Task<> play(SfxPool::Sound sound, QString assetPath, SfxEnv env) {
    SlotRelease release{env.pool, sound};
    if (!co_await Sfx::_ringerAllows() || !release.pool) co_return;
    auto sleep = env.sleep ? env.sleep : std::function<QCoro::Task<>(std::chrono::milliseconds)>(timerSleep);
    QPointer<platform::Player> player;
    try {
        if (env.ensureEngine) env.ensureEngine();
        player = release.pool->_player(sound, *env.engine);
    } catch (...) {
        co_return;
    }
    if (!player) co_return;
    auto wait = std::make_shared<DurationWait>();
    // The player outlives this sound, so the connection is cut by hand when it ends.
    const QMetaObject::Connection lengths =
        QObject::connect(player, &platform::Player::durationChanged, &wait->gate, [wait](platform::MediaTime t) {
            if (t > platform::MediaTime(0)) wait->finish(t);
        });
    bool opened = false;
    try {
        const auto source = platform::MediaSource::fromAddress(QStringLiteral("asset:///") + assetPath);
        // An open that never ends would keep the slot busy and silence the sound for good.
        if (source) opened = (co_await awaitWithin(player->open(*source, true), sfx_io::kOpenLimit)).has_value();
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "sound did not open:" << e.what();
    }
    if (opened && player) {
        // A player used again may know the length already; it reports no change then.
        if (player->currentDuration() > platform::MediaTime(0)) wait->finish(player->currentDuration());
        if (!wait->done) {
            endWaitAfter(sleep, wait);
            if (!wait->done) co_await qCoro(&wait->gate, &TaskSettledGate::settled);
        }
        const auto hold = std::chrono::duration_cast<std::chrono::milliseconds>(sfxPlaybackHold(wait->duration));
        co_await sleep(hold);
    }
    QObject::disconnect(lengths);
    release.keep = opened && player;
}

}  // namespace

SfxPool::SfxPool(std::chrono::milliseconds idleKeep, QObject *parent)
    : QObject(parent) {
    for (Slot &slot : _slots) {
        slot.idle.setSingleShot(true);
        slot.idle.setInterval(idleKeep);
        connect(&slot.idle, &QTimer::timeout, this, [&slot] {
            if (!slot.playing) _dispose(slot);
        });
    }
}

SfxPool::~SfxPool() {
    for (Slot &slot : _slots) _dispose(slot);
}

void SfxPool::_dispose(Slot &slot) {
    slot.idle.stop();
    if (platform::Player *player = slot.player.data()) {
        slot.player.clear();
        try {
            player->dispose();
        } catch (...) {
            // a player that fails to go is left to its engine
        }
    }
}

void SfxPool::letGoIdle() {
    for (Slot &slot : _slots)
        if (!slot.playing) _dispose(slot);
}

bool SfxPool::_begin(Sound sound) {
    Slot &slot = _slot(sound);
    if (slot.playing) return false;
    slot.playing = true;
    slot.idle.stop();
    return true;
}

platform::Player *SfxPool::_player(Sound sound, platform::MediaEngine &engine) {
    Slot &slot = _slot(sound);
    if (!slot.player) slot.player = engine.createPlayer({.video = false});
    return slot.player.data();
}

void SfxPool::_end(Sound sound, bool keep) {
    Slot &slot = _slot(sound);
    slot.playing = false;
    if (keep && slot.player) slot.idle.start();
    else _dispose(slot);
}

QCoro::Task<bool> Sfx::_ringerAllows() { co_return true; }

void Sfx::_shot(const QString &assetPath, const SfxEnv &env) {
    const bool incoming = assetPath.endsWith(QLatin1String("notification.mp3"));
    try {
        if (env.gateHeld && env.gateHeld()) {
            // The call owns the devices: the host plays the sound on its own ring.
            const QString name = incoming ? QStringLiteral("notification.mp3") : QStringLiteral("send.mp3");
            if (env.messenger) env.messenger->invoke(QStringLiteral("tolvar/call_ring"), QStringLiteral("once"), name);
            return;
        }
    } catch (...) {
        return;  // a host that rejects the sound leaves it unheard
    }
    const SfxPool::Sound sound = incoming ? SfxPool::Sound::incoming : SfxPool::Sound::send;
    if (!env.engine || !env.pool || !env.pool->_begin(sound)) return;
    play(sound, assetPath, env);
}

void Sfx::incoming(const SfxEnv &env) { _shot(kIncomingAsset, env); }

void Sfx::send(const SfxEnv &env) { _shot(kSendAsset, env); }

#pragma once
// Sfx: the two interface sounds (a message arrived, a message was sent), fire and forget. Each
// sound plays on its own slot of the window's SfxPool: one audio-only player per sound, made on
// the first shot, used again by the next and let go once the sound has been quiet for a while.
// A shot while its sound still plays is dropped, so a burst of messages never makes more than
// one player per sound. While a call holds the media devices the sound is handed to the host's
// call ring instead. AppState's sfxIncoming and sfxSend call it.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace platform {
class MediaEngine;
class Messenger;
class Player;
}  // namespace platform

class SfxPool;

/// What a sound takes from its window.
struct SfxEnv {
    platform::MediaEngine *engine = nullptr;   // none: no sound
    SfxPool *pool = nullptr;                   // the window's players; none: no sound
    platform::Messenger *messenger = nullptr;  // for "tolvar/call_ring"
    std::function<bool()> gateHeld{};          // whether a call holds the media devices
    std::function<void()> ensureEngine{};      // the engine's one-time start-up
    /// Waits for a span (a QTimer unless a test drives it).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep{};
};

inline constexpr std::chrono::milliseconds kSfxDurationWait{2000};
/// How long a sound's player is kept for the next shot once it has gone quiet.
inline constexpr std::chrono::milliseconds kSfxIdleKeep{5000};

/// The window's sound players: at most one per sound, none once both have been quiet for
/// `idleKeep`. Disposes what it holds when it goes.
class SfxPool : public QObject {
public:
    enum class Sound { incoming, send };

    explicit SfxPool(std::chrono::milliseconds idleKeep = kSfxIdleKeep, QObject *parent = nullptr);
    ~SfxPool() override;
    SfxPool(const SfxPool &) = delete;
    SfxPool &operator=(const SfxPool &) = delete;

    /// Whether `sound` is playing now.
    bool playing(Sound sound) const { return _slot(sound).playing; }
    /// Players alive now for `sound` (0 or 1), and for both.
    int players(Sound sound) const { return _slot(sound).player ? 1 : 0; }
    int players() const { return players(Sound::incoming) + players(Sound::send); }
    /// Disposes the quiet players now instead of after their keep.
    void letGoIdle();

    /// Marks `sound` as playing; false (the shot is dropped) when it already is.
    bool _begin(Sound sound);
    /// The slot's kept player, or a new audio-only one of `engine`; throws what the engine throws.
    platform::Player *_player(Sound sound, platform::MediaEngine &engine);
    /// The sound ended: its player is kept for the next shot when `keep`, else disposed.
    void _end(Sound sound, bool keep);

private:
    struct Slot {
        QPointer<platform::Player> player;
        bool playing = false;
        QTimer idle;
    };
    Slot &_slot(Sound sound) { return _slots[sound == Sound::incoming ? 0 : 1]; }
    const Slot &_slot(Sound sound) const { return _slots[sound == Sound::incoming ? 0 : 1]; }
    static void _dispose(Slot &slot);

    Slot _slots[2];
};

class Sfx {
public:
    static void incoming(const SfxEnv &env);
    static void send(const SfxEnv &env);

    static void _shot(const QString &assetPath, const SfxEnv &env);
    /// Whether the system ringer allows sounds; always on this platform.
    static QCoro::Task<bool> _ringerAllows();
};

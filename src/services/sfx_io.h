#pragma once
// Sfx: the two interface sounds (a message arrived, a message was sent), fire and forget. Each
// plays on a throw-away audio-only player; while a call holds the media devices it is handed to
// the host's call ring instead. AppState's sfxIncoming and sfxSend call it.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace platform {
class MediaEngine;
class Messenger;
}  // namespace platform

/// What a sound takes from its window.
struct SfxEnv {
    platform::MediaEngine *engine = nullptr;   // none: no sound
    platform::Messenger *messenger = nullptr;  // for "tolvar/call_ring"
    std::function<bool()> gateHeld{};          // whether a call holds the media devices
    std::function<void()> ensureEngine{};      // the engine's one-time start-up
    /// Waits for a span (a QTimer unless a test drives it).
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep{};
};

inline constexpr int kSfxMaxPlaying = 4;
inline constexpr std::chrono::milliseconds kSfxDurationWait{2000};

class Sfx {
public:
    static void incoming(const SfxEnv &env);
    static void send(const SfxEnv &env);
    /// Sounds whose players are alive now.
    static int playing();

    static void _shot(const QString &assetPath, const SfxEnv &env);
    /// Whether the system ringer allows sounds; always on this platform.
    static QCoro::Task<bool> _ringerAllows();
};

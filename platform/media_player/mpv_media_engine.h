#pragma once
// The media player engine over libmpv: one locked-down mpv handle per player, made and destroyed
// on a worker thread, commands sent asynchronously, events drained on the UI thread when mpv
// wakes it. Used through MediaEngine::instance().

#include "platform/media_player/media_player.h"

#include <QString>

namespace platform {

/// mpv's audio outputs of this platform in the order they are tried, "null" last: a machine
/// without a sound server plays silently. Outputs that are unsafe to open from several players'
/// threads at once (SDL's) are never named, so mpv's own probe never reaches them.
QString platformAudioOutputs();

/// Settings every player of the engine is made with.
struct MpvEngineOptions {
    QString audioOutput{};  // mpv's "ao"; empty: platformAudioOutputs() ("null" in tests)
    QString caFile{};       // roots for https; empty trusts the system's
    QString assetRoot{};    // the folder "asset:///" paths are read from; empty refuses assets
};

class MpvMediaEngine : public MediaEngine {
public:
    MpvMediaEngine() = default;
    explicit MpvMediaEngine(MpvEngineOptions options)
        : _options(std::move(options)) {}

    /// Sets LC_NUMERIC to "C" (mpv refuses any other) and checks that a handle can be made.
    void initialize() override;
    Player *createPlayer(PlayerConfig config) override;
    VideoSurface *createVideoSurface(Player &player) override;

    /// Applies to players made afterwards.
    void setOptions(MpvEngineOptions options) { _options = std::move(options); }
    const MpvEngineOptions &options() const { return _options; }

    /// mpv handles of this process's players alive now, made and not yet destroyed (any thread).
    static int liveHandles();

private:
    MpvEngineOptions _options;
};

}  // namespace platform

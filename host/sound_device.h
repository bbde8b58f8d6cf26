#pragma once
// The sound output behind the call-ring channel: two named players ("aliases"), each opened on one
// file, started once or repeating, and closed. Free of Qt, so that the Windows half (MCI) can
// implement it as well as the Linux one (libmpv).

#include <filesystem>
#include <functional>
#include <memory>

namespace host {

/// The ring alias carries looped sounds, the blip alias one-shot sounds; both can sound at once.
enum class SoundAlias { Ring, Blip };

class SoundDevice {
public:
    virtual ~SoundDevice() = default;

    /// Runs `step` later, off the calling thread, with the device it may use. Steps run one at a
    /// time (in the order they were posted on Linux; a later one may go first on Windows, which
    /// the generation test makes harmless). False when the step cannot be started (it is dropped).
    virtual bool post(std::function<void(SoundDevice &)> step) = 0;
    /// Ends what `alias` plays and closes it; closing a closed alias does nothing. Callable from a
    /// step and from the UI thread, and never waits for audio.
    virtual void close(SoundAlias alias) = 0;
    /// Opens `alias` on the sound file at `path` (called from steps only); false when the file
    /// is missing or cannot be opened.
    virtual bool open(SoundAlias alias, const std::filesystem::path &path) = 0;
    /// Starts the opened `alias`, repeating when `loop`; returns without waiting for the sound,
    /// which plays on until it ends or the alias is closed. Called from steps only.
    virtual void play(SoundAlias alias, bool loop) = 0;
};

/// The platform's device; its destruction ends the sounds and whatever thread it runs steps on.
std::shared_ptr<SoundDevice> makeSoundDevice();

/// The folder of the program's sound assets ("data/assets/sounds" next to the program); empty
/// when it cannot be found, and nothing then plays.
std::filesystem::path soundFolder();

}  // namespace host

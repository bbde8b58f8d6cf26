#pragma once
// The Linux sound device of the call ring: one libmpv player per alias, locked down (no
// configuration, scripts or downloader hook, audio only, local files only), and one sound thread
// that runs the play steps in order. Commands that may come from the UI thread are sent
// asynchronously, so the UI thread never waits for audio.

#include "host/sound_device.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct mpv_handle;

namespace host {

class MpvSoundDevice : public SoundDevice {
public:
    /// `audioOutput` is libmpv's audio output ("null" plays silently at real speed, for tests).
    explicit MpvSoundDevice(std::string audioOutput);
    /// Drains the queued steps (they find a newer generation), ends the players and joins the
    /// sound thread.
    ~MpvSoundDevice() override;

    bool post(std::function<void(SoundDevice &)> step) override;
    void close(SoundAlias alias) override;
    bool open(SoundAlias alias, const std::filesystem::path &path) override;
    void play(SoundAlias alias, bool loop) override;

    /// Whether `alias` is playing a file now (a synchronous query; for tests).
    bool isPlaying(SoundAlias alias) const;
    /// The player's value of property `name`, or empty (for tests).
    std::string property(SoundAlias alias, const char *name) const;

private:
    static void _wakeUp(void *device);
    void _run();
    void _drainEvents();
    mpv_handle *_player(SoundAlias alias) const { return _players[alias == SoundAlias::Ring ? 0 : 1]; }

    mpv_handle *_players[2] = {nullptr, nullptr};
    std::filesystem::path _opened[2];
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void(SoundDevice &)>> _steps;
    bool _eventsPending = false;
    bool _stopping = false;
    bool _idle = false;  // the sound thread waits on _wake; only then does a post or an event notify it
    std::thread _thread;
};

}  // namespace host

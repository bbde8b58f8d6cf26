#include "host/linux/mpv_sound_device.h"

#include "platform/media_player/mpv_media_engine.h"
#include "util/assets.h"
#include "util/log.h"

#include <QDir>

#include <mpv/client.h>

#include <system_error>

namespace host {
namespace {

// Options without which a player is not created: nothing of the user's mpv set-up, no scripts,
// no network fetch of any kind, no video or window, local files only. All are set before the
// player is initialised: "load-scripts" only covers the scripts folder, so each script the
// library carries inside it (downloader hook, on-screen controls, stats overlay, console,
// automatic profiles) is switched off by its own option, and no script thread ever starts.
constexpr const char *kLockdown[][2] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"vid", "no"},
    {"audio-display", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"cover-art-auto", "no"},
    {"load-unsafe-playlists", "no"},
    {"access-references", "no"},
    {"demuxer-lavf-o", "protocol_whitelist=file"},
    {"idle", "yes"},
};

mpv_handle *makePlayer(const std::string &audioOutput) {
    mpv_handle *player = mpv_create();
    if (!player) return nullptr;
    for (const auto &option : kLockdown) {
        if (mpv_set_option_string(player, option[0], option[1]) < 0) {
            qCWarning(lcPlatform) << "call ring: sound player refused option" << option[0];
            mpv_terminate_destroy(player);
            return nullptr;
        }
    }
    mpv_set_option_string(player, "ao", audioOutput.c_str());
    if (mpv_initialize(player) < 0) {
        mpv_terminate_destroy(player);
        return nullptr;
    }
    // Only command replies reach the event queue, which the sound thread keeps empty.
    for (int event = MPV_EVENT_SHUTDOWN; event <= MPV_EVENT_HOOK; ++event)
        mpv_request_event(player, static_cast<mpv_event_id>(event), 0);
    return player;
}

}  // namespace

std::shared_ptr<SoundDevice> makeSoundDevice() {
    // Named like the media players' outputs: mpv's own probe would reach SDL, which is not safe
    // to open beside the players' threads.
    const QByteArray output = qgetenv("HADREL_SOUND_OUTPUT");
    return std::make_shared<MpvSoundDevice>(output.isEmpty() ? platform::platformAudioOutputs().toStdString()
                                                             : output.toStdString());
}

std::filesystem::path soundFolder() {
    const QString data = Assets::dataDir();
    if (data.isEmpty()) return {};
    return std::filesystem::path(QDir(data).filePath(QStringLiteral("assets/sounds")).toStdString());
}

MpvSoundDevice::MpvSoundDevice(std::string audioOutput) {
    for (mpv_handle *&player : _players) {
        player = makePlayer(audioOutput);
        if (player) mpv_set_wakeup_callback(player, &MpvSoundDevice::_wakeUp, this);
    }
    try {
        _thread = std::thread(&MpvSoundDevice::_run, this);
    } catch (const std::system_error &e) {
        qCWarning(lcPlatform) << "call ring: no sound thread:" << e.what();
    }
}

MpvSoundDevice::~MpvSoundDevice() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
    for (mpv_handle *player : _players) {
        if (!player) continue;
        mpv_set_wakeup_callback(player, nullptr, nullptr);
        mpv_terminate_destroy(player);
    }
}

bool MpvSoundDevice::post(std::function<void(SoundDevice &)> step) {
    if (!_thread.joinable()) return false;
    bool wake = false;
    {
        std::lock_guard lock(_mutex);
        if (_stopping) return false;
        _steps.push_back(std::move(step));
        // A busy sound thread tests the queue again before it waits, so it needs no wake-up.
        wake = _idle;
    }
    if (wake) _wake.notify_one();
    return true;
}

void MpvSoundDevice::close(SoundAlias alias) {
    mpv_handle *player = _player(alias);
    if (!player) return;
    const char *command[] = {"stop", nullptr};
    mpv_command_async(player, 0, command);
}

bool MpvSoundDevice::open(SoundAlias alias, const std::filesystem::path &path) {
    if (!_player(alias) || !path.is_absolute()) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    _opened[alias == SoundAlias::Ring ? 0 : 1] = path;
    return true;
}

void MpvSoundDevice::play(SoundAlias alias, bool loop) {
    mpv_handle *player = _player(alias);
    const std::filesystem::path &path = _opened[alias == SoundAlias::Ring ? 0 : 1];
    if (!player || path.empty()) return;
    // The path is an argument of its own, never part of a command string that mpv would parse.
    const std::string file = path.string();
    const char *command[] = {"loadfile", file.c_str(), "replace", loop ? "loop-file=inf" : "loop-file=no", nullptr};
    mpv_command_async(player, 0, command);
}

bool MpvSoundDevice::isPlaying(SoundAlias alias) const { return property(alias, "idle-active") == "no"; }

std::string MpvSoundDevice::property(SoundAlias alias, const char *name) const {
    mpv_handle *player = _player(alias);
    if (!player) return {};
    char *value = mpv_get_property_string(player, name);
    if (!value) return {};
    std::string result(value);
    mpv_free(value);
    return result;
}

void MpvSoundDevice::_wakeUp(void *device) {
    auto *self = static_cast<MpvSoundDevice *>(device);
    bool wake = false;
    {
        std::lock_guard lock(self->_mutex);
        self->_eventsPending = true;
        wake = self->_idle;
    }
    if (wake) self->_wake.notify_one();
}

void MpvSoundDevice::_run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _idle = true;
        _wake.wait(lock, [this] { return _stopping || _eventsPending || !_steps.empty(); });
        _idle = false;
        if (_eventsPending) {
            _eventsPending = false;
            lock.unlock();
            _drainEvents();
            lock.lock();
        }
        if (!_steps.empty()) {
            auto step = std::move(_steps.front());
            _steps.pop_front();
            lock.unlock();
            try {
                step(*this);
            } catch (const std::exception &e) {
                qCWarning(lcPlatform) << "call ring: play step failed:" << e.what();
            }
            lock.lock();
            continue;
        }
        if (_stopping) return;
    }
}

void MpvSoundDevice::_drainEvents() {
    for (mpv_handle *player : _players) {
        if (!player) continue;
        while (mpv_wait_event(player, 0)->event_id != MPV_EVENT_NONE) {}
    }
}

}  // namespace host

#pragma once
// The host's channel "tolvar/call_ring" on the main window's engine, through which the
// application asks for call and effect sounds: "once" and "loop" with a sound file name of its
// assets, and "stop" for the loop. Requests are answered at once on the UI thread and played by
// steps on the sound device's thread; a generation counter lets only the latest request sound.

#include "host/sound_device.h"
#include "platform/engine/method_channel.h"

#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace host {

class CallRing {
public:
    static constexpr char kChannel[] = "tolvar/call_ring";

    static constexpr int kMaxNameLength = 64;

    /// The latest accepted request for one alias, waiting for the step that plays it.
    struct Pending {
        bool posted = false;  // a step for the alias is posted and has not taken the request yet
        bool loop = false;
        std::int32_t generation = 0;
        int nameLength = 0;
        char name[kMaxNameLength] = {};
    };

    /// Shared by the CallRing and every pending play step, which may outlive it. `generation`
    /// grows by one with every accepted request, every stop and the destruction; it and
    /// `pending` are read and changed only under `mutex`, and play commands and closes are sent
    /// under it too. At most one step per alias is posted at a time: a request arriving while
    /// one waits replaces the waiting request (which it overtakes anyway) instead of posting
    /// another step.
    struct State {
        std::mutex mutex;
        std::int32_t generation = 0;
        Pending pending[2];  // by alias: ring, blip
    };

    /// Installs the channel's handler on `messenger`, which must outlive the CallRing, and plays
    /// through the platform's sound device, made for the first accepted request: a window that
    /// never rings keeps no players, sound thread or media library.
    explicit CallRing(platform::Messenger &messenger);
    /// The same with a given device (tests).
    CallRing(platform::Messenger &messenger, std::shared_ptr<SoundDevice> device);
    /// Silences every pending step, closes both aliases and removes the handler.
    virtual ~CallRing();
    CallRing(const CallRing &) = delete;
    CallRing &operator=(const CallRing &) = delete;

    /// Whether `name` may name a sound file: 5 to 64 ASCII letters, digits, ".", "_" and "-",
    /// ending with ".wav" or ".mp3" in lower case. Keeps channel input from choosing a path.
    static bool isSoundFileName(QStringView name);

protected:
    virtual QVariant handle(const QString &method, const QVariant &arguments);

private:
    void _request(const QVariant &arguments, bool loop);
    void _stop();
    static void _playStep(State &state, SoundAlias alias, SoundDevice &device);
    static std::int32_t _advance(State &state);

    platform::MethodChannel _channel;
    std::shared_ptr<State> _state;
    std::shared_ptr<SoundDevice> _device;
    std::function<std::shared_ptr<SoundDevice>()> _makeDevice;  // until the first request
};

}  // namespace host

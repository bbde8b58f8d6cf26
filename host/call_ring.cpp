#include "host/call_ring.h"

#include "util/log.h"

#include <QByteArray>
#include <QMetaType>

namespace host {
namespace {

constexpr qsizetype kMinNameBytes = 5;
constexpr qsizetype kMaxNameBytes = 64;

bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

}  // namespace

CallRing::CallRing(platform::Messenger &messenger)
    : CallRing(messenger, makeSoundDevice()) {}

CallRing::CallRing(platform::Messenger &messenger, std::shared_ptr<SoundDevice> device)
    : _channel(messenger, QLatin1String(kChannel)),
      _state(std::make_shared<State>()),
      _device(std::move(device)) {
    _channel.setMethodCallHandler(
        [this](const QString &method, const QVariant &arguments) { return handle(method, arguments); });
}

CallRing::~CallRing() {
    {
        // Every pending step now finds a newer generation and plays nothing; a step that already
        // sent its play command is closed here.
        std::lock_guard lock(_state->mutex);
        _advance(*_state);
        if (_device) {
            _device->close(SoundAlias::Ring);
            _device->close(SoundAlias::Blip);
        }
    }
    _channel.setMethodCallHandler({});
}

bool CallRing::isSoundFileName(const QByteArray &utf8) {
    if (utf8.size() < kMinNameBytes || utf8.size() > kMaxNameBytes) return false;
    for (const char c : utf8) {
        if (!isNameByte(c)) return false;
    }
    return utf8.endsWith(".wav") || utf8.endsWith(".mp3");
}

QVariant CallRing::handle(const QString &method, const QVariant &arguments) {
    if (method == QLatin1String("once")) {
        _request(arguments, false);
    } else if (method == QLatin1String("loop")) {
        _request(arguments, true);
    } else if (method == QLatin1String("stop")) {
        _stop();
    } else {
        throw platform::PlatformError::notImplemented(method);
    }
    return {};
}

void CallRing::_request(const QVariant &arguments, bool loop) {
    const QByteArray name =
        arguments.metaType().id() == QMetaType::QString ? arguments.toString().toUtf8() : QByteArray();
    if (!isSoundFileName(name)) {
        throw platform::PlatformError(QStringLiteral("bad_name"), QStringLiteral("sound file name rejected"));
    }
    PlayRequest request{_state, {}, loop ? SoundAlias::Ring : SoundAlias::Blip, loop, 0};
    const std::filesystem::path folder = soundFolder();
    // The name holds ASCII only, so it is the same in every path encoding.
    if (!folder.empty()) request.path = folder / name.toStdString();
    {
        std::lock_guard lock(_state->mutex);
        request.generation = _advance(*_state);
    }
    // The reply is success either way: callers ignore failures, and the request, already
    // counted, has overtaken every earlier one.
    const bool started =
        _device && _device->post([request = std::move(request)](SoundDevice &device) { _playStep(request, device); });
    if (!started) qCWarning(lcPlatform) << "call ring: no play step could be started";
}

void CallRing::_stop() {
    std::lock_guard lock(_state->mutex);
    _advance(*_state);
    if (_device) _device->close(SoundAlias::Ring);
}

void CallRing::_playStep(const PlayRequest &request, SoundDevice &device) {
    State &state = *request.state;
    {
        std::lock_guard lock(state.mutex);
        if (state.generation != request.generation) return;
    }
    if (request.path.empty()) return;
    // Opening may take a while; it runs outside the mutex, and only the play command below is
    // sent under it, after a last test, so that a stop or a newer request arriving meanwhile
    // keeps this sound from starting.
    device.close(request.alias);
    if (!device.open(request.alias, request.path)) return;
    std::lock_guard lock(state.mutex);
    if (state.generation != request.generation) {
        // Overtaken while opening: an alias opened after a stop or the destruction closed it
        // would otherwise stay open.
        device.close(request.alias);
        return;
    }
    device.play(request.alias, request.loop);
}

std::int32_t CallRing::_advance(State &state) {
    // Wraps instead of overflowing after 2^31 requests.
    state.generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.generation) + 1u);
    return state.generation;
}

}  // namespace host

#include "host/call_ring.h"

#include "util/log.h"

#include <QMetaType>
#include <QString>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace host {
namespace {

constexpr qsizetype kMinNameLength = 5;

bool isNameChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' ||
           c == u'-';
}

int aliasIndex(SoundAlias alias) { return alias == SoundAlias::Ring ? 0 : 1; }

// Whether `text` is exactly the ASCII `word`; a plain loop, since requests come in bursts and
// this runs for each.
bool isWord(QStringView text, std::string_view word) {
    if (text.size() != static_cast<qsizetype>(word.size())) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (text[static_cast<qsizetype>(i)].unicode() != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

}  // namespace

CallRing::CallRing(platform::Messenger &messenger)
    : CallRing(messenger, nullptr) {
    _makeDevice = &makeSoundDevice;
}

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

bool CallRing::isSoundFileName(QStringView name) {
    if (name.size() < kMinNameLength || name.size() > kMaxNameLength) return false;
    for (const QChar c : name) {
        if (!isNameChar(c.unicode())) return false;
    }
    const QStringView suffix = name.last(4);
    return isWord(suffix, ".wav") || isWord(suffix, ".mp3");
}

QVariant CallRing::handle(const QString &method, const QVariant &arguments) {
    if (isWord(method, "once")) {
        _request(arguments, false);
    } else if (isWord(method, "loop")) {
        _request(arguments, true);
    } else if (isWord(method, "stop")) {
        _stop();
    } else {
        throw platform::PlatformError::notImplemented(method);
    }
    return {};
}

void CallRing::_request(const QVariant &arguments, bool loop) {
    // Read in place: the common accepted request converts and allocates nothing.
    const QStringView name = arguments.metaType().id() == QMetaType::QString
                                 ? QStringView(*static_cast<const QString *>(arguments.constData()))
                                 : QStringView();
    if (!isSoundFileName(name)) {
        throw platform::PlatformError(QStringLiteral("bad_name"), QStringLiteral("sound file name rejected"));
    }
    const SoundAlias alias = loop ? SoundAlias::Ring : SoundAlias::Blip;
    if (!_device && _makeDevice) _device = std::exchange(_makeDevice, nullptr)();
    bool postStep = false;
    {
        std::lock_guard lock(_state->mutex);
        Pending &pending = _state->pending[aliasIndex(alias)];
        pending.generation = _advance(*_state);
        pending.loop = loop;
        // The name holds ASCII only, so each character is one byte.
        pending.nameLength = static_cast<int>(name.size());
        std::transform(name.begin(), name.end(), pending.name, [](QChar c) { return static_cast<char>(c.unicode()); });
        postStep = !pending.posted;
        pending.posted = true;
    }
    // The reply is success either way: callers ignore failures, and the request, already
    // counted, has overtaken every earlier one.
    if (!postStep) return;
    const bool started =
        _device && _device->post([state = _state, alias](SoundDevice &device) { _playStep(*state, alias, device); });
    if (!started) {
        // The next request posts a step of its own.
        std::lock_guard lock(_state->mutex);
        _state->pending[aliasIndex(alias)].posted = false;
        qCWarning(lcPlatform) << "call ring: no play step could be started";
    }
}

void CallRing::_stop() {
    std::lock_guard lock(_state->mutex);
    _advance(*_state);
    if (_device) _device->close(SoundAlias::Ring);
}

void CallRing::_playStep(State &state, SoundAlias alias, SoundDevice &device) {
    bool loop = false;
    std::int32_t generation = 0;
    std::string name;
    {
        std::lock_guard lock(state.mutex);
        Pending &pending = state.pending[aliasIndex(alias)];
        pending.posted = false;
        if (state.generation != pending.generation) return;
        loop = pending.loop;
        generation = pending.generation;
        name.assign(pending.name, static_cast<std::size_t>(pending.nameLength));
    }
    // The path is built here, off the UI thread; the name is ASCII, the same in every path encoding.
    const std::filesystem::path folder = soundFolder();
    if (folder.empty()) return;
    const std::filesystem::path path = folder / name;
    // Opening may take a while; it runs outside the mutex, and only the play command below is
    // sent under it, after a last test, so that a stop or a newer request arriving meanwhile
    // keeps this sound from starting.
    device.close(alias);
    if (!device.open(alias, path)) return;
    std::lock_guard lock(state.mutex);
    if (state.generation != generation) {
        // Overtaken while opening: an alias opened after a stop or the destruction closed it
        // would otherwise stay open.
        device.close(alias);
        return;
    }
    device.play(alias, loop);
}

std::int32_t CallRing::_advance(State &state) {
    // Wraps instead of overflowing after 2^31 requests.
    state.generation = static_cast<std::int32_t>(static_cast<std::uint32_t>(state.generation) + 1u);
    return state.generation;
}

}  // namespace host

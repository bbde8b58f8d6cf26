/*
 * Turns each sound request into one call on the host's channel: "once" or "loop" with a file name,
 * or "stop" without one. `_win` is the single way out, so the handling of a missing messenger and
 * of failures lives there. The ring methods are coroutines that never suspend: the request has
 * already been made when they return.
 */
#include "state/call_sounds.h"

#include "platform/engine/method_channel.h"
#include "util/log.h"

#include <exception>

namespace call_sounds {
namespace {

const QString kChannel = QStringLiteral("tolvar/call_ring");

}  // namespace
}  // namespace call_sounds

CallSounds::CallSounds(platform::Messenger *messenger)
    : _messenger(messenger) {}

QString CallSounds::fileOf(CallSound sound) {
    switch (sound) {
    case CallSound::join: return QStringLiteral("join.wav");
    case CallSound::leave: return QStringLiteral("leave.wav");
    case CallSound::mute: return QStringLiteral("mute.wav");
    case CallSound::unmute: return QStringLiteral("unmute.wav");
    case CallSound::end: return QStringLiteral("end.wav");
    }
    // Reached only by a value outside the enumeration; the empty name keeps the function defined
    // for it.
    return {};
}

void CallSounds::play(CallSound sound) const { _win(QStringLiteral("once"), fileOf(sound)); }

QCoro::Task<> CallSounds::startOutgoingRing() const {
    _win(QStringLiteral("loop"), QStringLiteral("ringback.wav"));
    // Makes this a coroutine, so the caller gets a finished task to await.
    co_return;
}

QCoro::Task<> CallSounds::startIncomingRing() const {
    _win(QStringLiteral("loop"), QStringLiteral("call2.mp3"));
    co_return;
}

QCoro::Task<> CallSounds::stopRing() const {
    _win(QStringLiteral("stop"), QVariant());
    co_return;
}

void CallSounds::_win(const QString &method, const QVariant &argument) const {
    if (!_messenger) return;
    try {
        _messenger->invoke(call_sounds::kChannel, method, argument);
    } catch (const platform::MissingPluginError &) {
        // A sub-window's engine, or a host without the channel: no call sounds here.
    } catch (const std::exception &e) {
        // Logged and dropped, so that a failed sound cannot interrupt the call operation that
        // asked for it.
        qCDebug(lcCalls) << "call sound" << method << "failed:" << e.what();
    }
}

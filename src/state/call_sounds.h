#pragma once
// The call sounds: the five short sounds played once and the two ring tones played in a loop,
// asked of the host over its channel "tolvar/call_ring". Used by the call engine, the call
// screen, the platform hooks and the media room; sounds never fail an operation.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

namespace platform {
class Messenger;
}

enum class CallSound { join, leave, mute, unmute, end };

class CallSounds {
public:
    /// Plays through the window's `messenger`; none (or a window whose host serves no
    /// "tolvar/call_ring") plays nothing. The messenger must outlive this value.
    explicit CallSounds(platform::Messenger *messenger);

    /// The sound's file among the application's sounds ("join.wav" … "end.wav").
    static QString fileOf(CallSound sound);

    /// Plays `sound` once; nothing waits for it.
    void play(CallSound sound) const;
    /// Loops "ringback.wav" (an outgoing call waiting for an answer) in place of any loop.
    QCoro::Task<> startOutgoingRing() const;
    /// Loops "call2.mp3" (an incoming call) in place of any loop.
    QCoro::Task<> startIncomingRing() const;
    /// Ends whichever loop plays.
    QCoro::Task<> stopRing() const;

private:
    /// Calls `method` on the channel, with `argument` unless it is null; swallows every failure.
    void _win(const QString &method, const QVariant &argument) const;

    platform::Messenger *_messenger;
};

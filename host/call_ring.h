#pragma once
// The host's channel "tolvar/call_ring" on the main window's engine, through which the
// application asks for call and effect sounds ("once", "loop", "stop"). Until sound playback
// exists here, every method answers "not implemented"; the application ignores the failure.

#include "platform/engine/method_channel.h"

namespace host {

class CallRing {
public:
    static constexpr char kChannel[] = "tolvar/call_ring";

    /// Installs the channel's handler on `messenger`, which must outlive the CallRing.
    explicit CallRing(platform::Messenger &messenger);
    /// Removes the handler, so that no call reaches a freed object.
    virtual ~CallRing();
    CallRing(const CallRing &) = delete;
    CallRing &operator=(const CallRing &) = delete;

protected:
    virtual QVariant handle(const QString &method, const QVariant &arguments);

private:
    platform::MethodChannel _channel;
};

}  // namespace host

#include "host/call_ring.h"

namespace host {

CallRing::CallRing(platform::Messenger &messenger) : _channel(messenger, QLatin1String(kChannel)) {
    _channel.setMethodCallHandler(
        [this](const QString &method, const QVariant &arguments) { return handle(method, arguments); });
}

CallRing::~CallRing() { _channel.setMethodCallHandler({}); }

QVariant CallRing::handle(const QString &method, const QVariant &) { throw platform::PlatformError::notImplemented(method); }

}  // namespace host

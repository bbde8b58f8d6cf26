#include "host/media_session_reader.h"

namespace host {

MediaSessionReader::MediaSessionReader(platform::Messenger &messenger) : _channel(messenger, QLatin1String(kChannel)) {
    _channel.setMethodCallHandler(
        [this](const QString &method, const QVariant &arguments) { return handle(method, arguments); });
}

MediaSessionReader::~MediaSessionReader() { _channel.setMethodCallHandler({}); }

QVariant MediaSessionReader::handle(const QString &method, const QVariant &) {
    throw platform::PlatformError::notImplemented(method);
}

}  // namespace host

/*
 * Routes a method call to the one handler stored under its channel name, and defines the errors a
 * call can raise. A channel object holds just a messenger pointer and a name, so channels of the
 * same name on one messenger share a handler, and installing another replaces it.
 */
#include "platform/engine/method_channel.h"

namespace platform {

MissingPluginError::MissingPluginError(const QString &channel_, const QString &method_)
    : std::runtime_error(
          QStringLiteral("No implementation found for method %1 on channel %2").arg(method_, channel_).toStdString()),
      channel(channel_),
      method(method_) {}

// The base class is initialised before the members, so the text is built from code_ and message_
// before they are moved from.
PlatformError::PlatformError(QString code_, QString message_, QVariant details_)
    : std::runtime_error((code_ + QStringLiteral(": ") + message_).toStdString()),
      code(std::move(code_)),
      message(std::move(message_)),
      details(std::move(details_)) {}

// This builds the error without throwing it; the handler has to throw the result.
PlatformError PlatformError::notImplemented(const QString &method) {
    return PlatformError(QStringLiteral("not_implemented"), QStringLiteral("method %1 is not implemented").arg(method));
}

void Messenger::setMethodCallHandler(const QString &channel, MethodHandler handler) {
    // An empty handler must not be stored: hasHandler would report it, and invoke would fail with
    // std::bad_function_call instead of MissingPluginError.
    if (handler) {
        _handlers.insert(channel, std::move(handler));
    } else {
        _handlers.remove(channel);
    }
}

bool Messenger::hasHandler(const QString &channel) const { return _handlers.contains(channel); }

QVariant Messenger::invoke(const QString &channel, const QString &method, const QVariant &arguments) const {
    const auto it = _handlers.constFind(channel);
    if (it == _handlers.constEnd()) throw MissingPluginError(channel, method);
    // Copy the handler: it may remove itself while it runs.
    const MethodHandler handler = it.value();
    return handler(method, arguments);
}

MethodChannel::MethodChannel(Messenger &messenger, QString name)
    : _messenger(&messenger),
      _name(std::move(name)) {}

QVariant MethodChannel::invokeMethod(const QString &method, const QVariant &arguments) const {
    return _messenger->invoke(_name, method, arguments);
}

void MethodChannel::setMethodCallHandler(MethodHandler handler) {
    _messenger->setMethodCallHandler(_name, std::move(handler));
}

}  // namespace platform

#pragma once
// Named method channels of one engine: the application calls a method by name with a value
// argument, and whatever registered a handler for that channel answers on the UI thread.

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace platform {

/// Raised by a call on a channel that has no handler in this engine.
class MissingPluginError : public std::runtime_error {
public:
    MissingPluginError(const QString &channel, const QString &method);
    QString channel;
    QString method;
};

/// Raised by a handler that refuses a call; `code` is a short machine-readable word.
class PlatformError : public std::runtime_error {
public:
    PlatformError(QString code, QString message, QVariant details = {});
    /// The answer of a handler to a method it does not serve (code "not_implemented").
    static PlatformError notImplemented(const QString &method);
    QString code;
    QString message;
    QVariant details;
};

/// Answers one method call; may throw PlatformError. Runs on the UI thread.
using MethodHandler = std::function<QVariant(const QString &method, const QVariant &arguments)>;

/// The per-engine table of channel handlers.
class Messenger {
public:
    /// Installs or, with an empty handler, removes the handler of `channel`.
    void setMethodCallHandler(const QString &channel, MethodHandler handler);
    bool hasHandler(const QString &channel) const;
    /// Calls `method` on `channel`; throws MissingPluginError when no handler is installed.
    QVariant invoke(const QString &channel, const QString &method, const QVariant &arguments = {}) const;

private:
    QHash<QString, MethodHandler> _handlers;
};

/// A named channel on one messenger. Cheap to copy; the messenger must outlive it.
class MethodChannel {
public:
    MethodChannel(Messenger &messenger, QString name);
    const QString &name() const { return _name; }
    QVariant invokeMethod(const QString &method, const QVariant &arguments = {}) const;
    void setMethodCallHandler(MethodHandler handler);

private:
    Messenger *_messenger;
    QString _name;
};

}  // namespace platform

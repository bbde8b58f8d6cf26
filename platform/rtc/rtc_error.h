#pragma once
// The media layer's failures: a kind with a stable name and a message.

#include <QString>

#include <stdexcept>

namespace platform {

enum class RtcErrorKind { pluginMissing, unsupportedServer, unreachable, refused, timeout, device };

/// The stable name of a kind ("pluginMissing", …) for diagnostics lines.
QString rtcErrorKindName(RtcErrorKind kind);

class RtcError : public std::runtime_error {
public:
    RtcError(RtcErrorKind kind, const QString &message)
        : std::runtime_error(message.toStdString()),
          _kind(kind) {}
    RtcErrorKind kind() const { return _kind; }
    QString kindName() const { return rtcErrorKindName(_kind); }

private:
    RtcErrorKind _kind;
};

}  // namespace platform

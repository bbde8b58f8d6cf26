/*
 * Turns status codes into text for logs and exceptions.
 */
#include "services/rpc_error.h"

#include <QDebug>

namespace {

// Indexed by the code's number, so the order must follow RpcCode.
constexpr const char *kCodeNames[] = {
    "OK",        "CANCELLED",       "UNKNOWN",           "INVALID_ARGUMENT",   "DEADLINE_EXCEEDED",
    "NOT_FOUND", "ALREADY_EXISTS",  "PERMISSION_DENIED", "RESOURCE_EXHAUSTED", "FAILED_PRECONDITION",
    "ABORTED",   "OUT_OF_RANGE",    "UNIMPLEMENTED",     "INTERNAL",           "UNAVAILABLE",
    "DATA_LOSS", "UNAUTHENTICATED",
};

}  // namespace

QString rpcCodeName(RpcCode code) {
    const int value = static_cast<int>(code);
    // An enum can hold a number outside the table; 17 gives "CODE_17" instead of a read past the
    // end.
    if (value >= 0 && value < int(std::size(kCodeNames))) return QString::fromLatin1(kCodeNames[value]);
    return QStringLiteral("CODE_%1").arg(value);
}

QDebug operator<<(QDebug debug, RpcCode code) {
    QDebugStateSaver saver(debug);
    debug.noquote() << rpcCodeName(code);
    return debug;
}

// The parameter has been moved from by the time _what is built, hence this->message; message must
// stay declared before _what.
RpcError::RpcError(RpcCode code, QString message)
    : code(code),
      message(std::move(message)),
      _what((rpcCodeName(code) + QStringLiteral(": ") + this->message).toStdString()) {}

const char *RpcError::what() const noexcept { return _what.c_str(); }

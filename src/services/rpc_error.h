#pragma once
// The failure of a backend call: its gRPC status code and message. Thrown by the RPC bridge in
// services/ and caught where a decision is made; needs neither gRPC nor protobuf headers.

#include <QString>

#include <exception>
#include <string>

class QDebug;

/// gRPC status codes, with the numbers they have on the wire.
enum class RpcCode : int {
    Ok = 0,
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
};

/// The code as gRPC spells it ("DEADLINE_EXCEEDED"); "CODE_<n>" for a number outside the table.
QString rpcCodeName(RpcCode code);

QDebug operator<<(QDebug debug, RpcCode code);

/// A call that did not end with OK: status other than OK, transport failure, deadline or cancel.
class RpcError : public std::exception {
public:
    RpcError(RpcCode code, QString message);

    /// "NOT_FOUND: <message>"; the message is the server's status text and carries no secret.
    const char *what() const noexcept override;

    RpcCode code;
    QString message;

private:
    std::string _what;
};

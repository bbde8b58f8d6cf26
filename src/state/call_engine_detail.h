#pragma once
// Helpers shared by the call engine's part files (call_engine*.cpp); nothing else includes it.

#include "services/rpc_error.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace call_engine_detail {

/// The gRPC status of a failure; none for a failure that is not a call's status.
std::optional<RpcCode> rpcCodeOf(const std::exception_ptr &error);
QString qstr(const std::string &text);
/// One line of the call diagnostics log under the tag "call".
void log(const QString &text);
QString flag(bool value);

}  // namespace call_engine_detail

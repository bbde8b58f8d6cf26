#pragma once
// Small helpers of the account controller's parts: the two common failure texts and the status
// code and message of a failure. Private to the controller's .cpp files.

#include "services/rpc_error.h"

#include <QString>

#include <exception>
#include <optional>

namespace authtext {

// Shown as written, untranslated: the account calls' common texts.
inline QString noConnection() { return QStringLiteral("Нет соединения с сервером"); }
inline QString generic() { return QStringLiteral("Что-то пошло не так. Попробуйте ещё раз"); }

inline std::optional<RpcError> rpcOf(const std::exception_ptr &failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const RpcError &error) {
        return error;
    } catch (...) {}
    return std::nullopt;
}

/// The gRPC status, or none for a failure that is no RPC status error.
inline std::optional<RpcCode> codeOf(const std::exception_ptr &failure) {
    const std::optional<RpcError> error = rpcOf(failure);
    if (!error) return std::nullopt;
    return error->code;
}

inline QString messageOf(const std::exception_ptr &failure) {
    const std::optional<RpcError> error = rpcOf(failure);
    return error ? error->message : QString();
}

}  // namespace authtext

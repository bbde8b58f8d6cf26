/*
 * Keeps headers in a list searched from the front, so first-set order survives and each key occurs
 * once. Every key is lowered before it is compared or stored.
 */
#include "services/rpc_call_options.h"

void RpcCallOptions::setHeader(QByteArrayView key, QByteArray value) {
    QByteArray lowered = key.toByteArray().toLower();
    for (Header &header : _headers) {
        if (header.first == lowered) {
            header.second = std::move(value);
            return;
        }
    }
    _headers.append({std::move(lowered), std::move(value)});
}

std::optional<QByteArray> RpcCallOptions::header(QByteArrayView key) const {
    const QByteArray lowered = key.toByteArray().toLower();
    for (const Header &header : _headers) {
        if (header.first == lowered) return header.second;
    }
    return std::nullopt;
}

RpcCallOptions RpcCallOptions::mergedOver(const RpcCallOptions &base) const {
    RpcCallOptions merged = base;
    // Laying {b:3, c:4} over {a:1, b:2} gives {a:1, b:3, c:4}: setHeader replaces b in its place
    // and appends c.
    for (const Header &header : _headers) merged.setHeader(header.first, header.second);
    if (_timeout) merged._timeout = _timeout;
    return merged;
}

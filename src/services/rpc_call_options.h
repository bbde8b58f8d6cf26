#pragma once
// Options of one backend call: the headers it sends and how long it may take. Callers build them,
// service clients keep defaults, interceptors add their headers; the RPC bridge applies them.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <chrono>
#include <optional>
#include <utility>

class RpcCallOptions {
public:
    using Header = std::pair<QByteArray, QByteArray>;

    /// Sets header `key` (stored in lower case, as HTTP/2 sends it) to `value`, replacing an
    /// earlier value of the same key in its place; a new key goes to the end.
    void setHeader(QByteArrayView key, QByteArray value);

    /// The value of header `key` (any case), or none.
    std::optional<QByteArray> header(QByteArrayView key) const;

    /// Every header in the order it was first set.
    const QList<Header> &headers() const { return _headers; }

    /// How long the call may take, counted from the moment it starts; none means no deadline.
    std::optional<std::chrono::milliseconds> timeout() const { return _timeout; }
    void setTimeout(std::optional<std::chrono::milliseconds> timeout) { _timeout = timeout; }

    /// These options laid over `base`: base's headers with ours added (ours win on a key that both
    /// have), and our timeout when we have one, else base's.
    RpcCallOptions mergedOver(const RpcCallOptions &base) const;

    bool operator==(const RpcCallOptions &other) const = default;

private:
    QList<Header> _headers;
    std::optional<std::chrono::milliseconds> _timeout;
};

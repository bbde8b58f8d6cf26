#pragma once
// Pieces shared by the part files of MediaCache (media_cache.cpp, media_cache_sign.cpp); not
// for use elsewhere.

#include "services/media_cache.h"

#include "services/load_gate.h"

#include <QNetworkRequest>

/// A gate of the cache: a LoadGate.
struct MediaCache::Gate : LoadGate {};

/// A load that later callers of the same key wait for.
struct MediaCache::SharedLoad {
    Gate gate;
    std::optional<QByteArray> value;
    std::exception_ptr error;
};

/// Callers of freshMediaUrl waiting for the signature of one address.
struct MediaCache::SignWaiter {
    Gate gate;
    QString result;  // empty: no signature, the caller keeps its address
};

namespace media_cache_parts {

/// A request of the cache: no cookies, no reused logins, https-only redirects, the transfer
/// timeout and the environment's roots.
QNetworkRequest requestFor(const QUrl &url, const MediaCacheEnv &env);

}  // namespace media_cache_parts

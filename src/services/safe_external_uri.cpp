/*
 * Parses the text and lets it through only when its scheme is on the fixed list or among the
 * caller's extras.
 */
#include "services/safe_external_uri.h"

std::optional<QUrl> safeExternalUri(const QString &text, const QSet<QString> &extraSchemes) {
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    // Text without a scheme, such as "example.com/a", parses as a relative address and is refused.
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        if (url.host().isEmpty()) return std::nullopt;
        return url;
    }
    if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel")) return url;
    for (const QString &extra : extraSchemes) {
        if (extra.toLower() == scheme) return url;
    }
    return std::nullopt;
}

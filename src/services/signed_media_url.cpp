/*
 * Decides from the text of an address alone, without network access or shared state, whether it
 * needs signing again and whether it may be fetched.
 */
#include "services/signed_media_url.h"

#include <QUrl>
#include <QUrlQuery>

bool mediaUrlStale(const QString &address, qint64 nowSecs) {
    // QUrlQuery needs a parsed URL, so a bare path borrows a host that is never contacted.
    const QUrl url(address.startsWith(QLatin1Char('/')) ? QStringLiteral("https://local") + address : address,
                   QUrl::StrictMode);
    if (!url.isValid()) return true;
    const QUrlQuery query(url);
    const QString expiry = query.queryItemValue(QStringLiteral("e"), QUrl::FullyDecoded);
    const QString signature = query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
    bool isNumber = false;
    const qint64 expiresAt = expiry.toLongLong(&isNumber);
    if (!isNumber || signature.isEmpty()) return true;
    // With now at 1000, an expiry of 1030 is stale and 1031 still passes.
    return !(nowSecs + kSignedUrlMarginSecs < expiresAt);
}

QString signingPathOf(const QString &address) {
    const qsizetype at = address.indexOf(kMediaMarker);
    return at < 0 ? address : address.mid(at);
}

bool isRemoteUrl(const QString &text) { return text.startsWith(QLatin1String("http")); }

bool isHostedMediaUrl(const QString &text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
           text.startsWith(QLatin1Char('/'));
}

bool isRemoteOrBlobUrl(const QString &text) { return isRemoteUrl(text) || text.startsWith(QLatin1String("blob:")); }

bool mayFetchPeerMedia(const QString &reference, const QString &serviceBase) {
    // "//host/x" names another host, and some URL parsers read a backslash as a slash.
    if (reference.startsWith(u'/')) return !reference.startsWith(QLatin1String("//")) && !reference.contains(u'\\');
    if (!reference.startsWith(QLatin1String("https://"))) return false;
    const QUrl url(reference, QUrl::StrictMode);
    const QUrl base(serviceBase);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    return base.scheme() == QLatin1String("https") && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(443) == base.port(443);
}

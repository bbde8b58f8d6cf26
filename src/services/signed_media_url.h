#pragma once
// Signed media addresses: when an address of the service's media store needs a new signature,
// and the small predicates that tell server media, remote and blob addresses apart. The media
// cache's signing batcher, players and the sticker views use them, with the one rule for which
// addresses chosen by other users may be fetched.

#include <QString>

/// The path segment that starts a hosted media file's path in its address.
inline const QString kMediaMarker = QStringLiteral("/media/");

inline constexpr qint64 kSignedUrlMarginSecs = 30;  // a signature this close to expiry is renewed

/// True when `address` needs a new signature: it has no integer "e" with a non-empty "s", or
/// `nowSecs` (seconds since 1970 UTC) plus 30 is not before "e". A path starting with "/" is read
/// against a placeholder host; an unparsable address is stale.
bool mediaUrlStale(const QString &address, qint64 nowSecs);

/// The form the signing endpoint takes: from the first "/media/" to the end (query kept), or the
/// address whole when it has no "/media/".
QString signingPathOf(const QString &address);

/// Starts with "http".
bool isRemoteUrl(const QString &text);
/// Starts with "http://", "https://" or "/".
bool isHostedMediaUrl(const QString &text);
/// `isRemoteUrl`, or starts with "blob:".
bool isRemoteOrBlobUrl(const QString &text);

/// Whether an address another user chose (a sticker, a status, a story background or clip) may
/// be fetched or played: a media path ("/…", not "//", no backslash) or an https address on the
/// origin of `serviceBase` (scheme, host and port), without user info.
bool mayFetchPeerMedia(const QString &reference, const QString &serviceBase);

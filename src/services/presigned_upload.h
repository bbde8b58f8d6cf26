#pragma once
// The presigned-upload module's address rule: how a server media path becomes an address that
// can be fetched. Readers of media (the media cache, media images, players) use it.

#include <QString>

/// A value that starts with "http" unchanged; anything else (a path such as "/media/abc.jpg")
/// with the service's web base in front.
QString absoluteUploadUrl(const QString &path);
/// The same against `base` ("https://host[:port]", no trailing slash).
QString absoluteUploadUrl(const QString &path, const QString &base);

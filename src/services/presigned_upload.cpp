#include "services/presigned_upload.h"

#include "services/grpc_channel.h"
#include "services/signed_media_url.h"

QString absoluteUploadUrl(const QString &path) { return absoluteUploadUrl(path, serverHttpBase()); }

QString absoluteUploadUrl(const QString &path, const QString &base) {
    if (isRemoteUrl(path)) return path;
    return base + path;
}

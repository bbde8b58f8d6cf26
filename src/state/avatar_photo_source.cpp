/*
 * Adapts avatar photo requests to the shared media loader, without owning the images object it
 * works over.
 */
#include "state/avatar_photo_source.h"

#include "services/media_image.h"
#include "services/presigned_upload.h"

namespace {

MediaImage imageFor(const AvatarPhotoRequest &request) {
    // A width of zero or less becomes no width: 96 is passed on, 0 gives nullopt.
    return MediaImage(request.url, request.variant,
                      request.decodeWidth > 0 ? std::optional<int>(request.decodeWidth) : std::nullopt);
}

}  // namespace

MediaAvatarPhotos::MediaAvatarPhotos(MediaImages &images)
    : _images(&images) {}

QString MediaAvatarPhotos::absoluteUrl(const QString &pathOrUrl) const {
    // QPointer reads null once the images object is destroyed.
    return _images ? _images->absoluteUrl(pathOrUrl) : absoluteUploadUrl(pathOrUrl);
}

void MediaAvatarPhotos::load(const AvatarPhotoRequest &request, QObject *context,
                             std::function<void(const QImage &)> done) {
    loadFirstFrame(_images, imageFor(request), context, std::move(done));
}

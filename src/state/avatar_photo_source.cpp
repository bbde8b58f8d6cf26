#include "state/avatar_photo_source.h"

#include "services/media_image.h"
#include "services/presigned_upload.h"
#include "util/log.h"

namespace {

MediaImage imageFor(const AvatarPhotoRequest &request) {
    return MediaImage(request.url, request.variant,
                      request.decodeWidth > 0 ? std::optional<int>(request.decodeWidth) : std::nullopt);
}

/// Loads in the background and hands the first frame to `done` while `context` lives.
QCoro::Task<> deliver(QPointer<MediaImages> images, MediaImage image, QPointer<QObject> context,
                      std::function<void(const QImage &)> done) {
    QImage photo;
    try {
        if (images) {
            const std::shared_ptr<const MediaFrames> frames = co_await images->load(image);
            if (frames) photo = frames->first();
        }
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "avatar photo unavailable:" << e.what();
    } catch (...) {
        qCDebug(lcMedia) << "avatar photo unavailable";
    }
    if (context && done) done(photo);
}

}  // namespace

MediaAvatarPhotos::MediaAvatarPhotos(MediaImages &images) : _images(&images) {}

QString MediaAvatarPhotos::absoluteUrl(const QString &pathOrUrl) const {
    return _images ? _images->absoluteUrl(pathOrUrl) : absoluteUploadUrl(pathOrUrl);
}

void MediaAvatarPhotos::load(const AvatarPhotoRequest &request, QObject *context,
                             std::function<void(const QImage &)> done) {
    const MediaImage image = imageFor(request);
    if (_images) {
        if (const std::shared_ptr<const MediaFrames> frames = _images->cached(image)) {
            done(frames->first());
            return;
        }
    }
    deliver(_images, image, QPointer<QObject>(context), std::move(done));
}

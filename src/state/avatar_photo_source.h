#pragma once
// MediaAvatarPhotos: the photo source of every GradAvatar of a window, over that window's media
// images: the avatar's photo request becomes a MediaImage (rendition and decode width), loaded
// through the window's media cache and its decoded-picture cache.

#include "widgets/grad_avatar.h"

#include <QPointer>

class MediaImages;

class MediaAvatarPhotos : public AvatarPhotoSource {
public:
    explicit MediaAvatarPhotos(MediaImages &images);

    /// `pathOrUrl` against the window cache's service base (absoluteUploadUrl).
    QString absoluteUrl(const QString &pathOrUrl) const override;
    /// Calls `done` with the decoded photo, or a null image when it cannot be had; at once when
    /// the picture is already decoded, never after `context` is gone.
    void load(const AvatarPhotoRequest &request, QObject *context, std::function<void(const QImage &)> done) override;

private:
    QPointer<MediaImages> _images;
};

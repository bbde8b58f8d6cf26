#include "app/window_media.h"

#include "app/module_scope.h"
#include "platform/engine/engine.h"
#include "services/media_cache.h"
#include "services/media_image.h"
#include "state/avatar_photo_source.h"

#include <memory>

namespace {

/// Made after the window's MediaCache, so the scope ends it first.
struct WindowPictures {
    std::unique_ptr<MediaImages> images;
    std::unique_ptr<MediaAvatarPhotos> avatars;
};

WindowPictures &picturesOf(platform::Engine &engine) {
    ModuleScope &scope = ModuleScope::of(engine);
    MediaCache &cache = scope.value<MediaCache>();
    WindowPictures &pictures = scope.value<WindowPictures>();
    if (!pictures.images) {
        pictures.images = std::make_unique<MediaImages>(cache);
        pictures.avatars = std::make_unique<MediaAvatarPhotos>(*pictures.images);
    }
    return pictures;
}

}  // namespace

MediaCache &windowMediaCache(platform::Engine &engine) { return ModuleScope::of(engine).value<MediaCache>(); }

MediaImages &windowMediaImages(platform::Engine &engine) { return *picturesOf(engine).images; }

AvatarPhotoSource &windowAvatarPhotos(platform::Engine &engine) { return *picturesOf(engine).avatars; }

AvatarPhotoSource *avatarPhotosFor(const QWidget *widget) {
    platform::Engine *engine = platform::Engine::of(widget);
    return engine ? &windowAvatarPhotos(*engine) : nullptr;
}

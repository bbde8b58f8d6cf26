#pragma once
// The window's media objects, kept as values of its ModuleScope: the media cache, the decoded
// pictures over it and the avatars' photo source. Views reach them through their engine.

class AvatarPhotoSource;
class GiftAssets;
class MediaCache;
class MediaGate;
class MediaImages;
class QWidget;
class SfxPool;

namespace platform {
class Engine;
class MediaEngine;
}  // namespace platform

MediaCache &windowMediaCache(platform::Engine &engine);
/// The window's calls gate: held while a call uses the media devices.
MediaGate &windowMediaGate(platform::Engine &engine);
/// The window's interface-sound players (at most one per sound, none at rest).
SfxPool &windowSfxPool(platform::Engine &engine);
/// The process's media player engine, set up on first use: assets from the installed data
/// folder, the system roots for https (plus the development backend's in builds without NDEBUG).
platform::MediaEngine &appMediaEngine();
MediaImages &windowMediaImages(platform::Engine &engine);
AvatarPhotoSource &windowAvatarPhotos(platform::Engine &engine);
/// The photo source of the window that holds `widget`; nullptr outside any engine's view.
AvatarPhotoSource *avatarPhotosFor(const QWidget *widget);

/// The window's gift pictures over its media cache.
GiftAssets &windowGiftAssets(platform::Engine &engine);
/// The gift pictures of the window that holds `widget`; outside any engine's view the ones set
/// by setDetachedGiftAssets (tests and the gallery give bytes in memory), else nullptr.
GiftAssets *giftAssetsFor(const QWidget *widget);
/// The gift pictures of views outside any engine's view; null to clear. Not owned.
void setDetachedGiftAssets(GiftAssets *assets);

/// Points the views that reach pictures through a process-wide hook (message rows, markdown
/// bodies) at the media objects of the window that holds them. Called once at start-up.
void installWindowPictures();

/*
 * Gives each window its media objects and connects the views to them. The objects are values of
 * the window's ModuleScope, and the picture and gift sets are built over its MediaCache when first
 * asked for. Views know only their widget: the process-wide hooks find the engine from it, and
 * through the engine the right window's objects. A widget outside any engine gets null, an empty
 * result or, for gifts, the detached set. The media player engine is the exception, being one for
 * the whole process.
 */
#include "app/window_media.h"

#include "app/module_scope.h"
#include "features/chat/bubble/message_bubble.h"
#include "features/news/news.h"
#include "features/stories/stories.h"
#include "platform/engine/engine.h"
#include "services/gift_assets.h"
#include "services/media_cache.h"
#include "services/media_image.h"
#include "platform/files/app_folders.h"
#include "platform/media_player/mpv_media_engine.h"
#include "services/sfx_io.h"
#include "services/signed_media_url.h"
#include "state/avatar_photo_source.h"
#include "state/media_gate.h"
#include "util/assets.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace {

/// Made after the window's MediaCache, so the scope ends it first.
struct WindowGiftPictures {
    // Declared before assets because members are destroyed in reverse order: assets is built on
    // source and has to go first. The same holds for images and avatars in WindowPictures.
    std::unique_ptr<MediaCacheAssetSource> source;
    std::unique_ptr<GiftAssets> assets;
};

// Held as a QPointer, so once the object set here is destroyed, callers get null and not a stale
// address.
QPointer<GiftAssets> &detachedGiftAssets() {
    static QPointer<GiftAssets> assets;
    return assets;
}

/// Made after the window's MediaCache, so the scope ends it first.
struct WindowPictures {
    std::unique_ptr<MediaImages> images;
    std::unique_ptr<MediaAvatarPhotos> avatars;
};

WindowPictures &picturesOf(platform::Engine &engine) {
    ModuleScope &scope = ModuleScope::of(engine);
    // The cache has to be asked for before the pictures. This call makes it if need be, and
    // swapping the two lines could create it second and so end it while the pictures still refer
    // to it.
    MediaCache &cache = scope.value<MediaCache>();
    WindowPictures &pictures = scope.value<WindowPictures>();
    // Only the first call finds this empty. Both members are filled together, so one test covers
    // them, and later calls return the same objects.
    if (!pictures.images) {
        pictures.images = std::make_unique<MediaImages>(cache);
        pictures.avatars = std::make_unique<MediaAvatarPhotos>(*pictures.images);
    }
    return pictures;
}

#ifndef NDEBUG
// mpv takes one file of roots: the system's and the development backend's, written into the
// application's own folder.
QString developmentRoots() {
    // An unset variable, or a path that yields no certificate, gives an empty result and writes no
    // file.
    const QString caPath = QString::fromLocal8Bit(qgetenv("HADREL_DEV_BACKEND_CA"));
    if (caPath.isEmpty()) return {};
    const QList<QSslCertificate> development = QSslCertificate::fromPath(caPath);
    if (development.isEmpty()) return {};
    QByteArray pem;
    for (const QSslCertificate &c : QSslConfiguration::systemCaCertificates() + development) pem += c.toPem();
    const QString dir = platform::AppFolders::applicationSupportDir();
    QDir().mkpath(dir);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an earlier roots file as it was.
    QSaveFile file(QDir(dir).filePath(QStringLiteral("media-roots.pem")));
    if (!file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size() || !file.commit()) {
        qCWarning(lcMedia) << "media roots not written";
        return {};
    }
    return file.fileName();
}
#endif

MediaImages *imagesFor(const QWidget *widget) {
    platform::Engine *engine = platform::Engine::of(widget);
    return engine ? &windowMediaImages(*engine) : nullptr;
}

// Avatars and message media are service objects: a media path, or an address of the service's
// own origin. Anything else a peer put there is asked for only on a public https host (the GIF
// tile's rule), so a message cannot make every viewer probe the local network or fetch in clear.
bool mayRequest(const MediaImages &images, const QString &url) {
    if (!isRemoteUrl(url)) return true;
    const QUrl address(url);
    // Resolving "/" yields the service's own address, whose scheme, host and port are what the
    // given address is compared with.
    const QUrl service(images.absoluteUrl(QStringLiteral("/")));
    if (address.scheme() == service.scheme() && address.host() == service.host() &&
        address.port(443) == service.port(443) && address.userInfo().isEmpty())
        return true;
    return gifAddressAllowed(url);
}

MessageRowPictures rowPicturesFor(const QWidget *widget) {
    MediaImages *found = imagesFor(widget);
    if (!found) return {};
    // The loaders below may run after the window has closed, so they capture this guarded pointer
    // and neither the widget nor the engine.
    const QPointer<MediaImages> images(found);
    MessageRowPictures pictures;
    // Borrowed pointers: the cache and the gate belong to the window's scope and must not be used
    // after it ends, while the media engine belongs to the process.
    pictures.media = &windowMediaCache(*platform::Engine::of(widget));
    pictures.engine = &appMediaEngine();
    pictures.gate = &windowMediaGate(*platform::Engine::of(widget));
    pictures.avatar = [images](const QString &url, int width, QObject *context,
                               std::function<void(const QImage &)> done) {
        // The null test must come first, since mayRequest uses the images to find the service's
        // address. A refusal still calls done, with a null image, so the row is not left waiting.
        if (!images || !mayRequest(*images, url)) return done(QImage());
        const MediaImage image(images->absoluteUrl(url), avatar::sizeVariant(width), width);
        loadFirstFrame(images, image, context, std::move(done));
    };
    // GIF addresses were checked by the row; they are absolute and never re-signed.
    pictures.gif = [images](const QString &url, int width, QObject *context, std::function<void(const QImage &)> done) {
        loadFirstFrame(images, MediaImage(url, std::nullopt, width), context, std::move(done));
    };
    pictures.photo = [images](const QString &url, int width, QObject *context,
                              std::function<void(const QImage &)> done) {
        if (!images || !mayRequest(*images, url)) return done(QImage());
        const SizedMediaImage sized = sizedMediaImage(images->absoluteUrl(url), width, 1.0);
        loadFirstFrame(images, sized.image, context, std::move(done));
    };
    return pictures;
}

void loadMarkdownImage(const QString &src, QObject *context, std::function<void(const QImage &)> done) {
    // The context has two roles: it is passed on to the load, and it must be a widget, because the
    // window is found through it. With no window found, done gets a null image at once.
    MediaImages *images = imagesFor(qobject_cast<QWidget *>(context));
    if (!images) return done(QImage());
    loadFirstFrame(images, MediaImage(images->absoluteUrl(src)), context, std::move(done));
}

}  // namespace

// The hooks are plain functions that look up the window on each call, so one installation serves
// every window, including those opened later.
void installWindowPictures() {
    MessageRowPictures::forWidget = rowPicturesFor;
    story_media::imagesFor = imagesFor;
    setDefaultMarkdownImageLoader(loadMarkdownImage);
}

MediaGate &windowMediaGate(platform::Engine &engine) { return ModuleScope::of(engine).value<MediaGate>(); }

SfxPool &windowSfxPool(platform::Engine &engine) { return ModuleScope::of(engine).value<SfxPool>(); }

platform::MediaEngine &appMediaEngine() {
    platform::MediaEngine &engine = platform::MediaEngine::instance();
    // Makes the options apply once per process; later calls return the engine as it is. It is a
    // plain flag without a lock, so calls have to come from one thread.
    static bool configured = false;
    if (!configured) {
        configured = true;
        // Only the mpv engine takes these options; any other implementation is returned unchanged.
        if (auto *mpv = dynamic_cast<platform::MpvMediaEngine *>(&engine)) {
            platform::MpvEngineOptions options;
            options.assetRoot = Assets::dataDir();
            // Tests and headless runs name mpv's audio output ("null": no sound device).
            options.audioOutput = QString::fromLocal8Bit(qgetenv("HADREL_AUDIO_OUTPUT"));
#ifndef NDEBUG
            options.caFile = developmentRoots();
#endif
            mpv->setOptions(std::move(options));
        }
    }
    return engine;
}

MediaCache &windowMediaCache(platform::Engine &engine) { return ModuleScope::of(engine).value<MediaCache>(); }

MediaImages &windowMediaImages(platform::Engine &engine) { return *picturesOf(engine).images; }

GiftAssets &windowGiftAssets(platform::Engine &engine) {
    ModuleScope &scope = ModuleScope::of(engine);
    // As in picturesOf, the cache is asked for before the set built on it, so that it is also
    // ended after it.
    MediaCache &cache = scope.value<MediaCache>();
    WindowGiftPictures &gifts = scope.value<WindowGiftPictures>();
    if (!gifts.assets) {
        gifts.source = std::make_unique<MediaCacheAssetSource>(cache);
        gifts.assets = std::make_unique<GiftAssets>(*gifts.source);
    }
    return *gifts.assets;
}

GiftAssets *giftAssetsFor(const QWidget *widget) {
    // A window's own set takes precedence; the detached one is consulted only when the widget has
    // no engine.
    if (platform::Engine *engine = platform::Engine::of(widget)) return &windowGiftAssets(*engine);
    return detachedGiftAssets();
}

void setDetachedGiftAssets(GiftAssets *assets) { detachedGiftAssets() = assets; }

// Never a null dereference: picturesOf fills avatars in the same step as images, before it
// returns.
AvatarPhotoSource &windowAvatarPhotos(platform::Engine &engine) { return *picturesOf(engine).avatars; }

AvatarPhotoSource *avatarPhotosFor(const QWidget *widget) {
    platform::Engine *engine = platform::Engine::of(widget);
    return engine ? &windowAvatarPhotos(*engine) : nullptr;
}

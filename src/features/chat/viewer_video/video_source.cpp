/*
 * Collects what a video plays through and turns a media file into a source that a player can open.
 * videoSourceOf tries the address, the path and the bytes in that order; an address is resolved
 * first, and the result, not the original, goes through checkedVideoSource. Unset members of
 * VideoMedia fall back to the process's engine, a gate that is not held and the cache's service
 * base.
 */
#include "features/chat/viewer_video/video_source.h"

#include "features/chat/bubble/inline_video_tile.h"
#include "features/chat/bubble/message_bubble.h"
#include "platform/media_player/video_surface.h"
#include "services/media_cache.h"
#include "state/media_gate.h"
#include "util/log.h"

#include <QDir>
#include <QPointer>

bool VideoMedia::gateHeld() const { return gate && gate->held(); }

platform::MediaEngine &VideoMedia::engineOrProcess() const {
    return engine ? *engine : platform::MediaEngine::instance();
}

VideoMedia VideoMedia::forWidget(const QWidget *widget) {
    VideoMedia media;
    if (!MessageRowPictures::forWidget || !widget) return media;
    const MessageRowPictures pictures = MessageRowPictures::forWidget(widget);
    media.engine = pictures.engine;
    media.gate = pictures.gate;
    media.cache = pictures.media;
    return media;
}

std::optional<platform::MediaSource> checkedVideoSource(const QString &text, const QString &serviceBase) {
    if (text.isEmpty()) return std::nullopt;
    // "/media/a.mp4" is an absolute path on Unix, yet here it names a file of the service, so it
    // must go on to the address check; "/home/u/a.mp4" stays local.
    const bool local = QDir::isAbsolutePath(text) && !text.startsWith(QLatin1String("/media/")) &&
                       !text.contains(QLatin1String("://"));
    if (local) return platform::MediaSource::localFile(QDir::cleanPath(text));
    if (!inlineVideoSourceAllowed(text, serviceBase)) return std::nullopt;
    return platform::MediaSource::fromAddress(text);
}

namespace {

// The parameters are copies because the coroutine can outlive the caller's references. With no
// cache, or one already deleted, the url comes back as it was.
QCoro::Task<QString> viaCache(QPointer<MediaCache> cache, QString url) {
    if (!cache) co_return url;
    const QString resolved = co_await cache->playable(url);
    co_return resolved;
}

}  // namespace

QCoro::Task<std::optional<platform::MediaSource>> videoSourceOf(MediaFile file, VideoMedia media) {
    QString base = media.serviceBase;
    if (base.isEmpty() && media.cache) base = media.cache->env().serviceBase;
    if (file.url && !file.url->isEmpty()) {
        QCoro::Task<QString> signing = media.playable ? media.playable(*file.url) : viaCache(media.cache, *file.url);
        const QString playable = co_await std::move(signing);
        const std::optional<platform::MediaSource> source = checkedVideoSource(playable, base);
        // A refused address ends the search: the file's path and bytes are not tried after it.
        if (!source) qCWarning(lcMedia) << "video: refused an address that is not the service's own";
        co_return source;
    }
    if (file.path && !file.path->isEmpty()) co_return checkedVideoSource(*file.path, base);
    if (file.bytes && !file.bytes->isEmpty()) co_return platform::MediaSource::inMemory(*file.bytes);
    co_return std::nullopt;
}

QCoro::Task<> videoCallUnawaited(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "video call failed:" << e.what();
    }
}

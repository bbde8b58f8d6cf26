#include "platform/media_player/media_player.h"

#include "platform/media_player/mpv_media_engine.h"

#include <QDir>

namespace platform {

namespace {

MediaEngine *installedEngine = nullptr;

}  // namespace

std::optional<MediaSource> MediaSource::fromAddress(const QString &text) {
    static const QLatin1String kHttps("https://");
    static const QLatin1String kAsset("asset:///");
    if (text.startsWith(kHttps, Qt::CaseInsensitive)) {
        if (text.size() == kHttps.size()) return std::nullopt;
        return https(text);
    }
    if (text.startsWith(kAsset)) {
        const QString path = text.mid(kAsset.size());
        if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return std::nullopt;
        const QStringList parts = path.split(QLatin1Char('/'));
        for (const QString &part : parts) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
        }
        return asset(path);
    }
    // A local file is an absolute path written plainly: no scheme, nothing that names another
    // protocol of the engine ("lavfi://", "edl://", "memory://", "file://").
    // "/media/…" is the service's path of a media object, never a folder of this machine.
    if (!QDir::isAbsolutePath(text) || text.contains(QLatin1String("://"))) return std::nullopt;
    if (text.startsWith(QLatin1String("/media/"))) return std::nullopt;
    return localFile(QDir::cleanPath(text));
}

MediaEngine &MediaEngine::instance() {
    if (installedEngine) return *installedEngine;
    static MpvMediaEngine engine;
    return engine;
}

void MediaEngine::setInstance(MediaEngine *engine) { installedEngine = engine; }

}  // namespace platform

// PlaybackService: the cache of audio tags, one load per file key.

#include "services/playback/cover_source_io.h"
#include "state/playback_service.h"
#include "util/log.h"

// The address wins over the path, and name with size is the last resort, as in "a.mp3:1200". Files
// with equal keys share one cache entry.
QString PlaybackService::_tagKey(const MediaFile &file) {
    if (file.url && !file.url->isEmpty()) return *file.url;
    if (file.path && !file.path->isEmpty()) return *file.path;
    return file.name + QLatin1Char(':') + QString::number(file.size);
}

std::optional<TrackTags> PlaybackService::trackTags(const MediaFile &file, const std::optional<QString> &source) {
    const QString key = _tagKey(file);
    const auto it = _tags.constFind(key);
    if (it != _tags.constEnd()) return it.value();
    if (!_disposed && !_tagLoads.contains(key)) {
        // The key goes in before the load starts, because a QCoro task runs at once up to its
        // first suspension and may already remove the key before returning.
        _tagLoads.insert(key);
        _loadTags(key, file, source);
    }
    return std::nullopt;
}

QCoro::Task<> PlaybackService::_loadTags(QString key, MediaFile file, std::optional<QString> source) {
    QPointer<PlaybackService> self(this);
    TrackTags tags;
    try {
        // Bytes already in memory win, and `source` is then not looked at.
        std::optional<QByteArray> bytes = file.bytes;
        if (!bytes && source && !source->isEmpty()) {
            const QString &s = *source;
            const bool remote = s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                                s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                                s.startsWith(QLatin1String("blob:"));
            // Plain http and blob addresses count as remote so that they are not tried as local
            // paths; they end with empty tags.
            if (remote) {
                // Only https goes out, through the window's media path and its limits.
                if (s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) && _env.fetchRemote) {
                    bytes = co_await _env.fetchRemote(s);
                }
            } else if (!s.startsWith(QLatin1String("/media/"))) {
                if (_env.readLocal) bytes = co_await _env.readLocal(s);
                else bytes = co_await readLocalCoverFile(s);
            }
        }
        if (bytes) tags = extractTrackTags(*bytes);
    } catch (const std::exception &e) {
        qCWarning(lcMedia) << "tags not read:" << e.what();
    }
    if (!self) co_return;
    // Empty tags are stored as well, after a failure too, so `trackTags` finds an entry next time
    // and does not start the load again.
    _tags.insert(key, tags);
    _tagLoads.remove(key);
    _notify();
}

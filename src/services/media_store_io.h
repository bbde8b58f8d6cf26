#pragma once
// The media disk store: one flat folder "tolvar_media" inside our private temporary folder,
// shared by every window and every process of the client. The media cache reads and writes it;
// the storage page lists it. File work runs on QtConcurrent; every operation answers on the
// calling (UI) thread and never throws.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

inline constexpr qint64 kMediaStoreLimitBytes = 268'435'456;  // 256 MiB kept after a trim
inline constexpr int kMediaStoreNameMaxLength = 128;

/// One entry of the store listing.
struct CachedMediaFile {
    QString name;
    qint64 size = 0;  // bytes

    bool operator==(const CachedMediaFile &) const = default;
};

/// Gives the next piece of a streamed body, nothing at its end; throws std::runtime_error when
/// the stream breaks or is stopped. Called on the UI thread, one piece at a time.
using MediaChunkSource = std::function<QCoro::Task<std::optional<QByteArray>>()>;

/// Stores `bytes` under `name` (a valid store name, non-empty bytes; anything else does nothing).
/// The bytes go to a part file of their own first and get the name only once complete.
QCoro::Task<> writeMedia(QString name, QByteArray bytes);
/// The stored object, or nothing when it is absent, unreadable or `name` is refused. A read
/// marks the object as just used.
QCoro::Task<std::optional<QByteArray>> readMedia(QString name);
/// Streams `next` into the store under `name`; true when a non-empty object was kept. A broken
/// stream leaves nothing behind.
QCoro::Task<bool> writeMediaStream(QString name, MediaChunkSource next);
/// The path of the non-empty regular file stored under `name`, marked as just used; else nothing.
QCoro::Task<std::optional<QString>> mediaPath(QString name);
/// Deletes the least recently used objects until the store holds at most 256 MiB.
QCoro::Task<> trimMediaCache();
/// Every stored object, largest first (part files are not listed).
QCoro::Task<QList<CachedMediaFile>> listCachedMedia();

namespace media_store_io {

/// Whether `name` may name a stored object: 1 to 128 characters, no "/", "\" or "..", not ".".
bool _safeId(const QString &name);
/// The store folder, made (mode 0700) when missing; empty when it cannot be had. Any thread.
QString storeDir();
/// Whether `fileName` is a write in progress (or one left behind by a killed writer).
bool isPartFile(const QString &fileName);
/// A part file that has not changed for this long belongs to no live writer.
inline constexpr qint64 kStalePartFileSecs = 600;

/// The blocking forms of the operations above, for worker threads (and benchmarks).
bool writeMediaNow(const QString &name, const QByteArray &bytes);
std::optional<QByteArray> readMediaNow(const QString &name);
/// The stored object `name` when it is at most `limit` bytes (no limit when negative); a larger
/// one is not read and sets `tooLarge`.
std::optional<QByteArray> readStoredNow(const QString &name, qint64 limit, bool *tooLarge);
void trimMediaCacheNow(qint64 limitBytes = kMediaStoreLimitBytes);

}  // namespace media_store_io

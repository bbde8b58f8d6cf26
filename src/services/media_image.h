#pragma once
// MediaImage: a picture of the service's media store as views ask for it (address, size
// variant, decode width), its identity for sharing decoded pictures, and MediaImages, the
// window's decoder and decoded-picture cache over its MediaCache.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "services/load_gate.h"

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class MediaCache;

inline constexpr int kMediaVariantSmall = 160;
inline constexpr int kMediaVariantMedium = 512;
inline constexpr int kMediaImageMaxPixels = 4096;

/// The address of the server's smaller rendition of a JPEG or PNG picture (stem, "_", size,
/// "." and the lower-case extension, query kept); the address unchanged for sizes other than
/// 160 and 512, names without such an extension, or names that already are a rendition.
QString mediaVariantUrl(const QString &address, int size);

struct MediaImage {
    QString url;                     // a server media path or an absolute address
    double scale = 1.0;              // always 1.0
    std::optional<int> variant;      // 160 or 512, or none for the full picture
    std::optional<int> decodeWidth;  // pixels, or none for the full size

    MediaImage() = default;
    explicit MediaImage(QString url, std::optional<int> variant = std::nullopt,
                        std::optional<int> decodeWidth = std::nullopt);

    /// absoluteUploadUrl(url), and the variant's address when there is one.
    QString resolvedUrl() const;
    /// mediaCacheKeyOf(resolvedUrl()), or `url` itself when that is empty.
    QString cacheKey() const;
    /// "MediaImage(\"<cacheKey>\")".
    QString toString() const;

    /// Equal for the same object at the same decode width, whatever the signatures.
    bool operator==(const MediaImage &other) const {
        return cacheKey() == other.cacheKey() && decodeWidth == other.decodeWidth;
    }
};

size_t qHash(const MediaImage &image, size_t seed = 0);

/// The decode size for a picture of `intrinsic` size at `decodeWidth`: the shorter side brought
/// down to `decodeWidth`, the longer never above four times it, never enlarged.
QSize mediaDecodeSize(QSize intrinsic, int decodeWidth);

/// A MediaImage shown at a known width: the rendition picked for the pixel width, decoded to fit
/// that width without enlarging.
struct SizedMediaImage {
    MediaImage image;
    int widthPx = 1;

    bool operator==(const SizedMediaImage &) const = default;
};

/// Pixel width = round(logicalSize × devicePixelRatio) clamped to 1..4096; variant 160 up to 160
/// pixels, 512 up to 512, the full picture above.
SizedMediaImage sizedMediaImage(const QString &url, double logicalSize, double devicePixelRatio);

/// A decoded picture: one frame, or the frames of an animated one with their delays.
struct MediaFrames {
    QList<QImage> frames;
    QList<int> delaysMs;  // one per frame; empty for a still picture
    QString label;        // the cache key

    QImage first() const { return frames.isEmpty() ? QImage() : frames.first(); }
    bool isAnimated() const { return frames.size() > 1; }
    qint64 byteCount() const;
};

/// How a picture is to be decoded.
struct MediaDecodeRequest {
    std::optional<int> decodeWidth = std::nullopt;  // the shorter-side rule of mediaDecodeSize
    std::optional<int> fitWidth = std::nullopt;     // scale down to this width (no enlargement)

    bool operator==(const MediaDecodeRequest &) const = default;
};

/// Decodes `bytes` on the calling thread (meant for a worker). Throws std::runtime_error when
/// the data is no picture or the picture is above the allocation limit.
MediaFrames decodeMediaFrames(const QByteArray &bytes, MediaDecodeRequest request, const QString &label);

/// One running load of a FramesCache key: later callers wait on its gate and share its outcome.
struct FramesLoad {
    LoadGate gate;
    std::shared_ptr<const MediaFrames> value;
    std::exception_ptr error;
};

/// Decoded pictures by key, bounded by their bytes (the least recently used leave first), and
/// the loads running for keys not at hand yet, so that one key is loaded once at a time. The
/// owner runs the load itself: `start`, fill the value or the error, `settle` (while the owner
/// lives), then `finishFramesLoad`. UI thread only.
class FramesCache {
public:
    explicit FramesCache(qint64 budgetBytes);
    /// Opens the gates of loads still running, so that their waiters end with "closed".
    ~FramesCache();
    FramesCache(const FramesCache &) = delete;
    FramesCache &operator=(const FramesCache &) = delete;

    /// The picture at hand, made the most recent; null when it is not.
    std::shared_ptr<const MediaFrames> take(const QString &key);
    std::shared_ptr<const MediaFrames> peek(const QString &key) const;
    /// The load running for `key`, or null.
    std::shared_ptr<FramesLoad> running(const QString &key) const { return _pending.value(key); }
    /// Records a new load of `key` (none may be running).
    std::shared_ptr<FramesLoad> start(const QString &key);
    /// Ends `load`'s record and keeps its picture when it has one (a picture above the whole
    /// budget is not kept).
    void settle(const QString &key, const std::shared_ptr<FramesLoad> &load);

    qint64 bytes() const { return _bytes; }
    int count() const { return static_cast<int>(_entries.size()); }

private:
    void _remember(const QString &key, std::shared_ptr<const MediaFrames> frames);

    qint64 _budget;
    qint64 _bytes = 0;
    std::list<std::pair<QString, std::shared_ptr<const MediaFrames>>> _entries;  // most recent first
    QHash<QString, std::list<std::pair<QString, std::shared_ptr<const MediaFrames>>>::iterator> _index;
    QHash<QString, std::shared_ptr<FramesLoad>> _pending;
};

/// Waits for a load another caller runs; its picture, or its failure rethrown.
QCoro::Task<std::shared_ptr<const MediaFrames>> joinFramesLoad(std::shared_ptr<FramesLoad> load);
/// Opens the gate of the caller's own load and gives its picture, or rethrows its failure.
std::shared_ptr<const MediaFrames> finishFramesLoad(const std::shared_ptr<FramesLoad> &load);

/// The window's pictures: bytes from its MediaCache, decoded on QtConcurrent, kept in a cache of
/// decoded pictures keyed by (cacheKey, decode size) and bounded by bytes; loads of one key at
/// the same time share one decode.
class MediaImages : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultBudgetBytes = 96ll << 20;

    explicit MediaImages(MediaCache &cache, qint64 budgetBytes = kDefaultBudgetBytes, QObject *parent = nullptr);
    ~MediaImages() override;

    /// The decoded picture. Throws MediaFetchException (empty bytes: status 0), the cache's
    /// failures, or std::runtime_error when the bytes do not decode.
    QCoro::Task<std::shared_ptr<const MediaFrames>> load(MediaImage image);
    QCoro::Task<std::shared_ptr<const MediaFrames>> load(SizedMediaImage image);
    /// The decoded picture when it is at hand, without loading.
    std::shared_ptr<const MediaFrames> cached(const MediaImage &image) const;

    /// `path` made absolute against the window cache's service base.
    QString absoluteUrl(const QString &path) const;

    qint64 cachedBytes() const { return _frames.bytes(); }
    int cachedCount() const { return _frames.count(); }

private:
    QCoro::Task<std::shared_ptr<const MediaFrames>> _load(MediaImage image, MediaDecodeRequest request, QString key);

    QPointer<MediaCache> _cache;
    FramesCache _frames;
};

/// The loader seam views use for one picture: calls `done` on the UI thread with the first frame
/// of `image`, or a null image when it cannot be had (no `images`, a failed fetch or decode); at
/// once when the picture is already decoded, never after `context` is gone.
void loadFirstFrame(MediaImages *images, MediaImage image, QObject *context, std::function<void(const QImage &)> done);

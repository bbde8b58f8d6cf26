#pragma once
// Addresses of the gift asset files (covers, models, pattern motifs, the feather icon) that the
// service publishes under "/gift-assets/", which size variant of an animated model to ask for,
// the disk key each file is stored under and the few decode widths that views share.
//
// Asset names come from the service: each path segment is percent-encoded, and a name that could
// leave the asset folder or change the request (empty, absolute, a "." or ".." segment, a
// backslash or a control character) has no address at all.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHashFunctions>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "services/media_image.h"

#include <memory>
#include <optional>

class MediaCache;
struct GiftItem;
struct GiftsHome;

/// The version that every asset address carries ("?v=3"); a new one gives new addresses and keys.
inline constexpr int kGiftAssetVersion = 3;

/// The server's web base, "/gift-assets/" and the encoded name; none for a name that is not safe.
std::optional<QString> giftAssetUrl(const QString &name);
/// giftAssetUrl with "?v=" and the asset version: the form every gift image loads.
std::optional<QString> giftAsset(const QString &name);
/// The variant of an animated model drawn at `px` device pixels: ".s.webp" up to 210, ".m.webp"
/// up to 340, the full file above (and for a size that is not a number); ".p.webp" (one still
/// frame) when `still`. A name that does not end in ".webp" comes back unchanged.
QString giftAnimAsset(const QString &name, double px, bool still = false);

/// One gift asset image, known by its address.
struct GiftAssetImage {
    QString url;

    /// The media store's key of the address: "gift_", the part after "/gift-assets/" (the whole
    /// address without one) with "/" as "_" and "?v=" as "_v"; "gift_" and the SHA-256 of the
    /// address in hex when that would be longer than the store takes.
    QString diskKey() const;

    bool operator==(const GiftAssetImage &) const = default;
};

inline size_t qHash(const GiftAssetImage &image, size_t seed = 0) { return qHash(image.url, seed); }

/// Where the bytes of gift assets come from: the window's media cache (disk store first), or
/// bytes in memory in tests and the gallery. Throws when there are none.
class GiftAssetSource {
public:
    virtual ~GiftAssetSource() = default;
    virtual QCoro::Task<QByteArray> fetch(QString address, QString diskKey) = 0;
};

/// The window media cache's `asset` as a source; empty bytes once the cache is gone.
class MediaCacheAssetSource : public GiftAssetSource {
public:
    explicit MediaCacheAssetSource(MediaCache &cache);
    QCoro::Task<QByteArray> fetch(QString address, QString diskKey) override;

private:
    QPointer<MediaCache> _cache;
};

namespace giftassets {

/// The widths images are decoded at.
inline constexpr int kDecodeWidths[] = {96, 256, 512, 960};
/// Decoded gift pictures kept per window.
inline constexpr qint64 kImageBudgetBytes = 64ll << 20;
/// The still models and covers the warm-up decodes, and how many own copies it looks at.
inline constexpr int kStillDecodeWidth = 320;
inline constexpr int kWarmCopies = 24;
inline constexpr int kMotifMinPx = 24;
inline constexpr int kMotifMaxPx = 160;

/// The first decode width that is at least `px`; none above 960 (the image's own size).
std::optional<int> _decodeBucket(double px);

/// An asset address decoded at a width (height in proportion), or at its own size with none.
struct GiftProvider {
    GiftAssetImage image;
    std::optional<int> width;

    bool operator==(const GiftProvider &) const = default;
};
/// `address` (none gives an empty image that never loads) decoded at `width`.
GiftProvider _giftProvider(const std::optional<QString> &address, std::optional<int> width);
/// The pixel size of a pattern motif: (70 × scale in fill mode, else 44 × scale) × `dpr`,
/// rounded and clamped to 24..160.
int _motifPx(bool fill, double scale, double dpr);

}  // namespace giftassets

/// The gift pictures of one window: frames decoded (on QtConcurrent) at the shared widths and
/// kept in a byte-bounded cache with one load per (disk key, width), and the pattern motifs
/// rasterised once per name and pixel size. A motif that failed stays none for the run. UI
/// thread only.
class GiftAssets : public QObject {
    Q_OBJECT
public:
    explicit GiftAssets(GiftAssetSource &source, qint64 budgetBytes = giftassets::kImageBudgetBytes,
                        QObject *parent = nullptr);
    ~GiftAssets() override;

    /// The decoded picture. Throws when the address is empty, the fetch fails or the bytes do
    /// not decode.
    QCoro::Task<std::shared_ptr<const MediaFrames>> image(giftassets::GiftProvider provider);
    /// The decoded picture when it is at hand, without loading.
    std::shared_ptr<const MediaFrames> cached(const giftassets::GiftProvider &provider) const;

    /// The motif raster of pattern `name` at `px` (its longer side); a null image when the name
    /// has no address or the motif cannot be fetched or drawn. Never throws.
    QCoro::Task<QImage> motif(QString name, int px);
    /// The finished motif of that key when there is one (a null image for a failed one).
    std::optional<QImage> cachedMotif(const QString &name, int px) const;

private:
    struct Motif;
    QCoro::Task<> _rasterise(QString key, QString name, int px, std::shared_ptr<Motif> motif);

    GiftAssetSource &_source;
    FramesCache _frames;
    QHash<QString, std::shared_ptr<Motif>> _motifs;  // name@px; never emptied
};

namespace giftassets {

/// Loads `provider` into the window's cache and waits for its first picture or its failure;
/// never fails.
QCoro::Task<> _warmImage(QPointer<GiftAssets> assets, GiftProvider provider);
/// Fetches ahead what the gift screens show first: the feather icon (96), every cover (960 and
/// 256), and of the first 24 own copies each model's still (320, once per model) and pattern
/// motif (at 70 × `dpr`). All run at once; completes when all have ended. Never fails.
QCoro::Task<> warmGiftAssets(QPointer<GiftAssets> assets, GiftsHome home, QList<GiftItem> mine, double dpr);

}  // namespace giftassets

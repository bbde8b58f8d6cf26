/*
 * Turns picture addresses into decoded frames and shares them between callers. A request gets a
 * key from its cache key and decode sizes; _load answers from the decoded pictures, joins a load
 * already running for that key, or fetches the bytes and decodes them on a worker. The loader must
 * store its value or error before the gate opens, because waiting callers read the same record.
 * The cache and its running loads are plain unlocked state, touched on the UI thread, while
 * decodeMediaFrames works only on its arguments and can run elsewhere.
 */
#include "services/media_image.h"

#include "services/media_cache.h"
#include "services/load_gate.h"
#include "services/presigned_upload.h"
#include "services/signed_media_url.h"
#include "util/log.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QImageReader>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Decoded pixels one picture may take: a larger one is refused before it is decoded.
constexpr qint64 kDecodeLimitBytes = 256ll << 20;
// Frames past this count are dropped; the animation is kept with those read so far.
constexpr int kMaxAnimationFrames = 600;

// Zero stands for an absent width, so a key looks like "name|0|200" for a fit width of 200. The
// same picture requested with and without a fit width therefore takes two separate entries.
QString decodeKeyOf(const QString &cacheKey, const MediaDecodeRequest &request) {
    return cacheKey + QLatin1Char('|') + QString::number(request.decodeWidth.value_or(0)) + QLatin1Char('|') +
           QString::number(request.fitWidth.value_or(0));
}

// The height is rounded up: 1000 × 333 at width 200 has the factor 0.2 and becomes 200 × 67.
QSize fitSize(QSize intrinsic, int width) {
    if (intrinsic.width() <= width) return intrinsic;
    const double s = static_cast<double>(width) / intrinsic.width();
    return {std::max(1, width), std::max(1, static_cast<int>(std::ceil(intrinsic.height() * s)))};
}

}  // namespace

// For size 160, a name "photo.JPG?x=1" after the marker becomes "photo_160.jpg?x=1". The query is
// split off first, so that a dot inside it is not mistaken for the start of the extension.
QString mediaVariantUrl(const QString &address, int size) {
    if (size != kMediaVariantSmall && size != kMediaVariantMedium) return address;
    const qsizetype at = address.indexOf(kMediaMarker);
    if (at < 0) return address;
    const QString prefix = address.left(at + kMediaMarker.size());
    const QString rest = address.mid(at + kMediaMarker.size());
    const qsizetype queryAt = rest.indexOf(QLatin1Char('?'));
    const QString name = queryAt < 0 ? rest : rest.left(queryAt);
    const QString query = queryAt < 0 ? QString() : rest.mid(queryAt);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both a name without a dot and one that starts with its only dot, which has no stem to
    // extend.
    if (dot <= 0) return address;
    const QString stem = name.left(dot);
    const QString extension = name.mid(dot + 1).toLower();
    static const QRegularExpression sized(QStringLiteral("_\\d+$"));
    if (extension != QLatin1String("jpg") && extension != QLatin1String("jpeg") && extension != QLatin1String("png"))
        return address;
    // Any stem ending in an underscore and digits counts as already sized, whatever the number, so
    // "scan_2.jpg" is left alone too.
    if (sized.match(stem).hasMatch()) return address;
    return prefix + stem + QLatin1Char('_') + QString::number(size) + QLatin1Char('.') + extension + query;
}

MediaImage::MediaImage(QString imageUrl, std::optional<int> imageVariant, std::optional<int> imageDecodeWidth)
    : url(std::move(imageUrl)),
      variant(imageVariant),
      decodeWidth(imageDecodeWidth) {}

QString MediaImage::resolvedUrl() const {
    const QString absolute = absoluteUploadUrl(url);
    return variant ? mediaVariantUrl(absolute, *variant) : absolute;
}

// The fallback keeps addresses without a cache key apart from one another; otherwise they would
// all share the empty key.
QString MediaImage::cacheKey() const {
    const QString key = mediaCacheKeyOf(resolvedUrl());
    return key.isEmpty() ? url : key;
}

QString MediaImage::toString() const { return QStringLiteral("MediaImage(\"%1\")").arg(cacheKey()); }

// The variant takes part through cacheKey. Equality ignores scale, so equal images hash alike only
// as long as scale keeps its one value, 1.0.
size_t qHash(const MediaImage &image, size_t seed) {
    return qHashMulti(seed, image.cacheKey(), image.scale, image.decodeWidth.value_or(-1));
}

// The smallest of the three factors wins. At decodeWidth 500, 4000 × 2000 gives min(0.25, 0.5, 1)
// and becomes 1000 × 500. At 250, a panorama of 8000 × 500 gives min(0.5, 0.125, 1), so the
// long-side limit decides and it becomes 1000 × 63.
QSize mediaDecodeSize(QSize intrinsic, int decodeWidth) {
    const int w = intrinsic.width();
    const int h = intrinsic.height();
    if (w <= 0 || h <= 0 || decodeWidth <= 0) return intrinsic;
    const double s =
        std::min({static_cast<double>(decodeWidth) / std::min(w, h), 4.0 * decodeWidth / std::max(w, h), 1.0});
    return {std::max(1, static_cast<int>(std::ceil(w * s))), std::max(1, static_cast<int>(std::ceil(h * s)))};
}

SizedMediaImage sizedMediaImage(const QString &url, double logicalSize, double devicePixelRatio) {
    const double exact = logicalSize * devicePixelRatio;
    // The cap at 1e9 comes before the cast because a larger double may not fit an int; infinity
    // and NaN end up as 1 pixel.
    const int pixels = std::clamp(static_cast<int>(std::isfinite(exact) ? std::min(std::round(exact), 1e9) : 1.0), 1,
                                  kMediaImageMaxPixels);
    // A size of 48 at ratio 2 needs 96 pixels and picks the 160 variant; 300 at ratio 2 needs 600,
    // so the variant stays empty and the full picture is decoded down to 600.
    std::optional<int> variant;
    if (pixels <= kMediaVariantSmall) {
        variant = kMediaVariantSmall;
    } else if (pixels <= kMediaVariantMedium) {
        variant = kMediaVariantMedium;
    }
    return {MediaImage(url, variant), pixels};
}

qint64 MediaFrames::byteCount() const {
    qint64 total = 0;
    for (const QImage &frame : frames) total += frame.sizeInBytes();
    return total;
}

MediaFrames decodeMediaFrames(const QByteArray &bytes, MediaDecodeRequest request, const QString &label) {
    // QBuffer wants a non-const array; this copy shares its data with `bytes` until one of them is
    // changed.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize intrinsic = reader.size();
    if (!intrinsic.isValid() || intrinsic.isEmpty()) throw std::runtime_error("media image: not a picture");
    QSize target = intrinsic;
    if (request.decodeWidth) target = mediaDecodeSize(intrinsic, *request.decodeWidth);
    // The fit is applied to the outcome of the decodeWidth rule, so when both are set the width
    // obeys both.
    if (request.fitWidth) target = fitSize(target, *request.fitWidth);
    // A count of 0 means the reader cannot tell the number of frames, so anything but exactly 1 is
    // read as a possible animation.
    const bool isAnimated = reader.supportsAnimation() && reader.imageCount() != 1;
    // Judged on the scaled size at 4 bytes per pixel, so a huge picture requested small can pass.
    // The running total below applies the same limit to all frames of an animation together.
    const qint64 frameBytes = static_cast<qint64>(target.width()) * target.height() * 4;
    if (frameBytes > kDecodeLimitBytes) throw std::runtime_error("media image: above the decode limit");
    if (target != intrinsic) reader.setScaledSize(target);

    MediaFrames result;
    result.label = label;
    qint64 total = 0;
    do {
        QImage frame = reader.read();
        // A frame that fails later in an animation ends the reading but keeps the frames before
        // it; only a failure on the very first one leads to the exception below.
        if (frame.isNull()) break;
        total += frame.sizeInBytes();
        if (total > kDecodeLimitBytes) throw std::runtime_error("media image: above the decode limit");
        result.frames.append(std::move(frame));
        // Read right after its frame, so both lists keep the same length; a negative delay, which
        // signals an error, becomes 0.
        if (isAnimated) result.delaysMs.append(std::max(0, reader.nextImageDelay()));
    } while (isAnimated && result.frames.size() < kMaxAnimationFrames && reader.canRead());
    if (result.frames.isEmpty()) throw std::runtime_error("media image: " + reader.errorString().toStdString());
    // A supposed animation that held a single frame is stored as a still picture, which has no
    // delays.
    if (!isAnimated || result.frames.size() == 1) result.delaysMs.clear();
    return result;
}

FramesCache::FramesCache(qint64 budgetBytes)
    : _budget(budgetBytes) {}

FramesCache::~FramesCache() {
    // These records have neither value nor error yet, which joinFramesLoad reports as closed.
    for (const auto &pending : std::as_const(_pending)) pending->gate.open();
}

std::shared_ptr<const MediaFrames> FramesCache::take(const QString &key) {
    const auto found = _index.constFind(key);
    if (found == _index.constEnd()) return nullptr;
    // splice moves the node without invalidating iterators, so the one stored in _index stays
    // correct.
    _entries.splice(_entries.begin(), _entries, *found);
    return _entries.front().second;
}

// Leaves the order of use untouched, so looking at a picture this way does not protect it from
// eviction.
std::shared_ptr<const MediaFrames> FramesCache::peek(const QString &key) const {
    const auto found = _index.constFind(key);
    return found == _index.constEnd() ? nullptr : (*found)->second;
}

std::shared_ptr<FramesLoad> FramesCache::start(const QString &key) {
    auto load = std::make_shared<FramesLoad>();
    _pending.insert(key, load);
    return load;
}

void FramesCache::settle(const QString &key, const std::shared_ptr<FramesLoad> &load) {
    // The record is removed only if it still belongs to this load, so a different load recorded
    // under the same key survives.
    if (_pending.value(key) == load) _pending.remove(key);
    // Failures are not remembered; the next request for the key starts afresh.
    if (load->value) _remember(key, load->value);
}

// Keeps _entries, _index and _bytes in step: each entry has one index item, and _bytes is the sum
// of all byteCount values. The stored pictures are const, so the amount subtracted on removal
// equals the amount once added.
void FramesCache::_remember(const QString &key, std::shared_ptr<const MediaFrames> frames) {
    const qint64 size = frames->byteCount();
    if (size > _budget) return;  // larger than the whole cache: the caller keeps its copy
    if (const auto found = _index.constFind(key); found != _index.constEnd()) {
        _bytes -= (*found)->second->byteCount();
        _entries.erase(*found);
        _index.remove(key);
    }
    _entries.emplace_front(key, std::move(frames));
    _index.insert(key, _entries.begin());
    _bytes += size;
    // Evicts from the old end. With a budget of 96, entries of 60 and an older 30, adding 20 makes
    // 110; the 30 leaves and 80 remain. The new entry is in front and fits the budget alone, so it
    // is never the one removed. Callers holding an evicted picture keep it alive through their
    // shared pointer.
    while (_bytes > _budget && !_entries.empty()) {
        _bytes -= _entries.back().second->byteCount();
        _index.remove(_entries.back().first);
        _entries.pop_back();
    }
}

QCoro::Task<std::shared_ptr<const MediaFrames>> joinFramesLoad(std::shared_ptr<FramesLoad> load) {
    while (!load->gate.isOpen()) co_await load->gate.opened();
    // Every waiter gets the same stored exception as the caller that ran the load.
    if (load->error) std::rethrow_exception(load->error);
    if (!load->value) throw std::runtime_error("media image: closed");
    // A copy: co_return of an lvalue moves from it, which would empty the load other callers read.
    std::shared_ptr<const MediaFrames> joined = load->value;
    co_return joined;
}

// Call this only after value or error is set, since opening the gate lets the waiters read them.
std::shared_ptr<const MediaFrames> finishFramesLoad(const std::shared_ptr<FramesLoad> &load) {
    load->gate.open();
    if (load->error) std::rethrow_exception(load->error);
    return load->value;
}

MediaImages::MediaImages(MediaCache &cache, qint64 budgetBytes, QObject *parent)
    : QObject(parent),
      _cache(&cache),
      _frames(budgetBytes) {
    setObjectName(QStringLiteral("MediaImages"));
}

MediaImages::~MediaImages() = default;

QString MediaImages::absoluteUrl(const QString &path) const {
    return _cache ? _cache->absoluteUrl(path) : absoluteUploadUrl(path);
}

// Finds only pictures loaded without a fit width, because the key built here has 0 in that place.
std::shared_ptr<const MediaFrames> MediaImages::cached(const MediaImage &image) const {
    return _frames.peek(decodeKeyOf(image.cacheKey(), {.decodeWidth = image.decodeWidth}));
}

QCoro::Task<std::shared_ptr<const MediaFrames>> MediaImages::load(MediaImage image) {
    const MediaDecodeRequest request{.decodeWidth = image.decodeWidth};
    // The key has to be computed before `image` is moved into _load.
    const QString key = decodeKeyOf(image.cacheKey(), request);
    co_return co_await _load(std::move(image), request, key);
}

QCoro::Task<std::shared_ptr<const MediaFrames>> MediaImages::load(SizedMediaImage image) {
    const MediaDecodeRequest request{.decodeWidth = image.image.decodeWidth, .fitWidth = image.widthPx};
    const QString key = decodeKeyOf(image.image.cacheKey(), request);
    co_return co_await _load(std::move(image.image), request, key);
}

QCoro::Task<std::shared_ptr<const MediaFrames>> MediaImages::_load(MediaImage image, MediaDecodeRequest request,
                                                                   QString key) {
    // Copies of the shared pointers throughout: co_return of an lvalue moves from it, which
    // would empty the cache entry that other callers still read.
    if (std::shared_ptr<const MediaFrames> hit = _frames.take(key)) co_return hit;
    // Nothing suspends between this check and start() below, so two callers cannot both begin a
    // load of the same key.
    if (const std::shared_ptr<FramesLoad> running = _frames.running(key)) co_return co_await joinFramesLoad(running);
    // This object may be destroyed while the coroutine is suspended; `self` is then null and the
    // members must not be touched.
    QPointer self(this);
    const std::shared_ptr<FramesLoad> pending = _frames.start(key);
    try {
        if (!_cache) throw std::runtime_error("media image: no media cache");
        // Follows the steps of resolvedUrl, but makes the address absolute through the cache in
        // use.
        const QString absolute = _cache->absoluteUrl(image.url);
        const QString address = image.variant ? mediaVariantUrl(absolute, *image.variant) : absolute;
        const QByteArray bytes = co_await _cache->bytes(address);
        if (bytes.isEmpty()) throw MediaFetchException(image.url, 0);
        const QString label = image.cacheKey();
        // The worker gets copies of its arguments and no pointer to this object, so it can outlive
        // the window's picture cache.
        QFuture<MediaFrames> decoded = QtConcurrent::run(decodeMediaFrames, bytes, request, label);
        MediaFrames frames = co_await decoded;
        pending->value = std::make_shared<const MediaFrames>(std::move(frames));
    } catch (...) {
        // Stored rather than thrown on, because the record must still be settled and the gate
        // opened, or waiters would hang.
        pending->error = std::current_exception();
    }
    // When the owner is gone, the destructor of FramesCache has already opened the gate. This
    // caller still gets its picture from the local record, as it does when the picture is too
    // large to be cached.
    if (self) _frames.settle(key, pending);
    std::shared_ptr<const MediaFrames> loaded = finishFramesLoad(pending);
    co_return loaded;
}

namespace {

// Nobody awaits this task, so failures are logged here and end as a null picture instead of
// leaving the coroutine.
QCoro::Task<> deliverFirstFrame(QPointer<MediaImages> images, MediaImage image, QPointer<QObject> context,
                                std::function<void(const QImage &)> done) {
    QImage picture;
    try {
        if (images) {
            const std::shared_ptr<const MediaFrames> frames = co_await images->load(image);
            if (frames) picture = frames->first();
        }
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "picture unavailable:" << e.what();
    } catch (...) {
        qCDebug(lcMedia) << "picture unavailable";
    }
    // Checked after the wait, since the context may have gone in the meantime. A context that was
    // null from the start also means no call, so a delivery after loading needs a real one.
    if (context && done) done(picture);
}

}  // namespace

void loadFirstFrame(MediaImages *images, MediaImage image, QObject *context, std::function<void(const QImage &)> done) {
    if (!done) return;
    if (!images) {
        done(QImage());
        return;
    }
    // On a hit, `done` runs before this function returns, so callers must be ready for that.
    if (const std::shared_ptr<const MediaFrames> frames = images->cached(image)) {
        done(frames->first());
        return;
    }
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    deliverFirstFrame(QPointer<MediaImages>(images), std::move(image), QPointer<QObject>(context), std::move(done));
}

/*
 * Turns gift asset names into versioned addresses, then fetches, decodes and caches the pictures
 * behind them. Pictures go through image, which answers from the cache, joins a running load or
 * starts one. Pattern motifs go through motif, which starts one _rasterise per name and size and
 * has its callers wait on a shared gate. warmGiftAssets drives both paths ahead of time. A load
 * can outlast the GiftAssets object, so image and _rasterise hold a QPointer to it and check it
 * after the fetch.
 */
#include "services/gift_assets.h"

#include "models/gifts.h"
#include "services/grpc_channel.h"
#include "services/media_cache.h"
#include "services/media_store_io.h"
#include "util/log.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QPainter>
#include <QSet>
#include <QStringList>
#include <QSvgRenderer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <vector>

namespace giftassets {

/// Whether a service-supplied name can stand in the asset path as it is meant to.
bool safeName(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control) return false;
    // Whole segments are compared: "a/../b" is refused, while "a..b" passes.
    for (const QString &segment : name.split(QLatin1Char('/')))
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
    return true;
}

std::optional<int> _decodeBucket(double px) {
    // The widths ascend, so the first match is the smallest that suffices: 48 gives 96, 300 gives
    // 512, 961 gives none.
    for (const int width : kDecodeWidths)
        if (width >= px) return width;
    return std::nullopt;
}

}  // namespace giftassets

std::optional<QString> giftAssetUrl(const QString &name) {
    if (!giftassets::safeName(name)) return std::nullopt;
    QStringList segments;
    // Encoded segment by segment, because encoding the whole name would turn its slashes into %2F.
    for (const QString &segment : name.split(QLatin1Char('/')))
        segments.append(QString::fromLatin1(QUrl::toPercentEncoding(segment)));
    return serverHttpBase() + QStringLiteral("/gift-assets/") + segments.join(QLatin1Char('/'));
}

std::optional<QString> giftAsset(const QString &name) {
    const std::optional<QString> url = giftAssetUrl(name);
    if (!url) return std::nullopt;
    return *url + QStringLiteral("?v=") + QString::number(kGiftAssetVersion);
}

QString giftAnimAsset(const QString &name, double px, bool still) {
    const QLatin1String webp(".webp");
    if (!name.endsWith(webp)) return name;
    const QString stem = name.chopped(webp.size());
    // The still frame has a single size, so px plays no part here.
    if (still) return stem + QStringLiteral(".p.webp");
    // A NaN fails every comparison and would otherwise end up as the ".m.webp" variant. At 200 px
    // "cat.webp" becomes "cat.s.webp".
    if (std::isnan(px) || px > 340) return name;
    return stem + (px <= 210 ? QStringLiteral(".s.webp") : QStringLiteral(".m.webp"));
}

// An address ending in "/gift-assets/models/cat.webp?v=3" gives "gift_models_cat.webp_v3".
QString GiftAssetImage::diskKey() const {
    const QLatin1String folder("/gift-assets/");
    const qsizetype at = url.indexOf(folder);
    QString rest = at < 0 ? url : url.mid(at + folder.size());
    rest.replace(QLatin1Char('/'), QLatin1Char('_'));
    rest.replace(QLatin1String("?v="), QLatin1String("_v"));
    const QString key = QStringLiteral("gift_") + rest;
    // A key that _safeId refuses takes the hash as well, not only one that is too long. The hash
    // covers the full address, version included.
    if (key.size() <= kMediaStoreNameMaxLength && media_store_io::_safeId(key)) return key;
    return QStringLiteral("gift_") +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

MediaCacheAssetSource::MediaCacheAssetSource(MediaCache &cache)
    : _cache(&cache) {}

QCoro::Task<QByteArray> MediaCacheAssetSource::fetch(QString address, QString diskKey) {
    if (!_cache) co_return QByteArray();
    co_return co_await _cache->asset(std::move(address), std::move(diskKey));
}

namespace giftassets {

GiftProvider _giftProvider(const std::optional<QString> &address, std::optional<int> width) {
    return {GiftAssetImage{address.value_or(QString())}, width};
}

int _motifPx(bool fill, double scale, double dpr) {
    const double px = (fill ? 70.0 : 44.0) * scale * dpr;
    // Clamping does not remove a NaN, and rounding one has no defined result. Otherwise 44 × 1 × 2
    // gives 88, and 70 × 1.5 × 2 = 210 is cut to 160.
    if (!std::isfinite(px)) return kMotifMinPx;
    return static_cast<int>(std::lround(std::clamp(px, double(kMotifMinPx), double(kMotifMaxPx))));
}

/// The decoded-picture key of a provider: its disk key and its width (0 for its own size).
QString framesKeyOf(const GiftProvider &provider) {
    // The width is part of the key, so one file decoded at 256 and at 960 takes two entries.
    return provider.image.diskKey() + QLatin1Char('|') + QString::number(provider.width.value_or(0));
}

/// The motif drawn from SVG bytes with its longer side at `px`; a null image when the bytes are
/// no picture. Runs on a worker.
QImage rasteriseMotif(const QByteArray &bytes, int px) {
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) return {};
    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty()) size = renderer.defaultSize();
    if (size.isEmpty()) return {};
    // A 200 × 100 view box at px 80 gives s = 0.4 and an image of 80 × 40.
    const double s = px / std::max(size.width(), size.height());
    // A very thin drawing could round to 0, and an image with a zero side is null.
    const int w = std::max(1, static_cast<int>(std::lround(size.width() * s)));
    const int h = std::max(1, static_cast<int>(std::lround(size.height() * s)));
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    // A new QImage holds uninitialised pixels, which would show through wherever the drawing
    // leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size.width() * s, size.height() * s));
    return image;
}

}  // namespace giftassets

// Shared by the map, the running _rasterise and the waiting requests, so it outlives the
// GiftAssets object when one of them still needs it.
struct GiftAssets::Motif {
    LoadGate gate;
    QImage image;  // null while pending and after a failure
};

GiftAssets::GiftAssets(GiftAssetSource &source, qint64 budgetBytes, QObject *parent)
    : QObject(parent),
      _source(source),
      _frames(budgetBytes) {
    setObjectName(QStringLiteral("GiftAssets"));
}

GiftAssets::~GiftAssets() {
    // Lets requests still waiting in motif finish now, with a null image if nothing has been drawn
    // yet.
    for (const auto &motif : std::as_const(_motifs)) motif->gate.open();
}

std::shared_ptr<const MediaFrames> GiftAssets::cached(const giftassets::GiftProvider &provider) const {
    return _frames.peek(giftassets::framesKeyOf(provider));
}

QCoro::Task<std::shared_ptr<const MediaFrames>> GiftAssets::image(giftassets::GiftProvider provider) {
    if (provider.image.url.isEmpty()) throw std::runtime_error("gift asset: no address");
    const QString key = giftassets::framesKeyOf(provider);
    // Nothing suspends between these lookups and start below when both miss, so no other request
    // can begin the same load in between.
    if (std::shared_ptr<const MediaFrames> hit = _frames.take(key)) co_return hit;
    if (const std::shared_ptr<FramesLoad> running = _frames.running(key)) co_return co_await joinFramesLoad(running);
    QPointer self(this);
    const std::shared_ptr<FramesLoad> pending = _frames.start(key);
    try {
        const QByteArray bytes = co_await _source.fetch(provider.image.url, provider.image.diskKey());
        if (!self) throw std::runtime_error("gift asset: closed");
        if (bytes.isEmpty()) throw std::runtime_error("gift asset: no bytes");
        const MediaDecodeRequest request{.fitWidth = provider.width};
        QFuture<MediaFrames> decoded = QtConcurrent::run(decodeMediaFrames, bytes, request, key);
        MediaFrames frames = co_await decoded;
        pending->value = std::make_shared<const MediaFrames>(std::move(frames));
    } catch (...) {
        // Stored rather than thrown here, so that a failed load is settled below just like a
        // successful one.
        pending->error = std::current_exception();
    }
    // The cache is a member and is gone once self is null; pending is held by this coroutine and
    // stays valid.
    if (self) _frames.settle(key, pending);
    std::shared_ptr<const MediaFrames> loaded = finishFramesLoad(pending);
    co_return loaded;
}

std::optional<QImage> GiftAssets::cachedMotif(const QString &name, int px) const {
    const std::shared_ptr<Motif> motif = _motifs.value(name + QLatin1Char('@') + QString::number(px));
    // A closed gate means not finished and gives none, which keeps a pending motif apart from a
    // failed one, whose image is null.
    if (!motif || !motif->gate.isOpen()) return std::nullopt;
    return motif->image;
}

QCoro::Task<QImage> GiftAssets::motif(QString name, int px) {
    const QString key = name + QLatin1Char('@') + QString::number(px);
    std::shared_ptr<Motif> motif = _motifs.value(key);
    if (!motif) {
        // Stored before it runs, so that every later request of the key shares this one.
        motif = std::make_shared<Motif>();
        _motifs.insert(key, motif);
        // Not awaited: the task runs on by itself, owns copies of its arguments and reports
        // through the gate.
        _rasterise(key, name, px, motif);
    }
    while (!motif->gate.isOpen()) co_await motif->gate.opened();
    QImage image = motif->image;
    co_return image;
}

QCoro::Task<> GiftAssets::_rasterise(QString key, QString name, int px, std::shared_ptr<Motif> motif) {
    QPointer self(this);
    try {
        const std::optional<QString> address = giftAsset(name);
        if (address) {
            const GiftAssetImage image{*address};
            const QByteArray bytes = co_await _source.fetch(*address, image.diskKey());
            // With the window gone or no bytes, the worker is spared and the image stays null.
            if (self && !bytes.isEmpty()) {
                QFuture<QImage> drawn = QtConcurrent::run(giftassets::rasteriseMotif, bytes, px);
                motif->image = co_await drawn;
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcMedia) << "gift motif unavailable:" << key << e.what();
    } catch (...) {
        qCDebug(lcMedia) << "gift motif unavailable:" << key;
    }
    // Reached on every path, failures included; a gate left closed would keep the requests in
    // motif waiting.
    motif->gate.open();
}

namespace giftassets {

QCoro::Task<> _warmImage(QPointer<GiftAssets> assets, GiftProvider provider) {
    if (!assets) co_return;
    try {
        co_await assets->image(std::move(provider));
    } catch (...) {
        // A missing picture shows its view's fallback later; the warm-up only fills the cache.
    }
}

// Needs no catch of its own, since _rasterise turns its failures into a null image.
QCoro::Task<> warmMotif(QPointer<GiftAssets> assets, QString name, int px) {
    if (assets) co_await assets->motif(std::move(name), px);
}

// Takes the lists by value, so they stay valid while the coroutine is suspended.
QCoro::Task<> warmGiftAssets(QPointer<GiftAssets> assets, GiftsHome home, QList<GiftItem> mine, double dpr) {
    if (!assets) co_return;
    std::vector<QCoro::Task<>> loads;
    // A QCoro task starts when it is called, so filling this vector already runs the loads.
    loads.push_back(_warmImage(assets, _giftProvider(giftAsset(QStringLiteral("feather.webp")), _decodeBucket(48))));
    for (const GiftCollection &collection : std::as_const(home.collections)) {
        if (collection.cover.isEmpty()) continue;
        loads.push_back(_warmImage(assets, _giftProvider(giftAsset(collection.cover), 960)));
        loads.push_back(_warmImage(assets, _giftProvider(giftAsset(collection.cover), 256)));
    }
    // The same result as _motifPx in fill mode at scale 1, so that a later request finds the same
    // key: dpr 2 gives 140, and dpr 3 gives 210, cut to 160.
    const int motifPx = static_cast<int>(std::lround(std::clamp(70.0 * dpr, double(kMotifMinPx), double(kMotifMaxPx))));
    QSet<QString> models;
    for (qsizetype i = 0; i < std::min<qsizetype>(mine.size(), kWarmCopies); ++i) {
        const GiftItem &copy = mine[i];
        const QString model = copy.model.asset;
        if (!model.isEmpty() && !models.contains(model)) {
            models.insert(model);
            // The size 0 is ignored because a still is asked for.
            loads.push_back(
                _warmImage(assets, _giftProvider(giftAsset(giftAnimAsset(model, 0, true)), kStillDecodeWidth)));
        }
        // Repeated patterns need no set like the models: motif shares one raster per key.
        if (!copy.pattern.asset.isEmpty()) loads.push_back(warmMotif(assets, copy.pattern.asset, motifPx));
    }
    // Only waits; the order does not delay any load.
    for (QCoro::Task<> &load : loads) co_await std::move(load);
}

}  // namespace giftassets

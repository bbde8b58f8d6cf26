/*
 * Draws stickers (glyphs, SVG, Lottie and raster pictures, inline or fetched by reference) and
 * caches what they decode to. paint() does not wait for a raster decode, a Lottie parse or a
 * fetch: it starts the work, answers pending, and a paint after the ready signal finds the result.
 * Workers only return values; the caches change in paint and in the handlers that run when a
 * worker finishes. Entries are keyed by a digest of the content, plus the pixel size where pixels
 * are stored, so equal texts share one result. Failures are remembered too, which keeps bad input
 * from being tried again at every paint.
 */
#include "features/stickers/stickers.h"

#include "services/media_cache.h"
#include "services/media_image.h"
#include "services/signed_media_url.h"
#include "util/sticker_raster.h"
#include "util/text_style.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QRandomGenerator>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

using stickers::Drawing;

namespace {

constexpr qsizetype kStickerMemoEntries = 4096;
constexpr qsizetype kStickerMemoChars = 32 * 1024 * 1024;
// Counts pictures, not bytes: one entry is a digest at one pixel size with all its frames.
constexpr int kStickerRasterEntries = 256;
// A longer animation is cut to its first 240 frames and loops over those.
constexpr int kMaxStickerGifFrames = 240;

// The contain fit of `size` in `box`, centred.
QRectF fitStickerIn(const QRectF &box, QSizeF size) {
    // An empty size has no aspect ratio to keep, so the whole box is used. Otherwise a 200 x 100
    // picture in a 64 x 64 box becomes 64 x 32, placed 16 below the top.
    if (size.isEmpty()) return box;
    const QSizeF fit = size.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
}

// The lists run in parallel: delaysMs[i] is how long frames[i] stays. Where a delay is missing,
// the drawing code takes 100 ms.
struct DecodedSticker {
    QList<QImage> frames;
    QList<int> delaysMs;
};

// A raster picture decoded to fit `px` a side, on a worker; nothing for input that is too large,
// no picture, or above the decoder's allocation limit.
std::optional<DecodedSticker> decodeRasterNow(const QByteArray &bytes, int px) {
    if (!sticker_raster::withinLimits(bytes)) return std::nullopt;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // Asks for the picture's dimensions before the full decode, since the target width depends on
    // the aspect ratio.
    const QSize own = QImageReader(&buffer).size();
    if (!own.isValid() || own.isEmpty()) return std::nullopt;
    // The decoder is given a width, so a tall picture needs a smaller one for its height to fit.
    // For px = 64, a 100 x 200 picture gets 64 * 100 / 200 = 32 and comes out 32 x 64. The minimum
    // of 1 covers very narrow pictures, where the division gives 0.
    const int fitWidth = own.width() >= own.height() ? px : std::max(1, px * own.width() / own.height());
    try {
        MediaFrames frames = decodeMediaFrames(bytes, MediaDecodeRequest{.fitWidth = fitWidth}, u"sticker"_s);
        if (frames.frames.isEmpty()) return std::nullopt;
        DecodedSticker out;
        // Frames and delays are cut at the same count, so they stay aligned.
        out.frames = frames.frames.mid(0, kMaxStickerGifFrames);
        out.delaysMs = frames.delaysMs.mid(0, kMaxStickerGifFrames);
        return out;
    } catch (const std::exception &) {
        // A decoder error becomes an empty result, which the inline path records as a bad raster
        // and the hosted path treats as a failed attempt.
        return std::nullopt;
    }
}

// A null `animation` means the text did not parse; the other fields then keep their defaults and
// are not used.
struct ParsedLottie {
    std::shared_ptr<rlottie::Animation> animation;
    int frames = 1;
    double frameRate = 30;
    // The frame the first view asked for, rendered right after the parse on the same worker
    // (while the composition is still in that core's cache), so that view only draws it.
    QImage firstFrame;
    int firstFrameIndex = 0;
};

// The frame of a composition to show at `clockMs`: the first one unless it animates.
int lottieFrameAt(int frames, double frameRate, bool animate, qint64 clockMs) {
    if (!animate || frames <= 1) return 0;
    // Loops over the composition: at 60 frames a second and 90 frames, a clock of 2000 ms gives
    // 120 % 90 = 30. `frames` is at least 2 here, so the remainder is defined.
    return int(std::llround(std::floor(double(clockMs) * frameRate / 1000.0))) % frames;
}

// Renders on the calling thread: a worker for a composition's first frame, the painting thread for
// later ones. The two cannot overlap on one animation, because it enters the cache only after its
// worker has finished.
QImage renderLottieFrame(rlottie::Animation &animation, int frame, int px) {
    QImage rendered(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn on it.
    rendered.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(rendered.bits()), size_t(px), size_t(px),
                             size_t(rendered.bytesPerLine()));
    animation.renderSync(size_t(frame), surface);
    return rendered;
}

ParsedLottie parseLottieNow(std::string utf8, int px, bool animate, qint64 clockMs) {
    ParsedLottie out;
    // The last argument turns off rlottie's own model cache, leaving the lifetime of a composition
    // to the renderer's bounded list.
    std::unique_ptr<rlottie::Animation> animation =
        rlottie::Animation::loadFromData(std::move(utf8), std::string(), std::string(), false);
    if (!animation) return out;
    // At least one frame and a positive rate, so lottieFrameAt() gets usable values even from a
    // composition that reports none.
    out.frames = std::max<int>(1, int(animation->totalFrame()));
    out.frameRate = animation->frameRate() > 0 ? animation->frameRate() : 30;
    out.firstFrameIndex = lottieFrameAt(out.frames, out.frameRate, animate, clockMs);
    out.firstFrame = renderLottieFrame(*animation, out.firstFrameIndex, px);
    out.animation = std::move(animation);
    return out;
}

// Returns a null image for a text that is not valid SVG; _svg() turns that into a kept empty
// picture.
QImage renderStickerSvg(const QByteArray &svg, int px) {
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) return {};
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF natural = renderer.viewBoxF().size();
    // Without a usable view box the document's default size gives the aspect ratio. If that is
    // empty as well, fitStickerIn() fills the whole square.
    if (natural.isEmpty()) natural = renderer.defaultSize();
    renderer.render(&painter, fitStickerIn(QRectF(0, 0, px, px), natural));
    return image;
}

// A content key of 128 bits: two keyed hashes under seeds drawn once per process (so no sender can
// prepare two texts that meet), and the length. Many times faster than a cryptographic digest on
// a long Lottie text, which a new sticker's first frame pays once.
QByteArray contentDigest(QByteArrayView bytes) {
    static const size_t seeds[2] = {size_t(QRandomGenerator::system()->generate64()),
                                    size_t(QRandomGenerator::system()->generate64())};
    const quint64 parts[3] = {quint64(qHashBits(bytes.data(), size_t(bytes.size()), seeds[0])),
                              quint64(qHashBits(bytes.data(), size_t(bytes.size()), seeds[1])), quint64(bytes.size())};
    return QByteArray(reinterpret_cast<const char *>(parts), sizeof parts);
}

}  // namespace

// Mixes in the pixel size and frame number, since one digest has many frames in the same index.
size_t qHash(const StickerRenderer::FrameKey &key, size_t seed) noexcept {
    return qHashMulti(seed, key.digest, key.px, key.frame);
}

// A hosted reference of one window's media cache: the attempts, and what its bytes became.
struct StickerRenderer::Hosted {
    enum class State { idle, loading, ready, failed };
    QString reference;
    QByteArray digest;  // of the reference text: what `ready` names
    Drawing drawing = Drawing::fallback;
    QPointer<MediaCache> media;
    // The size asked for by the first view. A hosted raster is decoded once at this size, and
    // views of other sizes scale that picture.
    int px = 32;
    int attempts = 0;
    State state = State::idle;
    std::shared_ptr<const Raster> raster;
    QByteArray content;        // Lottie or SVG text
    QByteArray contentDigest;  // the digest the composition or frames are kept under
    QStringList fetched;       // the addresses fetched, in order (tests read them)
};

StickerRenderer &StickerRenderer::instance() {
    static StickerRenderer *renderer = new StickerRenderer();  // lives for the process
    return *renderer;
}

StickerRenderer::StickerRenderer() {
    // The timer is bound to a context object, so the callback is dropped if that object is
    // destroyed first.
    _schedule = [](int ms, QObject *context, std::function<void()> run) {
        QTimer::singleShot(ms, context, std::move(run));
    };
}

// Work already running is not cancelled: it removes its own pending mark when it finishes, so the
// pending sets are left alone here.
void StickerRenderer::resetForTests() {
    _memo.clear();
    _memoOrder.clear();
    _memoChars = 0;
    _imageBytes.clear();
    _imageBytesIndex.clear();
    _badRasters.clear();
    _rasters.clear();
    _rasterOrder.clear();
    _comps.clear();
    _compIndex.clear();
    _failedParses.clear();
    _frames.clear();
    _frameIndex.clear();
    _frameBytes = 0;
    _hostedByRef.clear();
    _parseCount = 0;
    _parseOrder.clear();
}

// Remembers digests by the address of the string's buffer, so repainting the same shared string
// costs a lookup instead of a hash over its whole text. The length must match as well before a
// remembered digest is used.
QByteArray StickerRenderer::digestOf(const QString &data) {
    const void *key = data.constData();
    if (auto it = _memo.constFind(key); it != _memo.constEnd() && it->held.size() == data.size()) return it->digest;
    const QByteArray digest = contentDigest(
        QByteArrayView(reinterpret_cast<const char *>(data.constData()), data.size() * qsizetype(sizeof(QChar))));
    if (const auto stale = _memo.find(key); stale != _memo.end()) {
        // Same address, another length: a buffer that was resized in place. Its entry goes.
        _memoChars -= stale->held.size();
        _memo.erase(stale);
        _memoOrder.erase(std::find(_memoOrder.begin(), _memoOrder.end(), key));
    }
    _memo.insert(key, Memo{data, digest});
    _memoOrder.push_back(key);
    _memoChars += data.size();
    // Drops the oldest entries until both limits hold. The newest one stays even if it exceeds the
    // character limit alone, so one huge text does not push itself out at once.
    while (_memoOrder.size() > 1 &&
           (qsizetype(_memoOrder.size()) > kStickerMemoEntries || _memoChars > kStickerMemoChars)) {
        if (const auto old = _memo.find(_memoOrder.front()); old != _memo.end()) {
            _memoChars -= old->held.size();
            _memo.erase(old);
        }
        _memoOrder.pop_front();
    }
    return digest;
}

void StickerRenderer::_fallback(QPainter &p, const QRectF &box, const QColor &glyph) {
    p.save();
    p.setFont(ts(glyph, {.size = box.height() * 0.6}).font());
    p.setPen(glyph);
    p.drawText(box, Qt::AlignCenter, u"🖼"_s);
    p.restore();
}

// Chooses a path by the sticker's kind and reports whether the result is pending, animated or a
// fallback. The paths only report a fallback; the placeholder for them is drawn in one place at
// the end. A pending sticker leaves its box empty. The painter's state is saved and restored
// around everything, so clips, fonts and hints do not leak to the caller.
StickerRenderer::Result StickerRenderer::paint(QPainter &p, const QRectF &box, const CustomSticker &sticker,
                                               bool animate, qint64 clockMs, const QColor &glyph, MediaCache *media) {
    const Drawing drawing = stickers::drawingOf(sticker);
    // The pixel size includes the device's pixel ratio, so the same sticker on screens of
    // different density can have separate cache entries.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const int px = stickers::decodeSize(box.width(), dpr);
    p.save();
    Result result;
    switch (drawing) {
    case Drawing::fallback:
        _fallback(p, box, glyph);
        result.fallback = true;
        break;
    case Drawing::glyph:
        p.setClipRect(box, Qt::IntersectClip);  // a glyph may reach past its box; pictures are fitted inside
        p.setFont(ts(glyph, {.size = box.height() * 0.8}).font());
        p.setPen(glyph);
        p.drawText(box, Qt::AlignCenter, sticker.data);
        break;
    case Drawing::svg:
        // This limit and the Lottie one count characters of the inline text, and are checked
        // before the text is hashed or converted.
        if (sticker.data.size() > stickers::kMaxSvgBytes) {
            result.fallback = true;  // refused unparsed
            break;
        }
        result = _svg(p, box, digestOf(sticker.data), sticker.data.toUtf8(), px);
        break;
    case Drawing::lottie:
        if (sticker.data.size() > stickers::kMaxLottieBytes) {
            result.fallback = true;  // refused unparsed
            break;
        }
        result = _lottie(p, box, digestOf(sticker.data), &sticker.data, px, animate, clockMs);
        break;
    case Drawing::raster: result = _raster(p, box, sticker.data, digestOf(sticker.data), px, animate, clockMs); break;
    case Drawing::hostedSvg:
    case Drawing::hostedLottie:
    case Drawing::hostedRaster: result = _hosted(p, box, sticker, drawing, px, animate, clockMs, glyph, media); break;
    }
    // Drawing::fallback has already painted its placeholder in the switch, so it is excluded here
    // to avoid drawing it twice.
    if (result.fallback && drawing != Drawing::fallback && !result.pending) _fallback(p, box, glyph);
    p.restore();
    return result;
}

// Answers from the caches and starts no work, so an inline sticker that is not decoded yet counts
// as still, and the answer can change after ready. Hosted kinds take the default and report false;
// for those, the `animated` flag of paint()'s result tells.
bool StickerRenderer::isAnimated(const CustomSticker &sticker) {
    switch (stickers::drawingOf(sticker)) {
    case Drawing::lottie:
        if (const Comp *c = _comp(digestOf(sticker.data))) return c->frames > 1;
        return false;
    case Drawing::raster: {
        const QByteArray digest = digestOf(sticker.data);
        // Any cached size will do, as the number of frames does not depend on the pixel size.
        for (auto it = _rasters.constBegin(); it != _rasters.constEnd(); ++it)
            if (it.key().first == digest) return it.value()->frames.size() > 1;
        return false;
    }
    default: return false;
    }
}

// ---- Rasters ------------------------------------------------------------------------------------

StickerRenderer::Result StickerRenderer::_raster(QPainter &p, const QRectF &box, const QString &data,
                                                 const QByteArray &digest, int px, bool animate, qint64 clockMs) {
    if (_badRasters.contains(digest)) return {.fallback = true};
    const QPair<QByteArray, int> key{digest, px};
    if (const auto it = _rasters.constFind(key); it != _rasters.constEnd()) {
        const Raster &r = **it;
        int index = 0;
        // A total of 0 ms counts as a still picture, which also keeps the remainder below from
        // dividing by zero.
        const bool animated = r.frames.size() > 1 && r.totalMs > 0;
        if (animate && animated) {
            // Walks the delays to find the frame on show. With delays of 100, 200 and 300 and a
            // clock of 850, t starts at 850 % 600 = 250, passes frame 0 with 150 left, and stops
            // at frame 1.
            qint64 t = clockMs % r.totalMs;
            while (index + 1 < r.frames.size() && t >= r.delaysMs.value(index, 100))
                t -= r.delaysMs.value(index++, 100);
        }
        const QImage &frame = r.frames.at(index);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fitStickerIn(box, frame.size()), frame);
        return {.animated = animate && animated};
    }
    if (_rasterPending.contains(key)) return {.pending = true};
    // The bytes are kept per digest without a size, so a second size of the same sticker skips the
    // base64 step.
    QByteArray bytes = _imageBytesIndex.value(digest);
    if (bytes.isNull()) {
        const QStringView b64 = stickers::base64Of(data);
        // Base64 turns 3 bytes into 4 characters, so the byte limit is converted to characters,
        // with one extra group for rounding: a limit of 300 bytes would allow 404. Longer text is
        // refused before memory is spent on decoding it.
        if (b64.size() > sticker_raster::kMaxInputBytes / 3 * 4 + 4) {
            _badRasters.insert(digest);
            return {.fallback = true};
        }
        auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty()) {
            _badRasters.insert(digest);
            return {.fallback = true};
        }
        bytes = std::move(decoded.decoded);
        // The list holds the order and the index gives the lookup, so an entry must leave both
        // together.
        if (qsizetype(_imageBytes.size()) >= stickers::kImageBytesEntries) {
            _imageBytesIndex.remove(_imageBytes.front().first);
            _imageBytes.pop_front();
        }
        _imageBytes.emplace_back(digest, bytes);
        _imageBytesIndex.insert(digest, bytes);
    }
    _decodeRaster(digest, px, bytes);
    return {.pending = true};
}

void StickerRenderer::_decodeRaster(const QByteArray &digest, int px, QByteArray bytes) {
    const QPair<QByteArray, int> key{digest, px};
    // Set before the worker starts. Until the handler removes it, further paints of this key get
    // pending instead of a second decode, which also keeps a key from entering _rasterOrder twice.
    _rasterPending.insert(key);
    auto *watcher = new QFutureWatcher<std::optional<DecodedSticker>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        _rasterPending.remove(key);
        const std::optional<DecodedSticker> decoded = watcher->result();
        if (!decoded) {
            // Marked by digest alone: bytes that fail at one size are not tried at another.
            _badRasters.insert(key.first);
        } else {
            auto raster = std::make_shared<Raster>();
            raster->frames = decoded->frames;
            raster->delaysMs = decoded->delaysMs;
            for (int d : raster->delaysMs) raster->totalMs += d;
            // Room is made before inserting, oldest decode first; drawing a picture does not renew
            // its place.
            if (qsizetype(_rasterOrder.size()) >= kStickerRasterEntries) {
                _rasters.remove(_rasterOrder.front());
                _rasterOrder.pop_front();
            }
            _rasters.insert(key, raster);
            _rasterOrder.push_back(key);
        }
        // Sent on failure too, because the next paint then finds the bad mark and draws the
        // placeholder instead of staying pending.
        Q_EMIT ready(key.first);
    });
    watcher->setFuture(QtConcurrent::run(&decodeRasterNow, std::move(bytes), px));
}

// ---- Lottie -------------------------------------------------------------------------------------

const StickerRenderer::Comp *StickerRenderer::_comp(const QByteArray &digest) const {
    const auto it = _compIndex.constFind(digest);
    return it == _compIndex.constEnd() ? nullptr : &(*it)->second;
}

void StickerRenderer::_composition(const QByteArray &digest, std::string utf8, const FirstFrame &first) {
    if (const auto it = _compIndex.find(digest); it != _compIndex.end()) {
        _comps.splice(_comps.end(), _comps, *it);  // a cached composition moves to the newest place
        return;
    }
    if (_pending.contains(digest)) return;  // one parse per text, however many ask
    // The mark covers both the wait in the chain and the parse itself; the finished handler
    // removes it.
    _pending.insert(digest);
    _parseChain.push_back(ParseJob{digest, std::move(utf8), first});
    _runNextParse();
}

// Starts the next parse only when none is running, so compositions are parsed one at a time in the
// order they were asked for. The finished handler calls it again to keep the chain going.
void StickerRenderer::_runNextParse() {
    if (_parsing || _parseChain.empty()) return;
    ParseJob job = std::move(_parseChain.front());
    _parseChain.pop_front();
    _parsing = true;
    ++_parseCount;
    _parseOrder.append(job.digest);
    auto *watcher = new QFutureWatcher<ParsedLottie>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, digest = job.digest, px = job.first.px] {
        watcher->deleteLater();
        // Cleared before ready is sent: a receiver that paints at once may queue and start another
        // parse, and the call at the end of this handler then sees _parsing set and returns.
        _parsing = false;
        _pending.remove(digest);
        ParsedLottie parsed = watcher->result();
        if (parsed.animation) {
            if (qsizetype(_comps.size()) >= stickers::kCompositionEntries) {
                _compIndex.remove(_comps.front().first);
                _comps.pop_front();
            }
            _comps.emplace_back(digest, Comp{std::move(parsed.animation), parsed.frames, parsed.frameRate});
            _compIndex.insert(digest, std::prev(_comps.end()));
            // Filed under the size and frame the first view asked for, so a still view finds it on
            // its next paint. An animated view whose clock has moved on may need another frame.
            // The check for an existing key matters because _keepFrame() expects a new one.
            const FrameKey key{digest, px, parsed.firstFrameIndex};
            if (!parsed.firstFrame.isNull() && !_frame(key)) _keepFrame(key, std::move(parsed.firstFrame));
        } else {
            _failedParses.insert(digest);
        }
        Q_EMIT ready(digest);
        // Views of a hosted Lottie know it by its reference.
        for (const auto &entry : std::as_const(_hostedByRef))
            if (entry && entry->contentDigest == digest) Q_EMIT ready(entry->digest);
        _runNextParse();
    });
    watcher->setFuture(
        QtConcurrent::run(&parseLottieNow, std::move(job.utf8), job.first.px, job.first.animate, job.first.clockMs));
}

const QImage *StickerRenderer::_frame(const FrameKey &key) const {
    const auto it = _frameIndex.constFind(key);
    return it == _frameIndex.constEnd() ? nullptr : &(*it)->second;
}

// Puts a frame at the front and drops the least recent ones until the byte limit holds; a 256 px
// frame counts 256 * 256 * 4 = 262144 bytes. The key must not be cached yet, or the older list
// node would lose its index entry. The newest frame is never dropped, and callers rely on that
// when they read _frames.front() right after.
void StickerRenderer::_keepFrame(const FrameKey &key, QImage image) {
    _frameBytes += image.sizeInBytes();
    _frames.emplace_front(key, std::move(image));
    _frameIndex.insert(key, _frames.begin());
    while (_frameBytes > stickers::kFrameCacheBytes && _frames.size() > 1) {
        _frameBytes -= _frames.back().second.sizeInBytes();
        _frameIndex.remove(_frames.back().first);
        _frames.pop_back();
    }
}

StickerRenderer::Result StickerRenderer::_lottie(QPainter &p, const QRectF &box, const QByteArray &digest,
                                                 const QString *text, int px, bool animate, qint64 clockMs) {
    const Comp *comp = _comp(digest);
    if (!comp) {
        if (_failedParses.contains(digest)) return {.fallback = true};
        // A null text means the caller starts the parse itself, as _hosted() does; here the
        // sticker is then just pending.
        if (text) _composition(digest, text->toStdString(), FirstFrame{px, animate, clockMs});
        return {.pending = true};
    }
    const bool animated = animate && comp->frames > 1;
    const int frame = lottieFrameAt(comp->frames, comp->frameRate, animate, clockMs);
    const FrameKey key{digest, px, frame};
    const QImage *image = _frame(key);
    if (!image) {
        // A missing frame is rendered on the spot, within the paint. Once an animation's frames
        // are all cached, its loop only draws them.
        _keepFrame(key, renderLottieFrame(*comp->animation, frame, px));
        image = &_frames.front().second;
    } else {
        // Most recently used first: an animation in view keeps its frames.
        const auto it = _frameIndex.value(key);
        _frames.splice(_frames.begin(), _frames, it);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, *image);
    return {.animated = animated};
}

// ---- SVG ----------------------------------------------------------------------------------------

StickerRenderer::Result StickerRenderer::_svg(QPainter &p, const QRectF &box, const QByteArray &digest,
                                              const QByteArray &svg, int px) {
    // Lottie frames and SVG pictures share one cache. Frame numbers start at 0, so -1 cannot meet
    // a Lottie frame.
    const FrameKey key{digest, px, -1};
    const QImage *image = _frame(key);
    if (!image) {
        // A text that does not draw leaves the box empty; the empty picture is kept like any other.
        QImage rendered = renderStickerSvg(svg, px);
        _keepFrame(key, rendered.isNull() ? QImage(1, 1, QImage::Format_ARGB32_Premultiplied) : rendered);
        if (rendered.isNull()) _frames.front().second.fill(Qt::transparent);
        image = &_frames.front().second;
    }
    // The 1 x 1 picture stands for a text that failed to draw. It is recognised by its width and
    // skipped, and being cached it spares the next paint another parse.
    if (image->width() > 1) {
        // The picture is decoded at most 256 px wide; a larger box (the hold preview) scales it up.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, *image);
    }
    return {};
}

// ---- Hosted references --------------------------------------------------------------------------

StickerRenderer::Result StickerRenderer::_hosted(QPainter &p, const QRectF &box, const CustomSticker &sticker,
                                                 Drawing drawing, int px, bool animate, qint64 clockMs,
                                                 const QColor &glyph, MediaCache *media) {
    // Without a media cache, or when the address check refuses the reference, nothing is fetched
    // and no entry is created.
    if (!media || !mayFetchPeerMedia(sticker.data, media->env().serviceBase)) return {.fallback = true};
    // The cache's address is part of the key, so each window has its own entry and its own fetch
    // for the same reference.
    const QString key = QString::number(quintptr(media), 16) + u'|' + sticker.data;
    std::shared_ptr<Hosted> &slot = _hostedByRef[key];
    // The address in the key can be reused by a later cache, so an entry whose own cache is gone
    // must not be taken for the new one's.
    if (slot && !slot->media) slot.reset();  // a window that closed left it behind
    if (!slot) {
        slot = std::make_shared<Hosted>();
        slot->reference = sticker.data;
        slot->digest = digestOf(sticker.data);
        slot->drawing = drawing;
        slot->media = media;
        slot->px = px;
    }
    // Holds the entry for the rest of the call. `slot` is a reference into the hash, and another
    // insertion could invalidate it.
    const std::shared_ptr<Hosted> entry = slot;
    switch (entry->state) {
    case Hosted::State::idle: _loadHosted(entry); return {.pending = true};
    case Hosted::State::loading: return {.pending = true};
    case Hosted::State::failed: return {.fallback = true};
    case Hosted::State::ready: break;
    }
    if (drawing == Drawing::hostedRaster && entry->raster) {
        const Raster &r = *entry->raster;
        int index = 0;
        const bool animated = r.frames.size() > 1 && r.totalMs > 0;
        if (animate && animated) {
            qint64 t = clockMs % r.totalMs;
            while (index + 1 < r.frames.size() && t >= r.delaysMs.value(index, 100))
                t -= r.delaysMs.value(index++, 100);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(fitStickerIn(box, r.frames.at(index).size()), r.frames.at(index));
        return {.animated = animate && animated};
    }
    if (drawing == Drawing::hostedLottie) {
        // _lottie() gets no text for hosted content, so the parse is started here. The fetched
        // text stays in the entry, which lets a composition that was dropped from the cache be
        // parsed again without a new fetch.
        if (!_comp(entry->contentDigest) && !_pending.contains(entry->contentDigest) &&
            !_failedParses.contains(entry->contentDigest))
            _composition(entry->contentDigest, entry->content.toStdString(), FirstFrame{px, animate, clockMs});
        Result r = _lottie(p, box, entry->contentDigest, nullptr, px, animate, clockMs);
        return r;
    }
    if (drawing == Drawing::hostedSvg) return _svg(p, box, entry->contentDigest, entry->content, px);
    (void)glyph;
    return {.fallback = true};
}

// Collects over the entries of all windows. Each attempt that obtained an address adds one, so a
// reference that was retried appears several times.
QStringList StickerRenderer::hostedFetches(const QString &reference) const {
    QStringList out;
    for (const auto &entry : _hostedByRef)
        if (entry && entry->reference == reference) out += entry->fetched;
    return out;
}

void StickerRenderer::_loadHosted(std::shared_ptr<Hosted> entry) {
    entry->state = Hosted::State::loading;
    // The fetch: signed anew, made absolute, loaded through the window's media cache, bounded
    // and decoded; any failure goes to the retry rule.
    struct Runner {
        // A static function with parameters, because a coroutine copies its parameters into its
        // own frame, where they survive each suspension; the captures of a temporary lambda would
        // not.
        static QCoro::Task<> run(StickerRenderer *self, std::shared_ptr<Hosted> entry) {
            QPointer<MediaCache> media = entry->media;
            std::shared_ptr<const Raster> raster;
            QByteArray content;
            try {
                if (!media) throw std::runtime_error("no media cache");
                const QString signedAddress = co_await media->freshMediaUrl(entry->reference);
                // Checked again after the wait, since the window and its cache can go away while
                // the address is being signed.
                if (!media) throw std::runtime_error("no media cache");
                const QString address = media->absoluteUrl(signedAddress);
                entry->fetched.append(address);
                const QByteArray bytes = co_await media->bytes(address);
                if (entry->drawing == Drawing::hostedRaster) {
                    // Decoded on a worker like an inline raster, but the result is kept in the
                    // entry and not in the shared raster cache.
                    std::optional<DecodedSticker> decoded =
                        co_await QtConcurrent::run(&decodeRasterNow, bytes, entry->px);
                    if (!decoded) throw std::runtime_error("not a picture");
                    auto r = std::make_shared<Raster>();
                    r->frames = decoded->frames;
                    r->delaysMs = decoded->delaysMs;
                    for (int d : r->delaysMs) r->totalMs += d;
                    raster = r;
                } else {
                    const qsizetype cap =
                        entry->drawing == Drawing::hostedSvg ? stickers::kMaxSvgBytes : stickers::kMaxLottieBytes;
                    // The size limits apply here to the bytes received, because hosted stickers do
                    // not pass the length checks in paint().
                    if (bytes.isEmpty() || bytes.size() > cap) throw std::runtime_error("too large");
                    // Invalid SVG counts as a failure here and ends in the placeholder, whereas an
                    // inline SVG that does not draw leaves its box empty.
                    if (entry->drawing == Drawing::hostedSvg && !QSvgRenderer(bytes).isValid())
                        throw std::runtime_error("not an SVG");
                    content = bytes;
                }
            } catch (...) {
                self->_hostedFailed(entry);
                co_return;
            }
            // The entry takes its content only now, so a failed attempt leaves nothing
            // half-filled. The state changes before the signal, as a receiver may paint at once.
            entry->raster = raster;
            entry->content = content;
            entry->contentDigest = content.isEmpty() ? QByteArray() : contentDigest(content);
            entry->state = Hosted::State::ready;
            Q_EMIT self->ready(entry->digest);
        }
    };
    // The returned task is not awaited. The coroutine runs on by itself and holds the entry
    // through its own shared pointer.
    Runner::run(this, std::move(entry));
}

// Decides between another attempt and giving up. An SVG fails at once; other kinds get two
// retries, so three loads in all, after one and then two steps of kRetryStepMs.
void StickerRenderer::_hostedFailed(std::shared_ptr<Hosted> entry) {
    if (entry->drawing == Drawing::hostedSvg || entry->attempts >= 2 || !entry->media) {
        entry->state = Hosted::State::failed;
        Q_EMIT ready(entry->digest);
        return;
    }
    ++entry->attempts;
    // Asks the cache to forget the signed address first, so that the next attempt does not start
    // from the one that just failed.
    entry->media->forgetSignedMediaUrl(entry->reference);
    // The waiting timer holds only a weak pointer, so an entry that was dropped or replaced
    // meanwhile is not loaded again.
    std::weak_ptr<Hosted> weak = entry;
    _schedule(entry->attempts * stickers::kRetryStepMs, this, [this, weak] {
        if (const auto e = weak.lock(); e && e->media) _loadHosted(e);
    });
}

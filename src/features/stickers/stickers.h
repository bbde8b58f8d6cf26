#pragma once
// StickerImage: the one drawing of stickers and custom emoji. A sticker's format and data pick
// the drawing (an SVG text, a Lottie animation, a raster picture, an emoji glyph, or one of those
// hosted on the service's media store); one process-wide renderer draws them all, with two faces:
// StickerImage, a widget, and StickerRenderer::paint for painted rows (message bubbles, strips).
//
// The renderer's caches are keyed by the content's digest, computed once per data buffer (a memo
// that holds the buffer, so a freed text cannot return at the same address and be taken for it):
// equal stickers of two messages share one decoded picture or one parsed animation, and a lookup
// never rehashes a long text. Lottie texts are parsed one at a time, in request order, on a
// worker; rasters decode on a worker too. What is not ready yet paints nothing and reports
// "pending"; when it is ready the renderer emits `ready` with the digest, so a list repaints
// only the rows that show it.
//
// Hosted references are fetched only through the window's MediaCache, and only when they are a
// media path of the service ("/…") or an https address on the service's origin: anything a
// sender wrote beyond that draws the fallback and makes no request. Every input is bounded before
// it is parsed or decoded.
//
// Besides the drawing, this header gives the sticker cell and the pack sheet of received stickers.

#include "features/stickers/sticker_dispatch.h"
#include "models/sticker.h"
#include "services/media_cache.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

class QPainter;

namespace rlottie {
class Animation;
}

class StickerRenderer : public QObject {
    Q_OBJECT
public:
    /// The process-wide renderer (UI thread only).
    static StickerRenderer &instance();

    struct Result {
        bool pending = false;   // nothing to draw yet; `ready` follows
        bool animated = false;  // a later clock shows another frame
        bool fallback = false;  // the "🖼" glyph was drawn
    };
    /// Draws `sticker` into the square `box` (contain fit, centred). `clockMs` picks the frame of
    /// an animation when `animate` is set; otherwise the first frame is drawn. `glyph` colours the
    /// emoji and fallback glyphs; `media` is the window's cache for hosted references (none: a
    /// hosted sticker draws the fallback).
    Result paint(QPainter &p, const QRectF &box, const CustomSticker &sticker, bool animate, qint64 clockMs,
                 const QColor &glyph, MediaCache *media);
    /// Whether the sticker would animate when drawn with animate on (known once it is ready).
    bool isAnimated(const CustomSticker &sticker);

    /// The content digest of a data text; computed once per buffer.
    QByteArray digestOf(const QString &data);

    // Seams and counts for tests and benchmarks.
    using Schedule = std::function<void(int ms, QObject *context, std::function<void()> run)>;
    /// How retries of hosted references wait (default: a single-shot timer).
    void setSchedule(Schedule schedule) { _schedule = std::move(schedule); }
    int parseCount() const { return _parseCount; }
    /// The digests of the Lottie texts parsed, in the order the parses ran.
    const QList<QByteArray> &parseOrder() const { return _parseOrder; }
    int imageBytesCount() const { return int(_imageBytes.size()); }
    bool holdsImageBytes(const QByteArray &digest) const { return _imageBytesIndex.contains(digest); }
    int compositionCount() const { return int(_comps.size()); }
    qint64 frameCacheBytes() const { return _frameBytes; }
    /// The addresses fetched for a hosted reference, in order.
    QStringList hostedFetches(const QString &reference) const;
    /// Forgets every cache (tests only; the application never clears them).
    void resetForTests();

Q_SIGNALS:
    void ready(const QByteArray &digest);

private:
    StickerRenderer();
    struct Memo {
        QString held;  // keeps the buffer alive, so its address stays its own
        QByteArray digest;
    };
    struct Raster {
        QList<QImage> frames;
        QList<int> delaysMs;
        int totalMs = 0;
    };
    struct Comp {
        std::shared_ptr<rlottie::Animation> animation;
        int frames = 1;
        double frameRate = 30;
    };
    struct Hosted;
    struct FrameKey {
        QByteArray digest;
        int px;
        int frame;
        bool operator==(const FrameKey &) const = default;
    };
    friend size_t qHash(const FrameKey &key, size_t seed) noexcept;

    Result _raster(QPainter &p, const QRectF &box, const QString &data, const QByteArray &digest, int px, bool animate,
                   qint64 clockMs);
    Result _lottie(QPainter &p, const QRectF &box, const QByteArray &digest, const QString *text, int px, bool animate,
                   qint64 clockMs);
    Result _svg(QPainter &p, const QRectF &box, const QByteArray &digest, const QByteArray &svg, int px);
    Result _hosted(QPainter &p, const QRectF &box, const CustomSticker &sticker, stickers::Drawing drawing, int px,
                   bool animate, qint64 clockMs, const QColor &glyph, MediaCache *media);
    void _loadHosted(std::shared_ptr<Hosted> entry);
    void _hostedFailed(std::shared_ptr<Hosted> entry);
    void _fallback(QPainter &p, const QRectF &box, const QColor &glyph);

    /// The parsed composition when cached (no change of its place).
    const Comp *_comp(const QByteArray &digest) const;
    /// The frame the view that asks for a parse shows first: rendered with the parse.
    struct FirstFrame {
        int px = 32;
        bool animate = false;
        qint64 clockMs = 0;
    };
    struct ParseJob {
        QByteArray digest;
        std::string utf8;
        FirstFrame first;
    };
    /// Queues the parse of `utf8` unless it is cached or pending.
    void _composition(const QByteArray &digest, std::string utf8, const FirstFrame &first);
    void _runNextParse();
    void _decodeRaster(const QByteArray &digest, int px, QByteArray bytes);
    const QImage *_frame(const FrameKey &key) const;
    void _keepFrame(const FrameKey &key, QImage image);

    // The memo: buffer address → digest (bounded; the oldest buffers are released first).
    QHash<const void *, Memo> _memo;
    std::deque<const void *> _memoOrder;
    qsizetype _memoChars = 0;
    // `_imageBytes`: digest → decoded Base64 of an inline raster, 64 entries, first in first out.
    std::deque<std::pair<QByteArray, QByteArray>> _imageBytes;
    QHash<QByteArray, QByteArray> _imageBytesIndex;
    QSet<QByteArray> _badRasters;  // Base64 or pictures that did not decode (per content)
    // Decoded raster pictures at a pixel size.
    QHash<QPair<QByteArray, int>, std::shared_ptr<const Raster>> _rasters;
    std::deque<QPair<QByteArray, int>> _rasterOrder;
    QSet<QPair<QByteArray, int>> _rasterPending;
    // `_comps`: digest → parsed composition, 160 entries, oldest dropped first.
    std::list<std::pair<QByteArray, Comp>> _comps;
    QHash<QByteArray, std::list<std::pair<QByteArray, Comp>>::iterator> _compIndex;
    // `_pending` and `_parseChain`: the parses waiting, run one at a time in request order.
    QSet<QByteArray> _pending;
    std::deque<ParseJob> _parseChain;
    bool _parsing = false;
    QSet<QByteArray> _failedParses;  // failed since their text was last requested anew
    // Rendered frames (Lottie and SVG) at a pixel size, bounded by bytes, least recently used last.
    std::list<std::pair<FrameKey, QImage>> _frames;
    QHash<FrameKey, std::list<std::pair<FrameKey, QImage>>::iterator> _frameIndex;
    qint64 _frameBytes = 0;
    QHash<QString, std::shared_ptr<Hosted>> _hostedByRef;

    Schedule _schedule;
    int _parseCount = 0;
    QList<QByteArray> _parseOrder;
};

/// The widget face: one sticker in a square box, looping its animation while shown (a
/// QVariantAnimation, stopped when hidden or when motion is reduced).
class StickerImage : public QWidget {
    Q_OBJECT
public:
    StickerImage(CustomSticker sticker, double box, bool animate, QWidget *parent = nullptr);
    void setSticker(CustomSticker sticker);
    void setAnimate(bool animate);
    /// The window's media cache for hosted references (none: they draw the fallback).
    void setMedia(MediaCache *media);
    void setGlyphColor(QColor colour);
    QSize sizeHint() const override;
    bool playing() const { return _play.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void _sync();

    CustomSticker _sticker;
    double _box;
    bool _animate;
    QPointer<MediaCache> _media;
    QColor _glyph;
    QByteArray _digest;
    bool _animated = false;
    QVariantAnimation _play;
    qint64 _clockMs = 0;
};

#include "features/stickers/sticker_cell.h"
#include "features/stickers/sticker_pack_sheet.h"

// The emoji tab of the sticker panel: a category bar over a painted list of blocks (recent
// glyphs, then the eight categories of the table) in rows of eight cells, and the search grid.

#include "features/panels/sticker_panel_tabs.h"

#include "data/emoji_table.h"
#include "features/panels/sticker_panel_metrics.h"
#include "l10n/l10n.h"
#include "services/emoji_keywords.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/picker_emoji.h"

#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <cmath>
#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;

namespace stickerpanel {

namespace {

const QString kRecentIcon = u"🕘"_s;
const QString kEmptyCategoryIcon = u"❓"_s;

struct BitmapKey {
    QString glyph;
    int px;
    qreal dpr;
    QRgb text;
    bool operator==(const BitmapKey &) const = default;
};

size_t qHash(const BitmapKey &k, size_t seed) noexcept { return qHashMulti(seed, k.glyph, k.px, k.dpr, k.text); }

// Which row of the list is what: a block's caption, or `count` glyphs of a block from `start`.
struct EmojiRow {
    int block = 0;
    bool caption = false;
    int start = 0;
    int count = 0;
    quint64 version = 1;  // of the glyphs it shows
};

// The glyphs of each category of the table, read from the table once per process; blocks share
// these lists (the labels follow the language, so they are set per build).
const QList<QStringList> &categoryGlyphs() {
    static const QList<QStringList> lists = [] {
        QList<QStringList> out;
        for (int c = 0; c < kEmojiCategoryCount; ++c) {
            QStringList glyphs;
            for (const EmojiTableRow &row : emojiCategoryRows(EmojiCategory(c)))
                glyphs.append(QString::fromUtf8(row.glyph));
            out.append(std::move(glyphs));
        }
        return out;
    }();
    return lists;
}

struct CaptionKey {
    QString text;
    QSize size;
    QRgb colour;
    double px;
    qreal dpr;
    bool operator==(const CaptionKey &) const = default;
};

size_t qHash(const CaptionKey &k, size_t seed) noexcept {
    return qHashMulti(seed, k.text, k.size.width(), k.size.height(), k.colour, k.px, k.dpr);
}

// A block caption drawn once into a picture of its box: shaping and blending the text on every
// frame cost more than all the glyph cells of the view together.
const QPixmap &captionPicture(const QString &text, QSize box, const QColor &colour, double px, qreal dpr) {
    static QHash<CaptionKey, QPixmap> pictures;
    const CaptionKey key{text, box, colour.rgba(), px, dpr};
    if (const auto it = pictures.constFind(key); it != pictures.constEnd()) return *it;
    if (pictures.size() >= 64) pictures.clear();  // a few labels per language, theme and width
    QPixmap picture(
        QSize(std::max(1, int(std::ceil(box.width() * dpr))), std::max(1, int(std::ceil(box.height() * dpr)))));
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setFont(ts(colour, {.size = px, .weight = 600}).font());
    p.setPen(colour);
    p.drawText(QRectF(QPointF(0, 0), QSizeF(box)), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    return *pictures.insert(key, std::move(picture));
}

// A glyph's bitmap cut to the box of its visible pixels, and where that box starts in the full
// bitmap (device pixels). Blending the cut one puts down the same pixels, for about two thirds of
// the cost: a colour glyph leaves a rim of fully transparent rows and columns in its square.
struct TrimmedBitmap {
    QPixmap pixmap;  // null when the glyph drew nothing
    QPoint offset;
};

const TrimmedBitmap &trimmedBitmap(const QString &glyph, int px, qreal dpr, const QColor &text) {
    static QHash<BitmapKey, TrimmedBitmap> cache;
    const BitmapKey key{glyph, px, dpr, text.rgba()};
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const QImage image =
        emojiBitmap(glyph, px, dpr, text).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    TrimmedBitmap trimmed;
    if (right >= 0) {
        const QRect box(QPoint(left, top), QPoint(right, bottom));
        QImage cut = image.copy(box);
        cut.setDevicePixelRatio(dpr);
        trimmed = {QPixmap::fromImage(std::move(cut)), box.topLeft()};
    }
    return *cache.insert(key, std::move(trimmed));
}

struct GroundedKey {
    BitmapKey bitmap;
    QRgb ground;
    bool operator==(const GroundedKey &) const = default;
};

size_t qHash(const GroundedKey &k, size_t seed) noexcept { return qHashMulti(qHash(k.bitmap, seed), k.ground); }

// The cut bitmap of a glyph already blended onto the opaque colour `ground`, without an alpha
// channel: where the glyph lies on that colour, copying these pixels puts down exactly what
// blending the cut there would, for a fraction of the cost (blending is most of a frame). Kept as
// an image: a frame draws it straight, without going through a pixmap's handle to its image.
const QImage &groundedBitmap(const QString &glyph, int px, qreal dpr, const QColor &text, QRgb ground) {
    static QHash<GroundedKey, QImage> cache;
    const GroundedKey key{{glyph, px, dpr, text.rgba()}, ground};
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    const TrimmedBitmap &cut = trimmedBitmap(glyph, px, dpr, text);
    QImage grounded;
    if (!cut.pixmap.isNull()) {
        grounded = QImage(cut.pixmap.size(), QImage::Format_RGB32);
        grounded.setDevicePixelRatio(dpr);
        grounded.fill(QColor::fromRgba(ground));
        QPainter p(&grounded);
        p.drawPixmap(QPointF(0, 0), cut.pixmap);
    }
    return *cache.insert(key, std::move(grounded));
}

// Whether a bitmap drawn at `at` (logical) lands on the device pixels a cut of it drawn a whole
// number of device pixels further would: the painter only moves and scales by a whole pixel
// ratio, and neither coordinate falls halfway between pixels, where the raster engine rounds the
// start and the sampling differently.
bool cutLandsAlike(const QTransform &device, qreal dpr, QPointF at) {
    if (device.type() > QTransform::TxScale || dpr != std::round(dpr) || device.m11() != dpr || device.m22() != dpr)
        return false;
    const QPointF d = device.map(at);
    const auto half = [](double v) { return std::abs(v - std::floor(v) - 0.5) < 1e-9; };
    return !half(d.x()) && !half(d.y());
}

// A grid row's glyph pictures, taken from the bitmap cache at its first paint and kept with the
// row's layout for the size, pixel ratio and colour they were taken at: a frame then looks up no
// bitmap by its glyph.
struct EmojiRowBitmaps : RowPaintData {
    mutable QList<TrimmedBitmap> bitmaps;
    mutable QList<QImage> grounded;  // the same on the panel's fill, when that is opaque
    mutable int px = 0;
    mutable qreal dpr = 0;
    mutable QRgb colour = 0;
    mutable QRgb ground = 0;
    // The row's grounded copies put together with the fill between them, for the fraction of a
    // device pixel the row's top left lies at (`phase`): drawn as one copy instead of one a cell.
    mutable QImage strip;
    mutable QPointF phase;
    mutable QPoint stripAt;  // the strip's top left, from the device pixel the row's top left lies in
};

double cellSide(double width) { return std::max(1.0, (width - 2 * kEmojiSidePad) / kEmojiColumns); }

}  // namespace

// ---- The search domain ---------------------------------------------------------------------------

const QList<SearchEmoji> &allEmoji() {
    static QList<SearchEmoji> domain = [] {
        QList<SearchEmoji> out;
        const auto rows = emojiTableRows();
        out.reserve(qsizetype(rows.size()));
        for (const EmojiTableRow &row : rows)
            out.append({QString::fromUtf8(row.glyph), QString::fromUtf8(row.name).toLower(), QString()});
        return out;
    }();
    static int filledFrom = -1;  // the index generation the keywords were read from
    if (EmojiKeywords::isLoaded() && filledFrom != EmojiKeywords::generation()) {
        filledFrom = EmojiKeywords::generation();
        for (SearchEmoji &e : domain) e.keywords = EmojiKeywords::keywordsFor(e.glyph);
    }
    return domain;
}

QStringList searchEmoji(const QString &query, const QList<SearchEmoji> &domain) {
    const QString q = query.toLower();
    QStringList out;
    for (const SearchEmoji &e : domain)
        if (e.lowerName.contains(q) || (!e.keywords.isEmpty() && e.keywords.contains(q))) out.append(e.glyph);
    return out;
}

const QPixmap &emojiBitmap(const QString &glyph, int px, qreal dpr, const QColor &text) {
    static QHash<BitmapKey, QPixmap> cache;
    const BitmapKey key{glyph, px, dpr, text.rgba()};
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    const int device = std::max(1, int(std::ceil(px * dpr)));
    QPixmap pixmap(device, device);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        PickerEmoji::paint(p, QPointF(0, 0), px, glyph, text);
    }
    return *cache.insert(key, std::move(pixmap));
}

QString emojiCategoryLabel(int index) {
    switch (index) {
    case 0: return l10n::tr("Смайлы и эмоции");
    case 1: return l10n::tr("Животные и природа");
    case 2: return l10n::tr("Еда и напитки");
    case 3: return l10n::tr("Активность");
    case 4: return l10n::tr("Путешествия и места");
    case 5: return l10n::tr("Объекты");
    case 6: return l10n::tr("Символы");
    case 7: return l10n::tr("Флаги");
    default: return l10n::tr("Недавние");
    }
}

// ---- The rows ----------------------------------------------------------------------------------

class EmojiRows : public RowSource {
public:
    explicit EmojiRows(AppState &state)
        : _state(state) {}

    // Browsing: captions and grid rows of every block; searching (`results` set): grid rows only.
    void setBrowsing(const QList<EmojiBlock> &blocks) {
        _blocks = &blocks;
        _hasRecent = !blocks.isEmpty() && blocks.first().icon == kRecentIcon;
        _search.clear();
        _searching = false;
        _rebuild();
    }
    void setResults(const QStringList &glyphs) {
        _search = glyphs;
        _searching = true;
        _rebuild();
    }
    int blockOfRow(int row) const { return row >= 0 && row < _rows.size() ? _rows[row].block : 0; }
    int firstRowOf(int block) const { return _firstRow.value(block, -1); }
    /// The glyph of cell `element` (1 to 8) of `row`, empty when there is none.
    QString glyphAt(int row, int element) const {
        if (row < 0 || row >= _rows.size() || _rows[row].caption) return {};
        const int i = element - 1;
        if (i < 0 || i >= _rows[row].count) return {};
        return _glyphs(_rows[row].block).value(_rows[row].start + i);
    }

    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int row) const override {
        const EmojiRow &r = _rows[row];
        // Category keys stay when the recent block comes or goes.
        const int shift = _hasRecent ? 1 : 0;
        const QString block = _searching                   ? u"s"_s
                              : _hasRecent && r.block == 0 ? u"recent"_s
                                                           : u"cat"_s + QString::number(r.block - shift);
        return r.caption ? block + u":c"_s : block + u":r"_s + QString::number(r.start);
    }
    quint64 rowVersion(int row) const override { return _rows[row].version; }
    double estimateHeight(int row, double width) const override {
        return _rows[row].caption ? kEmojiCaptionHeight : cellSide(width);
    }
    RowLayout layoutRow(int row, double width) override {
        RowLayout layout;
        const EmojiRow &r = _rows[row];
        if (r.caption) {
            layout.height = kEmojiCaptionHeight;
            return layout;
        }
        const double side = cellSide(width);
        layout.height = side;
        for (int i = 0; i < r.count; ++i)
            layout.elements.append({i + 1, QRectF(kEmojiSidePad + i * side, 0, side, side)});
        layout.data = std::make_shared<EmojiRowBitmaps>();
        return layout;
    }
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &layout,
                  const RowPaintState &state) override {
        const ThemeTokens &t = state.tokens;
        const EmojiRow &r = _rows[row];
        if (r.caption) {
            const QRectF box = rect.adjusted(kEmojiSidePad + 6, 8, -kEmojiSidePad, 0);
            const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            const QString &text = _blocks->at(r.block).caption;
            const double px = kEmojiCaptionPx * t.fontScale;
            // On the panel's fill, when that is opaque, the caption is a copy of its text's pixels.
            if (t.panelStrong.alpha() == 255) {
                const QSize size = box.size().toSize();
                const QColor colour = t.faint;
                panelPicture(
                    {u"caption"_s, size, dpr, t.panelStrong.rgba(), qHashMulti(0, text, colour.rgba(), px)},
                    [&](QPainter &q) { q.drawPixmap(QPointF(0, 0), captionPicture(text, size, colour, px, dpr)); })
                    .paint(p, box.topLeft());
            } else {
                p.drawPixmap(box.topLeft(), captionPicture(text, box.size().toSize(), t.faint, px, dpr));
            }
            return;
        }
        const QStringList &glyphs = _glyphs(r.block);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const auto *kept = dynamic_cast<const EmojiRowBitmaps *>(layout.data.get());
        const int side =
            layout.elements.isEmpty() ? 0 : int(std::round(layout.elements[0].rect.width() * kEmojiGlyphFraction));
        // The list lies on the panel's fill: where that is opaque, a cell not hovered is a copy.
        const bool opaqueGround = t.panelStrong.alpha() == 255;
        const QRgb ground = t.panelStrong.rgba();
        if (kept && (kept->px != side || kept->dpr != dpr || kept->colour != t.text.rgba() || kept->ground != ground ||
                     kept->bitmaps.size() != layout.elements.size())) {
            kept->bitmaps.clear();
            kept->grounded.clear();
            for (const RowElement &cell : layout.elements) {
                const QString &glyph = glyphs[r.start + cell.id - 1];
                kept->bitmaps.append(trimmedBitmap(glyph, side, dpr, t.text));
                if (opaqueGround) kept->grounded.append(groundedBitmap(glyph, side, dpr, t.text, ground));
            }
            kept->px = side;
            kept->dpr = dpr;
            kept->colour = t.text.rgba();
            kept->ground = ground;
            kept->strip = QImage();
        }
        if (kept && opaqueGround && state.hoveredElement == 0 && _paintStrip(p, kept, layout, rect, dpr, side)) return;
        for (const RowElement &cell : layout.elements) {
            const QRectF box = cell.rect.translated(rect.topLeft());
            if (state.hoveredElement == cell.id) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(box.adjusted(2, 2, -2, -2), kCellRadius, kCellRadius);
            }
            const int px = int(std::round(box.width() * kEmojiGlyphFraction));
            const QPointF at(box.center().x() - px / 2.0, box.center().y() - px / 2.0);
            if (kept && px == side && cutLandsAlike(p.deviceTransform(), dpr, at)) {
                const TrimmedBitmap &cut = kept->bitmaps[cell.id - 1];
                const bool plainGround = opaqueGround && state.hoveredElement != cell.id && !kept->grounded.isEmpty();
                if (cut.pixmap.isNull()) continue;
                if (plainGround) p.drawImage(at + QPointF(cut.offset) / dpr, kept->grounded[cell.id - 1]);
                else p.drawPixmap(at + QPointF(cut.offset) / dpr, cut.pixmap);
            } else {
                p.drawPixmap(at, emojiBitmap(glyphs[r.start + cell.id - 1], px, dpr, t.text));
            }
        }
    }
    QString rowAccessibleName(int row) const override {
        const EmojiRow &r = _rows[row];
        if (r.caption) return _blocks->at(r.block).label;
        return _glyphs(r.block).mid(r.start, r.count).join(u' ');
    }

private:
    // A grid row on the opaque fill drawn from its strip, made first when the row has none for
    // where it lies now. False, drawing nothing, where a cell's copy would not land as the strip
    // puts it (the copies are drawn one by one there).
    bool _paintStrip(QPainter &p, const EmojiRowBitmaps *kept, const RowLayout &layout, const QRectF &rect, qreal dpr,
                     int side) {
        if (kept->grounded.size() != layout.elements.size()) return false;
        const QTransform &device = p.deviceTransform();
        const QPointF origin = device.map(rect.topLeft());
        const QPoint base(int(std::floor(origin.x())), int(std::floor(origin.y())));
        const QPointF phase = origin - QPointF(base);
        if (kept->strip.isNull() || kept->phase != phase) {
            // Where each cut lands, in device pixels: the raster engine rounds a copy's place.
            QList<QPoint> lands;
            QRect bounds;
            for (const RowElement &cell : layout.elements) {
                const QRectF box = cell.rect.translated(rect.topLeft());
                const int px = int(std::round(box.width() * kEmojiGlyphFraction));
                const QPointF at(box.center().x() - px / 2.0, box.center().y() - px / 2.0);
                if (px != side || !cutLandsAlike(device, dpr, at)) return false;
                const TrimmedBitmap &cut = kept->bitmaps[cell.id - 1];
                const QImage &copy = kept->grounded[cell.id - 1];
                if (cut.pixmap.isNull() || copy.isNull()) {
                    lands.append(QPoint());
                    continue;
                }
                const QPoint land = device.map(at + QPointF(cut.offset) / dpr).toPoint();
                lands.append(land);
                bounds |= QRect(land, copy.size());
            }
            if (bounds.isEmpty()) return true;  // no cell draws anything
            QImage strip(bounds.size(), QImage::Format_RGB32);
            strip.fill(QColor::fromRgba(kept->ground));
            for (int i = 0; i < lands.size(); ++i) {
                const QImage &copy = kept->grounded[i];
                if (copy.isNull()) continue;
                const QPoint to = lands[i] - bounds.topLeft();
                const qsizetype bytes = qsizetype(copy.width()) * 4;
                for (int y = 0; y < copy.height(); ++y)
                    std::memcpy(strip.scanLine(to.y() + y) + qsizetype(to.x()) * 4, copy.constScanLine(y), bytes);
            }
            strip.setDevicePixelRatio(dpr);
            kept->strip = std::move(strip);
            kept->phase = phase;
            kept->stripAt = bounds.topLeft() - base;
            _keepStrip(layout.data);
        }
        // The logical point that the device maps onto the strip's first pixel.
        const QPointF to = rect.topLeft() + QPointF(kept->stripAt + base - origin) / device.m11();
        p.drawImage(to, kept->strip);
        return true;
    }
    // Strips are kept for the rows painted last, a few screens' worth: each is a row's width of pixels.
    // (Held weakly: a row's layout goes with the list's cache of it.)
    void _keepStrip(const std::shared_ptr<const RowPaintData> &data) {
        _strips.removeIf([&](const std::weak_ptr<const RowPaintData> &held) {
            const auto alive = held.lock();
            return !alive || alive == data;
        });
        _strips.append(data);
        while (_strips.size() > kStripsKept)
            if (const auto oldest = _strips.takeFirst().lock())
                static_cast<const EmojiRowBitmaps *>(oldest.get())->strip = QImage();
    }
    static constexpr int kStripsKept = 24;

    const QStringList &_glyphs(int block) const { return _searching ? _search : _blocks->at(block).glyphs; }
    void _rebuild() {
        _rows.clear();
        _firstRow.clear();
        if (_searching) {
            _appendGrid(0, _search);
            return;
        }
        for (int b = 0; b < _blocks->size(); ++b) {
            _firstRow.insert(b, int(_rows.size()));
            _rows.append({b, true, 0, 0});
            _appendGrid(b, _blocks->at(b).glyphs);
        }
    }
    // The grid rows of one block; a row's version is a hash of the glyphs it shows.
    void _appendGrid(int block, const QStringList &glyphs) {
        for (int i = 0; i < glyphs.size(); i += kEmojiColumns) {
            const int count = int(std::min<qsizetype>(kEmojiColumns, glyphs.size() - i));
            size_t version = 0;
            for (int k = i; k < i + count; ++k) version = qHashMulti(version, glyphs[k]);
            _rows.append({block, false, i, count, quint64(version)});
        }
    }

    AppState &_state;
    const QList<EmojiBlock> *_blocks = nullptr;
    QStringList _search;
    bool _searching = false;
    bool _hasRecent = false;
    QList<EmojiRow> _rows;
    QHash<int, int> _firstRow;
    QList<std::weak_ptr<const RowPaintData>> _strips;  // the rows whose strip is kept, oldest first
};

// ---- The category bar ----------------------------------------------------------------------------

// The row of block icons over the list. Not a widget of its own: the tab paints it and takes its
// taps, one widget fewer to show and paint at each opening.
class CategoryBar {
public:
    CategoryBar(AppState &state, QWidget *host)
        : _state(state),
          _host(host) {}
    void setBlocks(QStringList icons, int active) {
        _icons = std::move(icons);
        _active = std::clamp(active, 0, std::max(0, int(_icons.size()) - 1));
        _host->update(_rect);
    }
    void setActive(int active) {
        const int clamped = std::clamp(active, 0, std::max(0, int(_icons.size()) - 1));
        if (clamped == _active) return;
        _active = clamped;
        _host->update(_rect);
    }
    bool shown() const { return _shown; }
    void setShown(bool shown) {
        if (shown == _shown) return;
        _shown = shown;
        _host->update(_rect);
    }
    const QRect &rect() const { return _rect; }
    void setRect(const QRect &rect) {
        if (rect == _rect) return;
        _host->update(_rect);
        _rect = rect;
        _host->update(_rect);
    }
    /// Slot `i` in the bar's own coordinates.
    QRectF slot(int i) const {
        const double w = _icons.isEmpty() ? _rect.width() : double(_rect.width() - 2 * kEmojiSidePad) / _icons.size();
        return {kEmojiSidePad + i * w, 0, w, double(_rect.height())};
    }
    /// The block under `at` (the host's coordinates), or -1.
    int slotAt(const QPointF &at) const {
        if (!_shown) return -1;
        for (int i = 0; i < _icons.size(); ++i)
            if (slot(i).translated(_rect.topLeft()).contains(at)) return i;
        return -1;
    }
    void paint(QPainter &p) const {
        if (!_shown || _rect.isEmpty()) return;
        // The bar lies wholly on the panel's fill: one kept picture per set of icons and active
        // block (the dimmed icons are blended at an opacity, the slow way, only once).
        const ThemeTokens &t = *_state.tokens();
        const size_t inputs = qHashMulti(0, _icons, _active, t.text.rgba(), t.accent.rgba());
        panelPicture({u"categories"_s, _rect.size(), _host->devicePixelRatioF(), t.panelStrong.rgba(), inputs},
                     [&](QPainter &q) { _paintIcons(q, t); })
            .paint(p, _rect.topLeft());
    }

private:
    void _paintIcons(QPainter &p, const ThemeTokens &t) const {
        const qreal dpr = _host->devicePixelRatioF();
        for (int i = 0; i < _icons.size(); ++i) {
            const QRectF s = slot(i);
            const int px = int(kCatGlyphPx);
            p.setOpacity(i == _active ? 1.0 : kCatDimOpacity);
            p.drawPixmap(QPointF(s.center().x() - px / 2.0, s.center().y() - px / 2.0 - 1),
                         emojiBitmap(_icons[i], px, dpr, t.text));
            p.setOpacity(1.0);
            if (i == _active)
                p.fillRect(QRectF(s.left() + s.width() * 0.2, s.bottom() - 2, s.width() * 0.6, 2), t.accent);
        }
    }

    AppState &_state;
    QWidget *_host;
    QStringList _icons;
    int _active = 0;
    bool _shown = true;
    QRect _rect;
};

namespace {

// "Ничего не найдено", centred.
class NoResults : public QWidget {
public:
    NoResults(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"NoResults"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(rect(), Qt::AlignCenter, l10n::tr("Ничего не найдено"));
    }

private:
    AppState &_state;
};

}  // namespace

// ---- The tab -------------------------------------------------------------------------------------

EmojiTab::EmojiTab(AppState &state, QString query, std::function<void()> onPicked, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _query(std::move(query)),
      _onPicked(std::move(onPicked)),
      _rows(std::make_unique<EmojiRows>(state)) {
    setObjectName(u"EmojiTab"_s);
    _bar = std::make_unique<CategoryBar>(state, this);
    // The tab's own area is the category bar; the list and the notice show the plain pointer.
    setCursor(Qt::PointingHandCursor);
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setCursor(Qt::ArrowCursor);
    _list->setObjectName(u"EmojiList"_s);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->viewport()->setMouseTracking(true);
    _noResults = new NoResults(state, this);
    _noResults->setCursor(Qt::ArrowCursor);
    connect(_list, &VirtualList::rowActivated, this, [this](int row, const QString &, int element) {
        const QString glyph = _rows->glyphAt(row, element);
        if (!glyph.isEmpty()) pick(glyph);
    });
    connect(_list, &VirtualList::viewChanged, this, [this] { _onScroll(); });
    refresh();
}

EmojiTab::~EmojiTab() {
    // The list reads the rows until it is gone.
    delete _list;
}

bool EmojiTab::setQuery(const QString &query) {
    if (query == _query) return false;
    _query = query;
    _rebuildRows();
    return true;
}

void EmojiTab::refresh() { _rebuildRows(); }

void EmojiTab::resetView() {
    ++_jumpCounter;  // a running jump's end does nothing
    _jumping = false;
    if (_list->jumpRunning()) _list->alignRow(0, 1.0);  // stops it
    _active = 0;
    if (!_query.isEmpty()) {
        _query.clear();
        _rebuildRows();
    } else {
        _bar->setActive(_active);
    }
    if (_list->scrollPosition() != 0) _list->scrollTo(0);  // a hidden list that moves lays out again
}

const QList<EmojiBlock> &EmojiTab::_buildBlocks() {
    const QStringList &recent = _state.mediaSend.recentEmoji;
    const int locale = _state.localeVersion();
    if (_hasBlocks && _cachedLocale == locale && _cachedRecent == recent) return _blocks;
    ++_blockBuilds;
    _cachedRecent = recent;
    _cachedLocale = locale;
    _blocks.clear();
    if (!recent.isEmpty()) _blocks.append({kRecentIcon, l10n::tr("Часто используемые"), recent});
    for (int c = 0; c < kEmojiCategoryCount; ++c) {
        EmojiBlock block;
        block.glyphs = categoryGlyphs()[c];
        block.icon = block.glyphs.isEmpty() ? kEmptyCategoryIcon : block.glyphs.first();
        block.label = emojiCategoryLabel(c);
        block.caption = block.label.toUpper();
        _blocks.append(std::move(block));
    }
    _hasBlocks = true;
    return _blocks;
}

std::optional<EmojiTab::HeldRow> EmojiTab::_firstCategoryRowInView() const {
    const auto [first, last] = _list->visibleRows();
    for (int row = first; row <= last; ++row) {
        const QString key = _rows->rowKey(row);
        if (!key.startsWith(QLatin1String("recent"))) return HeldRow{key, _list->rowRect(row).top()};
    }
    return std::nullopt;
}

void EmojiTab::_holdRow(const HeldRow &held) {
    for (int row = 0; row < _rows->rowCount(); ++row) {
        if (_rows->rowKey(row) != held.key) continue;
        const double moved = _list->rowRect(row).top() - held.top;
        if (std::abs(moved) >= 0.5) _list->scrollTo(_list->scrollPosition() + moved);
        return;
    }
}

void EmojiTab::_rebuildRows() {
    const bool searching = !_query.isEmpty();
    std::optional<HeldRow> held;
    if (searching) {
        _results = searchEmoji(_query);
        _rows->setResults(_results);
    } else {
        const int builds = _blockBuilds;
        const QList<EmojiBlock> &blocks = _buildBlocks();
        if (_rowsShowBlocks && builds == _blockBuilds) {
            // The rows show these blocks already (the panel opened again, the theme changed).
            _bar->setActive(_active);
            return;
        }
        _results.clear();
        // A pick adds to the recent block above the categories: the grid under the pointer stays
        // where it was, so that the next click lands on the glyph the user aims at.
        if (_rowsShowBlocks) held = _firstCategoryRowInView();
        _rows->setBrowsing(blocks);
    }
    _rowsShowBlocks = !searching;
    _list->rowsChanged();
    if (held) _holdRow(*held);
    QStringList icons;
    for (const EmojiBlock &b : _blocks) icons.append(b.icon);
    _bar->setBlocks(icons, _active);
    _bar->setShown(!searching);
    _noResults->setVisible(searching && _results.isEmpty());
    _list->setVisible(!(searching && _results.isEmpty()));
    _layout();
    _list->viewport()->update();
}

void EmojiTab::resizeEvent(QResizeEvent *) { _layout(); }

void EmojiTab::paintEvent(QPaintEvent *event) {
    if (!_bar->shown() || !event->rect().intersects(_bar->rect())) return;
    QPainter p(this);
    _bar->paint(p);
}

void EmojiTab::mouseReleaseEvent(QMouseEvent *event) {
    if (const int i = _bar->slotAt(event->position()); i >= 0) onCategoryTap(i);
}

void EmojiTab::_layout() {
    const int barH = _bar->shown() ? int(kCatBarHeight) : 0;
    _bar->setRect(QRect(0, 0, width(), barH));
    _list->setGeometry(0, barH, width(), std::max(0, height() - barH));
    _noResults->setGeometry(0, 0, width(), height());
}

void EmojiTab::pick(const QString &glyph) {
    if (_onPicked) _onPicked();
    _state.pickEmoji(glyph);
}

void EmojiTab::onCategoryTap(int index) {
    _active = index;
    _bar->setBlocks(
        [this] {
            QStringList icons;
            for (const EmojiBlock &b : _blocks) icons.append(b.icon);
            return icons;
        }(),
        _active);
    const int token = ++_jumpCounter;
    _jumping = true;
    const int row = _rows->firstRowOf(index);
    if (row < 0) {
        _onJumpEnded(index, token);
        return;
    }
    const double viewH = std::max(1, _list->viewport()->height());
    const double fromBottom = std::max(0.0, 1.0 - kEmojiCaptionHeight / viewH);
    QPointer<EmojiTab> self(this);
    _list->animateToRow(row, fromBottom, kJumpMs, [self, index, token] {
        if (self) self->_onJumpEnded(index, token);
    });
}

void EmojiTab::finishJumpForTests() {
    if (!_jumping) return;
    _onJumpEnded(_active, _jumpCounter);
}

void EmojiTab::_onJumpEnded(int index, int token) {
    if (token != _jumpCounter) return;  // a newer tap owns the jump
    _jumping = false;
    if (_active != index) {
        _active = index;
        _rebuildRows();
    }
}

void EmojiTab::_onScroll() {
    // An interrupted jump (the user scrolled) reports no end: the spy resumes when it stops.
    if (_jumping && !_list->jumpRunning()) _jumping = false;
    if (_jumping || !_query.isEmpty()) return;
    const auto [first, last] = _list->visibleRows();
    if (first < 0) return;
    int found = -1;
    for (int row = first; row <= last && row < _rows->rowCount(); ++row)
        if (_list->rowRect(row).bottom() > 0) {
            found = _rows->blockOfRow(row);
            break;
        }
    if (found < 0 || found == _active) return;
    _active = found;
    QStringList icons;
    for (const EmojiBlock &b : _blocks) icons.append(b.icon);
    _bar->setBlocks(icons, _active);
}

}  // namespace stickerpanel

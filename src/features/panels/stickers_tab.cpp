// The stickers tab of the sticker panel: recent stickers, the header with "Создать" and
// "Управление", every pack with its stickers, the stickers of no pack and twenty quick glyph
// stickers, in one painted list. A tap sends; holding a sticker shows its preview.

#include "features/panels/sticker_panel_tabs.h"

#include "features/panels/sticker_panel_metrics.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace stickerpanel {

namespace {

// Built once on the first call and shared by reference afterwards. The order here is the order on
// screen, since rebuild cuts the list into rows from the front.
const QStringList &quickGlyphs() {
    static const QStringList glyphs = {u"🍒"_s, u"🍓"_s, u"🍑"_s, u"🍎"_s, u"😺"_s, u"😻"_s,    u"😹"_s,
                                       u"🙀"_s, u"😼"_s, u"😸"_s, u"🐱"_s, u"🐰"_s, u"🦊"_s, u"🐻"_s,
                                       u"🐼"_s, u"🔥"_s, u"💥"_s, u"✨"_s, u"💛"_s, u"🥳"_s};
    return glyphs;
}

// The kind of a row decides its height, its tappable elements, its painting and what a tap does. A
// new kind needs a case in _height, layoutRow, paintRow, describe and, if it can be tapped,
// _onActivated.
enum class Kind { Recent, Header, Caption, Grid, Empty, QuickGrid, None };

// One cell of the recent row: a glyph ("g:") or a sticker ("c:").
struct RecentCell {
    // Filled only for a glyph cell; for a sticker cell it stays empty and `sticker` is set, so
    // readers test `sticker` first.
    QString glyph{};
    std::optional<CustomSticker> sticker{};
};

// One painted row of any kind. Only the fields that belong to its kind are filled; the rest keep
// their empty defaults.
struct TabRow {
    Kind kind = Kind::Caption;
    // Names the row to the list and is the first half of a cell key, so no two rows of one rebuild
    // may share it. The prefixes "cap:", "grid:" and "quick:" keep the kinds apart.
    QString key{};
    QString text{};                   // caption
    QList<CustomSticker> stickers{};  // grid
    QStringList glyphs{};             // quick grid
    QList<RecentCell> recent{};
    bool manage = false;  // header: the "Управление" pill is shown
};

// Element ids start at 1, because _onActivated treats zero and below as no element hit.
constexpr int kCreateElement = 1;
constexpr int kManageElement = 2;
// Height of the caption strip at the top of the recent row; the cells start right below it.
constexpr double kRecentCaption = 22;
constexpr double kPillIconPx = 12;
constexpr double kPillIconGap = 4;
// Two strokes, each 16 units long, that cross at the point 12,12.
const QString kPlusPath = u"M12 4v16M4 12h16"_s;

// The side of a cell around a picture of side `box`, with padding on both sides: a box of 60 with
// a padding of 4 would give 68. _paintSticker takes the same padding off again.
double cellOf(double box) { return box + 2 * stickercell::kPadding; }

// Used both to measure the pills in layoutRow and to draw them in _paintHeader. With two different
// fonts the labels would no longer fit their pills.
QFont pillFont(const ThemeTokens &t) {
    return ts(t.accentText, {.size = kPillTextPx * t.fontScale, .weight = 600}).font();
}

}  // namespace

// Turns the sticker state into a flat list of rows for VirtualList. rebuild fills the rows,
// layoutRow gives each one its element rectangles, and paintRow draws from those rectangles, so a
// cell is drawn where it was laid out.
class StickerRows : public RowSource {
public:
    StickerRows(AppState &state, StickerCellBehaviour &cells)
        : _state(state),
          _cells(cells) {}

    void rebuild(const QString &query);
    // The index isn't checked, and the reference is good only until the next rebuild, which clears
    // the list.
    const TabRow &row(int i) const { return _rows[i]; }
    /// The sticker of cell `element` of row `i`, when it is a sticker cell.
    std::optional<CustomSticker> stickerAt(int i, int element) const {
        // Out-of-range rows and elements give no sticker, so callers may pass a raw hit. Element 1
        // is index 0. A glyph cell of the recent row also gives none, as its `sticker` is unset.
        if (i < 0 || i >= _rows.size()) return std::nullopt;
        const TabRow &r = _rows[i];
        if (r.kind == Kind::Grid && element >= 1 && element <= r.stickers.size()) return r.stickers[element - 1];
        if (r.kind == Kind::Recent && element >= 1 && element <= r.recent.size()) return r.recent[element - 1].sticker;
        return std::nullopt;
    }
    // Names one cell across the whole tab: the second cell of row "grid:a:0" is "grid:a:0#2".
    // Hover, press and the clock all find a cell by this key.
    QString cellKey(int i, int element) const { return _rows[i].key + u'#' + QString::number(element); }
    // Time handed to the sticker renderer, in milliseconds. StickersTab's clock writes it before
    // asking for a repaint.
    qint64 clockMs = 0;

    int rowCount() const override { return int(_rows.size()); }
    QString rowKey(int i) const override { return _rows[i].key; }
    // A hash of what the row shows, chained from item to item, so changing a caption, the glyphs
    // or a sticker's id gives another value. Pack stickers count with their data as well.
    quint64 rowVersion(int i) const override {
        const TabRow &r = _rows[i];
        size_t h = qHashMulti(0, r.text, r.glyphs, r.manage);
        for (const CustomSticker &s : r.stickers) h = qHashMulti(h, s.id, s.data);
        for (const RecentCell &c : r.recent) h = qHashMulti(h, c.glyph, c.sticker ? c.sticker->id : QString());
        return quint64(h);
    }
    // Uses the same formula as layoutRow, so the estimate equals the final height and rows don't
    // shift once laid out.
    double estimateHeight(int i, double width) const override { return _height(_rows[i], width); }
    RowLayout layoutRow(int i, double width) override;
    void paintRow(QPainter &p, int i, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) override;
    // Rows without a text, such as the grids, fall back to their key.
    QString rowAccessibleName(int i) const override { return _rows[i].text.isEmpty() ? _rows[i].key : _rows[i].text; }

private:
    double _height(const TabRow &r, double width) const {
        switch (r.kind) {
        // The caption strip, one padded cell and 6 pixels of space below.
        case Kind::Recent: return kRecentCaption + cellOf(kRecentBox) + 6;
        case Kind::Header: return kHeaderRowHeight;
        case Kind::Caption: return kCaptionRowHeight;
        // The extra 4 pixels are 2 above and 2 below the cell; layoutRow places the cells at y 2
        // to match.
        case Kind::Grid: return cellOf(kStickerBox) + 4;
        // Quick cells are square, so the row is as high as one column is wide. The lower bound of
        // 1 keeps the height positive while the list is narrower than its side padding.
        case Kind::QuickGrid: return std::max(1.0, (width - 2 * kTabSidePad) / kQuickColumns);
        case Kind::Empty: return kEmptyCardHeight;
        case Kind::None: return kNoResultsHeight;
        }
        // The cases above cover each kind; this gives the function a value on the path after the
        // switch.
        return kCaptionRowHeight;
    }
    void _paintSticker(QPainter &p, const QRectF &cell, const CustomSticker &s, const QString &key,
                       const ThemeTokens &t);
    void _paintHeader(QPainter &p, const QRectF &rect, const RowLayout &layout, const RowPaintState &state);

    AppState &_state;
    StickerCellBehaviour &_cells;
    QList<TabRow> _rows;
};

// Makes all rows anew from the state. Without a query the order is recent, header, packs, stickers
// of no pack, quick glyphs. With a query the recent row and the packless stickers drop out, and
// the packs and glyphs are filtered.
void StickerRows::rebuild(const QString &query) {
    _rows.clear();
    const bool searching = !query.isEmpty();
    const QString lower = query.toLower();
    QList<StickerPack> packs;
    for (const StickerPack &pack : _state.stickerState.stickerPacks) {
        // A pack without stickers would leave a caption with nothing under it.
        if (_state.stickersInPack(pack.id).isEmpty()) continue;
        // The search looks at pack names only, ignoring case; a pack that matches shows all its
        // stickers.
        if (searching && !pack.name.toLower().contains(lower)) continue;
        packs.append(pack);
    }
    // These have no pack name to match against, so a search leaves them out.
    const QList<CustomSticker> orphans = searching ? QList<CustomSticker>() : _state.orphanStickers();
    QStringList quick;
    for (const QString &g : quickGlyphs())
        if (!searching || g.contains(query)) quick.append(g);
    // With no match at all, the "nothing found" row stands alone, without even the header.
    if (searching && packs.isEmpty() && quick.isEmpty()) {
        _rows.append({.kind = Kind::None, .key = u"none"_s});
        return;
    }
    // Cuts a sticker list into grid rows, the last of which may be shorter. With 4 columns, 10
    // stickers would make rows starting at 0, 4 and 8 with 4, 4 and 2 stickers. The start index
    // goes into the key, which keeps the rows of one pack distinct.
    const auto addGrid = [&](const QString &id, const QList<CustomSticker> &stickers) {
        for (qsizetype i = 0; i < stickers.size(); i += kStickerColumns)
            _rows.append({.kind = Kind::Grid,
                          .key = u"grid:"_s + id + u':' + QString::number(i),
                          .stickers = stickers.mid(i, kStickerColumns)});
    };
    if (!searching) {
        TabRow recent{.kind = Kind::Recent, .key = u"recent"_s, .text = l10n::tr("Недавно использованные")};
        for (const QString &entry : _state.composer.recentStickers) {
            // The limit counts cells already added, not entries read, so entries skipped below
            // don't use up a place.
            if (recent.recent.size() >= kRecentMax) break;
            if (entry.startsWith("g:"_L1)) {
                recent.recent.append({entry.mid(2), std::nullopt});
            } else if (entry.startsWith("c:"_L1)) {
                const QString id = entry.mid(2);
                // The entry holds only an id. If no sticker has that id any more, the loop ends
                // without adding a cell.
                for (const CustomSticker &s : _state.stickerState.customStickers)
                    if (s.id == id) {
                        recent.recent.append({QString(), s});
                        break;
                    }
            }
        }
        // Without any usable entry the whole row is left out, its caption included.
        if (!recent.recent.isEmpty()) _rows.append(std::move(recent));
    }
    // The "Управление" pill depends on the user having packs of their own; "Создать" is there
    // either way.
    _rows.append(
        {.kind = Kind::Header, .key = u"header"_s, .text = l10n::tr("СТИКЕРЫ"), .manage = _state.hasOwnPacks()});
    // The card inviting to create a sticker is for a user who has none. During a search it stays
    // away even then: a query that matches only quick glyphs shows the header and those glyphs.
    if (!_state.stickerState.customStickers.isEmpty() || searching) {
        for (const StickerPack &pack : packs) {
            _rows.append({.kind = Kind::Caption, .key = u"cap:"_s + pack.id, .text = pack.name.toUpper()});
            addGrid(pack.id, _state.stickersInPack(pack.id));
        }
        if (!orphans.isEmpty()) {
            _rows.append({.kind = Kind::Caption, .key = u"cap:orphans"_s, .text = l10n::tr("БЕЗ НАБОРА")});
            addGrid(u"orphans"_s, orphans);
        }
    } else {
        _rows.append({.kind = Kind::Empty, .key = u"empty"_s});
    }
    if (!quick.isEmpty()) {
        _rows.append({.kind = Kind::Caption, .key = u"cap:quick"_s, .text = l10n::tr("БЫСТРЫЕ СТИКЕРЫ")});
        for (qsizetype i = 0; i < quick.size(); i += kQuickColumns)
            _rows.append({.kind = Kind::QuickGrid,
                          .key = u"quick:"_s + QString::number(i),
                          .glyphs = quick.mid(i, kQuickColumns)});
    }
}

// Rectangles are relative to the row's top left corner; the painting code moves them to the row's
// place. Element ids are the cell's index plus one, which paintRow undoes with `e.id - 1`.
RowLayout StickerRows::layoutRow(int i, double width) {
    const TabRow &r = _rows[i];
    RowLayout layout;
    layout.height = _height(r, width);
    switch (r.kind) {
    case Kind::Recent: {
        const double cell = cellOf(kRecentBox);
        // The cells that fit the width; the list holds at most eight.
        for (int c = 0; c < r.recent.size(); ++c) {
            const double x = kTabSidePad + c * cell;
            // A cell that would run into the right padding is dropped with all after it, never
            // cut. The half pixel forgives rounding: with padding 10 and cells of 50, the fourth
            // ends at 210 and still fits a width of 219.6, as 209.6 + 0.5 is 210.1.
            if (x + cell > width - kTabSidePad + 0.5) break;
            layout.elements.append({c + 1, QRectF(x, kRecentCaption, cell, cell)});
        }
        break;
    }
    case Kind::Header: {
        const QFontMetricsF fm(pillFont(*_state.tokens()));
        // The pills are placed from the right edge leftwards. "Управление" comes first if shown,
        // and "Создать" then takes what remains, so alone it sits at the edge itself.
        double right = width - kTabSidePad;
        const double top = (kHeaderRowHeight - kPillHeight) / 2;
        if (r.manage) {
            const double w = fm.horizontalAdvance(l10n::tr("Управление")) + 2 * kPillPadX;
            layout.elements.append({kManageElement, QRectF(right - w, top, w, kPillHeight)});
            right -= w + kPillGap;
        }
        const double w = kPillIconPx + kPillIconGap + fm.horizontalAdvance(l10n::tr("Создать")) + 2 * kPillPadX;
        // Prepended so that the element order follows the order on screen from left to right,
        // though this pill is measured last.
        layout.elements.prepend({kCreateElement, QRectF(right - w, top, w, kPillHeight)});
        break;
    }
    case Kind::Grid: {
        // Columns share the width while the cell keeps its size, so each cell is centred in its
        // column: a column of 90 with a cell of 80 would leave 5 on each side.
        const double col = (width - 2 * kTabSidePad) / kStickerColumns;
        const double cell = cellOf(kStickerBox);
        for (int c = 0; c < r.stickers.size(); ++c)
            layout.elements.append({c + 1, QRectF(kTabSidePad + c * col + (col - cell) / 2, 2, cell, cell)});
        break;
    }
    case Kind::QuickGrid: {
        const double side = layout.height;
        for (int c = 0; c < r.glyphs.size(); ++c)
            layout.elements.append({c + 1, QRectF(kTabSidePad + c * side, 0, side, side)});
        break;
    }
    case Kind::Empty:
        // The whole card is one element, so a tap anywhere on it counts as "create".
        layout.elements.append({1, QRectF(kTabSidePad, 6, width - 2 * kTabSidePad, layout.height - 12)});
        break;
    // No elements, so nothing in these rows can be hovered or tapped.
    case Kind::Caption:
    case Kind::None: break;
    }
    return layout;
}

void StickerRows::_paintSticker(QPainter &p, const QRectF &cell, const CustomSticker &s, const QString &key,
                                const ThemeTokens &t) {
    // The hover amount scales the fill's own alpha, so the highlight fades: at 0.5 a fill with
    // alpha 0.2 is drawn at 0.1. At zero nothing is drawn.
    const double amount = _cells.hoverAmount(key);
    if (amount > 0) {
        QColor fill = t.hover;
        fill.setAlphaF(fill.alphaF() * float(amount));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(cell, stickercell::kRadius, stickercell::kRadius);
    }
    // Back from the padded cell to the picture's box, the reverse of cellOf.
    const QRectF box =
        cell.adjusted(stickercell::kPadding, stickercell::kPadding, -stickercell::kPadding, -stickercell::kPadding);
    // The sticker moves only if its cell is marked as animating and the user hasn't asked for
    // reduced motion.
    StickerRenderer::instance().paint(p, box, s, _cells.animates(key) && !_state.motionReduced(), clockMs, t.text,
                                      _state.mediaCache());
}

void StickerRows::_paintHeader(QPainter &p, const QRectF &rect, const RowLayout &layout, const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    p.setFont(ts(t.faint, {.size = 11 * t.fontScale, .weight = 600}).font());
    p.setPen(t.faint);
    p.drawText(rect.adjusted(kTabSidePad + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, l10n::tr("СТИКЕРЫ"));
    p.setFont(pillFont(t));
    for (const RowElement &e : layout.elements) {
        const QRectF box = e.rect.translated(rect.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(state.hoveredElement == e.id ? t.hover : t.accentSoft);
        p.drawRoundedRect(box, kPillHeight / 2, kPillHeight / 2);
        p.setPen(t.accentText);
        // The header has just two elements, so whatever isn't "Создать" is "Управление". A third
        // pill would need its own branch here.
        if (e.id != kCreateElement) {
            p.drawText(box, Qt::AlignCenter, l10n::tr("Управление"));
            continue;
        }
        // The full-width plus as a drawn icon: the interface fonts lack that glyph.
        const QRectF icon(box.left() + kPillPadX, box.center().y() - kPillIconPx / 2, kPillIconPx, kPillIconPx);
        SvgIcon::paint(p, icon, {.path = kPlusPath, .size = kPillIconPx, .color = t.accentText, .strokeWidth = 2.4});
        p.drawText(box.adjusted(kPillPadX + kPillIconPx + kPillIconGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   l10n::tr("Создать"));
    }
}

void StickerRows::paintRow(QPainter &p, int i, const QRectF &rect, const RowLayout &layout,
                           const RowPaintState &state) {
    const ThemeTokens &t = state.tokens;
    const TabRow &r = _rows[i];
    switch (r.kind) {
    case Kind::Caption:
        p.setFont(ts(t.faint, {.size = 11 * t.fontScale, .weight = 600}).font());
        p.setPen(t.faint);
        p.drawText(rect.adjusted(kTabSidePad + 4, 6, -kTabSidePad, 0), Qt::AlignLeft | Qt::AlignVCenter, r.text);
        return;
    case Kind::Header: _paintHeader(p, rect, layout, state); return;
    case Kind::Recent: {
        p.setFont(ts(t.faint, {.size = 11 * t.fontScale, .weight = 600}).font());
        p.setPen(t.faint);
        p.drawText(QRectF(rect.left() + kTabSidePad + 4, rect.top(), rect.width(), kRecentCaption),
                   Qt::AlignLeft | Qt::AlignVCenter, r.text);
        // The glyph bitmap is made for the screen's pixel ratio, so it stays sharp on scaled
        // displays.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        for (const RowElement &e : layout.elements) {
            const QRectF cell = e.rect.translated(rect.topLeft());
            const RecentCell &c = r.recent[e.id - 1];
            // Sticker cells get their highlight from the cell behaviour, with a fade. Glyph cells
            // below use the list's hovered element and switch at once.
            if (c.sticker) {
                _paintSticker(p, cell, *c.sticker, cellKey(i, e.id), t);
                continue;
            }
            if (state.hoveredElement == e.id) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(cell, stickercell::kRadius, stickercell::kRadius);
            }
            // Cut to whole pixels, since the bitmap is asked for by this size; halving it as a
            // fraction keeps the glyph centred.
            const int px = int(kRecentBox * 0.7);
            p.drawPixmap(QPointF(cell.center().x() - px / 2.0, cell.center().y() - px / 2.0),
                         emojiBitmap(c.glyph, px, dpr, t.text));
        }
        return;
    }
    case Kind::Grid:
        for (const RowElement &e : layout.elements)
            _paintSticker(p, e.rect.translated(rect.topLeft()), r.stickers[e.id - 1], cellKey(i, e.id), t);
        return;
    case Kind::QuickGrid: {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        for (const RowElement &e : layout.elements) {
            const QRectF cell = e.rect.translated(rect.topLeft());
            if (state.hoveredElement == e.id) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(cell.adjusted(3, 3, -3, -3), kCellRadius, kCellRadius);
            }
            const int px = int(kQuickGlyphPx);
            p.drawPixmap(QPointF(cell.center().x() - px / 2.0, cell.center().y() - px / 2.0),
                         emojiBitmap(r.glyphs[e.id - 1], px, dpr, t.text));
        }
        return;
    }
    case Kind::Empty: {
        // Relies on layoutRow giving this kind exactly one element; without it first() would have
        // nothing to return.
        const QRectF card = layout.elements.first().rect.translated(rect.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(state.hoveredElement == 1 ? t.hover : t.cardBg);
        p.drawRoundedRect(card, 14, 14);
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        p.drawPixmap(QPointF(card.center().x() - 14, card.top() + 16), emojiBitmap(u"🎨"_s, 28, dpr, t.text));
        p.setFont(ts(t.text, {.size = 13.5 * t.fontScale, .weight = 600}).font());
        p.setPen(t.text);
        p.drawText(QRectF(card.left() + 12, card.top() + 52, card.width() - 24, 22), Qt::AlignCenter,
                   l10n::tr("Пока нет своих стикеров"));
        p.setFont(ts(t.dim, {.size = 12 * t.fontScale}).font());
        p.setPen(t.dim);
        // The text starts 76 below the card's top and gets the height less 84, which leaves 8 free
        // at the bottom.
        p.drawText(QRectF(card.left() + 16, card.top() + 76, card.width() - 32, card.height() - 84),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   l10n::tr("Нажмите «Создать», выберите обложку и название — стикерпак появится здесь."));
        return;
    }
    case Kind::None:
        p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(rect, Qt::AlignCenter, l10n::tr("Ничего не найдено"));
        return;
    }
}

// ---- The tab -------------------------------------------------------------------------------------

StickersTab::StickersTab(AppState &state, QString query, std::function<void()> onPicked, QWidget *parent)
    : QWidget(parent),
      _state(state),
      _query(std::move(query)),
      _onPicked(std::move(onPicked)) {
    setObjectName(u"StickersTab"_s);
    // The order matters: the rows keep a reference to the cell behaviour and the list one to the
    // rows, so each must exist before the next is made.
    _cells = new StickerCellBehaviour(this, state);
    _rows = std::make_unique<StickerRows>(state, *_cells);
    _list = new VirtualList(*_rows, state, VirtualList::Mode::Top, this);
    _list->setObjectName(u"StickersList"_s);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // Without tracking, move events come only while a button is held, and hovering would go
    // unnoticed.
    _list->viewport()->setMouseTracking(true);
    // Mouse events of a scroll area arrive at its viewport, so the filter has to sit there.
    _list->viewport()->installEventFilter(this);
    // The animated value itself is unused. The clock repeats one second without end and serves as
    // a ticker for repaints.
    _clock.setStartValue(0.0);
    _clock.setEndValue(1.0);
    _clock.setDuration(1000);
    _clock.setLoopCount(-1);
    connect(&_clock, &QVariantAnimation::valueChanged, this, [this] {
        // Whole loops plus the time within the current one, so time runs on across loops: 250 ms
        // into loop 3 gives 3250.
        _rows->clockMs = qint64(_clock.currentLoop()) * 1000 + _clock.currentLoopTime();
        _list->viewport()->update();
    });
    // A change of hover or press can start or end an animation, so the clock is checked each time.
    connect(_cells, &StickerCellBehaviour::changed, this, [this] {
        _list->viewport()->update();
        _syncClock();
    });
    // Repaints once the renderer reports a sticker ready, so that it shows without waiting for the
    // mouse to move.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this] { _list->viewport()->update(); });
    // Glyphs, pills and the empty card act on activation. Stickers act through the press signal
    // below, because a press may turn into a hold.
    connect(_list, &VirtualList::rowActivated, this,
            [this](int row, const QString &, int element) { _onActivated(row, element); });
    connect(_list, &VirtualList::rowPressed, this,
            [this](int row, const QString &, int element, Qt::KeyboardModifiers) { _onPressed(row, element); });
    refresh();
}

// Qt would delete the child list only in the QWidget destructor, after the members, and so after
// the rows it refers to.
StickersTab::~StickersTab() {
    // The list reads the rows until it is gone.
    delete _list;
}

void StickersTab::setQuery(const QString &query) {
    if (query == _query) return;
    _query = query;
    refresh();
}

// A running press or preview belongs to the old rows, so it is cancelled before they are replaced.
// The list is told only after the rebuild, when the new rows can be read.
void StickersTab::refresh() {
    _cells->cancel();
    _rows->rebuild(_query);
    _list->rowsChanged();
    _list->viewport()->update();
}

void StickersTab::resizeEvent(QResizeEvent *) { _list->setGeometry(rect()); }

// The rows as plain text, one string per row, for example "header:create|manage" or
// "recent:g:🔥|c:" followed by an id.
QStringList StickersTab::describe() const {
    QStringList out;
    for (int i = 0; i < _rows->rowCount(); ++i) {
        const TabRow &r = _rows->row(i);
        QStringList parts;
        switch (r.kind) {
        case Kind::Recent:
            for (const RecentCell &c : r.recent) parts << (c.sticker ? u"c:"_s + c.sticker->id : u"g:"_s + c.glyph);
            out << u"recent:"_s + parts.join(u'|');
            break;
        case Kind::Header: out << (r.manage ? u"header:create|manage"_s : u"header:create"_s); break;
        case Kind::Caption: out << u"caption:"_s + r.text; break;
        case Kind::Grid:
            for (const CustomSticker &s : r.stickers) parts << s.id;
            out << u"grid:"_s + parts.join(u'|');
            break;
        case Kind::QuickGrid: out << u"quick:"_s + r.glyphs.join(u'|'); break;
        case Kind::Empty: out << u"empty"_s; break;
        case Kind::None: out << u"none"_s; break;
        }
    }
    return out;
}

// A tap by row and element for all kinds. Stickers are sent here, as _onActivated passes them
// over; the rest goes on to it.
void StickersTab::tapAt(int row, int element) {
    if (const std::optional<CustomSticker> sticker = _rows->stickerAt(row, element)) {
        // The callback runs before the sending. The sticker was copied out of the rows above, so
        // it stays valid even if the callback has them rebuilt.
        if (_onPicked) _onPicked();
        _state._sendPickedSticker({.custom = *sticker});
        return;
    }
    _onActivated(row, element);
}

void StickersTab::_onPressed(int row, int element) {
    const std::optional<CustomSticker> sticker = _rows->stickerAt(row, element);
    if (!sticker) return;
    // The behaviour keeps the callback for later, and the guard makes it do nothing once the tab
    // is gone.
    QPointer<StickersTab> self(this);
    // The callback holds the position, not the sticker, so tapAt looks the cell up again when it
    // runs.
    _cells->press(_rows->cellKey(row, element), *sticker, [self, row, element] {
        if (self) self->tapAt(row, element);
    });
}

void StickersTab::_onActivated(int row, int element) {
    if (row < 0 || row >= _rows->rowCount() || element <= 0) return;
    const TabRow &r = _rows->row(row);
    switch (r.kind) {
    case Kind::Header:
        if (_onPicked) _onPicked();
        if (element == kCreateElement) _state.openStickerCreate();
        else if (element == kManageElement) _state.openStickerManager();
        return;
    case Kind::Empty:
        if (_onPicked) _onPicked();
        _state.openStickerCreate();
        return;
    case Kind::QuickGrid:
        // A short last row has fewer glyphs than columns, so the element is checked before it is
        // used as an index.
        if (element > r.glyphs.size()) return;
        if (_onPicked) _onPicked();
        _state._sendPickedSticker({.glyph = r.glyphs[element - 1]});
        return;
    case Kind::Recent: {
        if (element > r.recent.size() || r.recent[element - 1].sticker) return;  // stickers go through the hold
        if (_onPicked) _onPicked();
        _state._sendPickedSticker({.glyph = r.recent[element - 1].glyph});
        return;
    }
    // Captions and the "nothing found" row do nothing; grid stickers are handled by _onPressed.
    default: return;
    }
}

// Watches the viewport without ever consuming an event, so the list still scrolls, hovers and
// activates as usual.
bool StickersTab::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _list->viewport()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto hit = _list->hitTest(static_cast<QMouseEvent *>(event)->position());
        // Only sticker cells count as hovered here; over a glyph, a pill or a gap the key is
        // cleared, which ends the previous sticker's hover.
        const bool sticker = hit.row >= 0 && _rows->stickerAt(hit.row, hit.element).has_value();
        _cells->setHovered(sticker ? _rows->cellKey(hit.row, hit.element) : QString());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) _cells->release();
        break;
    case QEvent::Leave:
        _cells->setHovered(QString());
        _cells->cancel();
        break;
    // Scrolling moves the cells away from under the pointer, so a press in progress no longer
    // belongs to what it started on.
    case QEvent::Wheel: _cells->cancel(); break;
    default: break;
    }
    return false;
}

// Runs the clock only while the hovered cell holds a sticker that moves, so an idle panel isn't
// repainted all the time.
void StickersTab::_syncClock() {
    bool run = false;
    const QString key = _cells->hoveredKey();
    if (!key.isEmpty() && _cells->animates(key) && !_state.motionReduced()) {
        // The key can't be turned back into a position, so the cells are searched for the one that
        // has it. The outer loop ends as soon as an animated sticker is found.
        for (int i = 0; i < _rows->rowCount() && !run; ++i)
            for (int e = 1; e <= 8; ++e)
                if (_rows->cellKey(i, e) == key) {
                    if (const auto s = _rows->stickerAt(i, e)) run = StickerRenderer::instance().isAnimated(*s);
                    break;
                }
    }
    if (run && _clock.state() != QAbstractAnimation::Running) _clock.start();
    if (!run && _clock.state() == QAbstractAnimation::Running) _clock.stop();
}

}  // namespace stickerpanel

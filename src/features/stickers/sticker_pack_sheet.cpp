/*
 * Shows the pack of a received sticker as a card above a dimming layer. Two watchers drive the
 * sheet: a token watcher for theme changes, and a state slice that recomputes the lists, title and
 * button face from the app state. Both end in _rebuild(), which replaces the cells and the
 * button's handler and then calls _layout() to size everything from the window's current size. The
 * free functions at the end hold the decisions (which list to show, which title, whether adding is
 * possible) and touch no widget. A tap on a cell sends that sticker and closes the sheet, while
 * the button adds to the collection and leaves it open.
 */
#include "features/stickers/sticker_pack_sheet.h"

#include "features/stickers/sticker_cell.h"
#include "features/stickers/sticker_pack_sheet_tokens.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"
#include "widgets/slice_builder.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double kPackSheetMaxWidth = 460;
constexpr double kPackSheetMaxHeight = 520;
constexpr double kPackSheetMargin = 12;
constexpr double kPackSheetRadius = 20;
constexpr double kPackSheetPad = 16;
constexpr double kPackSheetHeader = 32;
constexpr double kPackSheetTitleSize = 15;
constexpr double kPackSheetGap = 10;
// _layout() divides by this minus one to spread the columns, so it must stay at 2 or more.
constexpr int kPackSheetColumns = 4;
constexpr double kPackSheetCellGap = 6;
constexpr double kPackSheetBox = 72;
// The side of one square cell: the 72 px picture plus the cell's own padding on both sides.
constexpr double kPackSheetCell = kPackSheetBox + 2 * stickercell::kPadding;
constexpr double kPackBtnPadY = 12;
constexpr double kPackBtnRadius = 12;
constexpr double kPackBtnText = 13.5;

// The "✕" of the header.
class PackSheetClose : public QAbstractButton {
public:
    PackSheetClose(AppState &state, QWidget *parent)
        : QAbstractButton(parent),
          _state(state) {
        setObjectName(u"StickerPackSheetClose"_s);
        setAccessibleName(l10n::tr("Закрыть"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(int(kPackSheetHeader), int(kPackSheetHeader));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setFont(ts(t.dim, {.size = 15 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(rect(), Qt::AlignCenter, u"✕"_s);
    }

private:
    AppState &_state;
};

// The button under the grid: accent when adding is possible, the card colour otherwise.
class PackButton : public QWidget {
public:
    PackButton(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"StickerPackButton"_s);
    }
    // A disabled face drops the handler, so an empty _onTap is what makes a tap on the greyed
    // button do nothing.
    void setFace(StickerPackButtonFace face, std::function<void()> onTap) {
        _face = std::move(face);
        _onTap = _face.enabled ? std::move(onTap) : std::function<void()>();
        setCursor(_face.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setAccessibleName(_face.text);
        update();
    }
    const StickerPackButtonFace &face() const { return _face; }
    // Static, so that _layout() can reserve the space from the tokens alone. The height follows
    // the font scale: a text 16.2 high gives 16.2 + 24 = 40.2, rounded up to 41.
    static double heightFor(const ThemeTokens &t) {
        const QFontMetricsF m(ts(t.text, {.size = kPackBtnText * t.fontScale, .weight = 600}).font());
        return std::ceil(m.height() + 2 * kPackBtnPadY);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_face.enabled ? t.accent : t.border, 1));
        p.setBrush(_face.enabled ? t.accent : t.cardBg);
        // The half-pixel inset puts the 1 px outline on pixel centres and keeps it inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPackBtnRadius, kPackBtnRadius);
        const QColor label = _face.enabled ? packsheet::kButtonLabel : t.dim;
        p.setFont(ts(label, {.size = kPackBtnText * t.fontScale, .weight = 600}).font());
        p.setPen(label);
        p.drawText(rect(), Qt::AlignCenter, _face.text);
    }
    // Accepting the press makes this widget receive the matching release and keeps the event from
    // going on to the card.
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs a left press that began here and a release still inside the button, so
        // dragging off it cancels.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _onTap) {
            // Runs a copy, because adding to the collection can change the slice, and _rebuild()
            // then replaces _onTap through setFace() while the handler is still running.
            const auto onTap = _onTap;
            onTap();
        }
    }

private:
    AppState &_state;
    StickerPackButtonFace _face;
    std::function<void()> _onTap;
    bool _pressed = false;
};

// The card on the panel colour.
class PackCard : public QWidget {
public:
    PackCard(AppState &state, QWidget *parent)
        : QWidget(parent),
          _state(state) {
        setObjectName(u"StickerPackCard"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeTokens &t = *_state.tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.border, 1));
        p.setBrush(t.panelStrong);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPackSheetRadius, kPackSheetRadius);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }  // not the scrim's
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    AppState &_state;
};

// What the sheet shows; it is rebuilt when this changes.
struct PackSheetShape {
    QList<CustomSticker> shown;
    QString title;
    StickerPackButtonFace button;
    bool operator==(const PackSheetShape &o) const {
        // Compares only id, format and data. A sticker that differs in another field, such as its
        // mates, does not cause a rebuild.
        const auto same = [](const CustomSticker &a, const CustomSticker &b) {
            return a.id == b.id && a.format == b.format && a.data == b.data;
        };
        // The four-iterator form of std::equal also reports lists of different lengths as unequal,
        // without reading past the shorter one.
        return title == o.title && button == o.button &&
               std::equal(shown.begin(), shown.end(), o.shown.begin(), o.shown.end(), same);
    }
};

// The root overlay entry: the dimming layer that closes the sheet when tapped, and the card at
// the bottom centre.
class StickerPackSheet : public QWidget {
public:
    // The sheet keeps its own copy of the tapped sticker, so it does not depend on the caller's
    // object staying alive.
    StickerPackSheet(AppState &state, CustomSticker sticker)
        : _state(state),
          _sticker(std::move(sticker)) {
        setObjectName(u"StickerPackSheet"_s);
        _card = new PackCard(state, this);
        _title = new QLabel(_card);
        _title->setObjectName(u"StickerPackSheetTitle"_s);
        _title->setTextFormat(Qt::PlainText);
        _close = new PackSheetClose(state, _card);
        connect(_close, &QAbstractButton::clicked, this, [this] { close(); });
        _scroll = new QScrollArea(_card);
        _scroll->setObjectName(u"StickerPackSheetGrid"_s);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
        _scroll->viewport()->setAutoFillBackground(false);
        _grid = new QWidget;
        _grid->setAttribute(Qt::WA_TranslucentBackground);
        _scroll->setWidget(_grid);
        _grid->setAutoFillBackground(false);  // setWidget turned it on; the card shows through
        _button = new PackButton(state, _card);
        // The rebuild comes after the font is set, because _layout() elides the title with the
        // label's font and measures the button with the new font scale.
        watchTokens(this, state, [this](const ThemeTokens &t) {
            QPalette palette = _title->palette();
            palette.setColor(QPalette::WindowText, t.text);
            _title->setPalette(palette);
            _title->setFont(ts(t.text, {.size = kPackSheetTitleSize * t.fontScale, .weight = 700}).font());
            _rebuild();
        });
        // The selector holds a copy of the sticker rather than `this` and derives the whole shape
        // from the state. When the add button changes what is owned, the next shape carries the
        // new button face.
        observeSlice(
            this, &state,
            [sticker = _sticker](const AppState &s) {
                const StickerPackSheetLists lists = stickerPackSheetLists(s, sticker);
                return PackSheetShape{.shown = lists.shown,
                                      .title = stickerPackSheetTitle(s, sticker),
                                      .button = stickerPackButtonFace(s, lists)};
            },
            [this](const PackSheetShape &shape) {
                _shape = shape;
                _rebuild();
            });
    }

    void close() { RootOverlay::of(this).remove(this); }  // nothing once removed

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), packsheet::kScrim); }
    void resizeEvent(QResizeEvent *) override { _layout(); }
    // The card accepts its own mouse events, so a press that arrives here began on the dimming
    // layer.
    void mousePressEvent(QMouseEvent *event) override {
        _scrimPressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Both ends of the tap must be outside the card: a press on the dimming layer that is
        // released over the card leaves the sheet open.
        const bool tap = _scrimPressed && !_card->geometry().contains(event->position().toPoint());
        _scrimPressed = false;
        event->accept();
        if (tap) close();
    }

private:
    // The cells carry the theme's hover colour, so a theme change makes them anew too.
    void _rebuild() {
        const ThemeTokens &t = *_state.tokens();
        {
            // Later, not now: a change can arrive while one of the cells handles its tap.
            for (StickerCell *cell : std::as_const(_cells)) {
                // Hidden at once, since deletion waits for the event loop and the old cells would
                // otherwise stay visible among the new ones.
                cell->hide();
                cell->deleteLater();
            }
            // Must be emptied before the new cells are appended: _layout() derives rows and
            // positions from this list.
            _cells.clear();
            // The cell's callback checks both pointers when it runs, as the sheet or the state may
            // be gone by then. The sheet is checked only after the send has started, because
            // sending can itself have effects that remove it.
            QPointer<StickerPackSheet> self(this);
            QPointer<AppState> guard(&_state);
            for (const CustomSticker &s : _shape.shown) {
                auto *cell = new StickerCell(
                    s, kPackSheetBox, t.hover,
                    [self, guard, s] {
                        if (!guard) return;
                        AppState::PickedSticker picked;
                        picked.custom = s;
                        guard->_sendPickedSticker(std::move(picked));  // not awaited: the sheet closes at once
                        if (self) self->close();
                    },
                    _state, _grid);
                cell->setObjectName(u"StickerPackCell"_s);
                cell->setMedia(_state.mediaCache());  // the sheet lies above the window's state
                cell->show();
                _cells.append(cell);
            }
            QPointer<AppState> adder(&_state);
            const CustomSticker sticker = _sticker;
            // Adds the sticker the sheet was opened with, whatever the grid shows. If the user's
            // own copy is on display, the received pack is still what gets added.
            _button->setFace(_shape.button, [adder, sticker] {
                if (adder) adder->addStickerToCollection(sticker);  // the sheet stays open
            });
        }
        // New cells have no position until this call.
        _layout();
    }

    // Sizes the card from the window and gives the grid what the fixed parts leave. In a 1000 x
    // 800 window the card is min(460, 976) = 460 wide and inner is 428. With a button 41 high,
    // chrome is 16 + 32 + 10 + 10 + 41 + 16 = 125, so at the 520 height limit the grid's viewport
    // gets 395. The clamps to 0 keep a very small window from producing negative sizes.
    void _layout() {
        const ThemeTokens &t = *_state.tokens();
        const double w = std::max(0.0, std::min(kPackSheetMaxWidth, width() - 2 * kPackSheetMargin));
        const double inner = std::max(0.0, w - 2 * kPackSheetPad);
        // Rounds up to whole rows: 9 cells give (9 + 3) / 4 = 3, and no cells give 0.
        const int rows = int((_cells.size() + kPackSheetColumns - 1) / kPackSheetColumns);
        const double gridH = rows > 0 ? rows * kPackSheetCell + (rows - 1) * kPackSheetCellGap : 0;
        const double buttonH = PackButton::heightFor(t);
        const double chrome =
            kPackSheetPad + kPackSheetHeader + kPackSheetGap + kPackSheetGap + buttonH + kPackSheetPad;
        const double maxH = std::max(0.0, std::min(kPackSheetMaxHeight, height() - 2 * kPackSheetMargin));
        const double h = std::min(maxH, chrome + gridH);
        const double scrollH = std::max(0.0, h - chrome);
        // Centred across and 12 above the bottom edge. A card of height h in the 1000 x 800 window
        // starts at x = 270 and y = 788 - h.
        _card->setGeometry(QRectF((width() - w) / 2, height() - kPackSheetMargin - h, w, h).toRect());
        _title->setGeometry(int(kPackSheetPad), int(kPackSheetPad), int(std::max(0.0, inner - kPackSheetHeader - 8)),
                            int(kPackSheetHeader));
        // Elides from the full title in _shape, not from the label's text, so a wider window
        // brings back words that were cut earlier.
        _title->setText(QFontMetricsF(_title->font())
                            .elidedText(_shape.title, Qt::ElideRight, std::max(0.0, inner - kPackSheetHeader - 8)));
        _close->move(int(kPackSheetPad + inner - kPackSheetHeader), int(kPackSheetPad));
        // Four columns spread over the width, 6 apart at least.
        const double step =
            std::max(kPackSheetCell + kPackSheetCellGap, (inner - kPackSheetCell) / (kPackSheetColumns - 1));
        // Cells fill row by row: index 5 lands in column 1 of row 1.
        for (int i = 0; i < _cells.size(); ++i)
            _cells[i]->setGeometry(QRectF((i % kPackSheetColumns) * step,
                                          (i / kPackSheetColumns) * (kPackSheetCell + kPackSheetCellGap),
                                          kPackSheetCell, kPackSheetCell)
                                       .toRect());
        _grid->setFixedSize(int(inner), int(std::ceil(gridH)));
        // When the grid is taller than its viewport, the scroll area grows 10 into the card's
        // right padding, because a vertical scroll bar takes its width from the viewport.
        _scroll->setGeometry(int(kPackSheetPad), int(kPackSheetPad + kPackSheetHeader + kPackSheetGap),
                             int(inner + (gridH > scrollH ? 10 : 0)), int(scrollH));
        _button->setGeometry(int(kPackSheetPad), int(h - kPackSheetPad - buttonH), int(inner), int(buttonH));
    }

    AppState &_state;
    CustomSticker _sticker;
    // The last shape received from the slice, kept so that a theme change can rebuild without
    // computing the lists again.
    PackSheetShape _shape;
    PackCard *_card;
    QLabel *_title;
    PackSheetClose *_close;
    QScrollArea *_scroll;
    QWidget *_grid;
    QList<StickerCell *> _cells;
    PackButton *_button;
    bool _scrimPressed = false;
};

}  // namespace

// `received` starts with the sticker itself, so it is never empty. Mates that repeat its id or
// carry no data are left out.
StickerPackSheetLists stickerPackSheetLists(const AppState &state, const CustomSticker &sticker) {
    StickerPackSheetLists lists;
    lists.received.append(sticker);
    for (const CustomSticker &mate : sticker.mates)
        if (mate.id != sticker.id && !mate.data.isEmpty()) lists.received.append(mate);
    if (!sticker.pack.isEmpty()) lists.local = state.stickersInPack(sticker.pack);
    // The own copy wins only when it is at least as large: with 5 received, 5 own stickers are
    // shown, but 3 own ones give way to the received list.
    if (!lists.local.isEmpty() && lists.local.size() >= lists.received.size()) {
        const bool holdsIt = std::any_of(lists.local.begin(), lists.local.end(),
                                         [&](const CustomSticker &s) { return s.id == sticker.id; });
        // An own pack may lack the tapped sticker. It then goes first, so the grid always contains
        // what the user tapped.
        if (!holdsIt) lists.shown.append(sticker);
        lists.shown.append(lists.local);
    } else {
        lists.shown = lists.received;
    }
    return lists;
}

QString stickerPackSheetTitle(const AppState &state, const CustomSticker &sticker) {
    // The name that came with the sticker wins over the name of an own pack with the same id.
    if (!sticker.packName.isEmpty()) return sticker.packName;
    if (sticker.pack.isEmpty()) return l10n::tr(u"Стикер"_s);
    if (const std::optional<StickerPack> pack = state.packById(sticker.pack)) return pack->name;
    return sticker.pack;
}

StickerPackButtonFace stickerPackButtonFace(const AppState &state, const StickerPackSheetLists &lists) {
    // Looks at the received list, not at what is shown. With 2 of 3 received stickers already
    // owned, the button stays enabled and speaks of the pack.
    const bool canAdd = std::any_of(lists.received.begin(), lists.received.end(),
                                    [&](const CustomSticker &s) { return !state.ownsSticker(s.id); });
    if (!canAdd) return {l10n::tr(u"Уже в коллекции"_s), false};
    return {l10n::tr(lists.received.size() == 1 ? u"Добавить стикер"_s : u"Добавить набор"_s), true};
}

QWidget *showStickerPackSheet(QWidget *context, AppState &state, const CustomSticker &sticker) {
    // Created without a parent and handed to the root overlay, from which close() takes it out
    // again.
    auto *sheet = new StickerPackSheet(state, sticker);
    return RootOverlay::of(context).insert(sheet);
}

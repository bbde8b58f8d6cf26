// The sticker manager's painted parts: the grid of one section (tiles with their remove and
// move badges, the add tile, the drop zone) and the active-pack chip.

#include "features/stickers/sticker_making_metrics.h"
#include "features/stickers/sticker_making_tokens.h"
#include "features/stickers/sticker_manager_parts.h"
#include "features/stickers/stickers.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "theme/watch_tokens.h"
#include "util/text_style.h"
#include "widgets/svg_icon.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kGridFolder = u"M22 19a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h5l2 3h9a2 2 0 0 1 2 2z"_s;
const QString kGridUpload = u"M21 15v4a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-4M17 8l-5-5-5 5M12 3v12"_s;
const QString kGridPlus = u"M12 5v14M5 12h14"_s;
const QString kToggleCheck = u"M20 6 9 17l-5-5"_s;
const QString kBadgeCross = u"M18 6 6 18M6 6l12 12"_s;

// Padding and icon size enter both the width in sizeHint and the pen position in paintEvent, so a
// change here moves the two together.
constexpr double kTogglePadX = 10;
constexpr double kToggleIcon = 14;
// One hour in milliseconds, 3,600,000, which fits an int. It serves as both the end value and the
// duration of the clock, so value and elapsed time advance at the same rate.
constexpr int kGridClockSpanMs = 1000 * 60 * 60;

}  // namespace

namespace sticker_manager {

// ---- The chip ---------------------------------------------------------------------------------

ActiveToggle::ActiveToggle(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"ActiveToggle"_s);
    setCursor(Qt::PointingHandCursor);
    watchTokens(this, state);
}

// The label and the check mark both depend on the flag, so a change alters the preferred width as
// well as the pixels. The layout is told first, then a repaint is queued; setting the same value
// does neither.
void ActiveToggle::setActive(bool active) {
    if (_active == active) return;
    _active = active;
    updateGeometry();
    update();
}

QString ActiveToggle::text() const { return _active ? l10n::tr("Новые сюда") : l10n::tr("Сделать активным"); }

// With a label 80 wide the active chip asks for 2 * 10 + 80 + 14 + 4 = 118 and the plain one for
// 100. The font must keep the size and weight used in paintEvent, and the width is rounded up, or
// the label would be elided at its own preferred size.
QSize ActiveToggle::sizeHint() const {
    const ThemeTokens &t = *_state.tokens();
    const QFontMetricsF fm(ts(t.text, {.size = 12 * t.fontScale, .weight = 600}).font());
    const double w = 2 * kTogglePadX + fm.horizontalAdvance(text()) + (_active ? kToggleIcon + 4 : 0);
    return {int(std::ceil(w)), int(sticker_making_metrics::kIconButton)};
}

void ActiveToggle::paintEvent(QPaintEvent *) {
    const ThemeTokens &t = *_state.tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the centre of the 1 px pen on a pixel row, which keeps the
    // outline sharp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_active ? t.accentBord : t.borderHi, 1));
    p.setBrush(_active ? QBrush(t.accentSoft) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = kTogglePadX;
    const QColor ink = _active ? t.accentText : t.text;
    if (_active) {
        SvgIcon::paint(p, QRectF(x, (height() - kToggleIcon) / 2, kToggleIcon, kToggleIcon),
                       {.path = kToggleCheck, .size = kToggleIcon, .color = ink, .strokeWidth = 2.4});
        x += kToggleIcon + 4;
    }
    const QFont font = ts(ink, {.size = 12 * t.fontScale, .weight = 600}).font();
    p.setFont(font);
    p.setPen(ink);
    // A chip squeezed below its padding would give a negative width, so the room is clamped to
    // zero and the text is elided to whatever is left.
    const QRectF room(x, 0, std::max(0.0, width() - x - kTogglePadX), height());
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, room.width()));
}

// The tap fires on release and only inside the chip, so a press can be cancelled by dragging off
// it. Without a callback the click does nothing.
void ActiveToggle::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// ---- The grid ---------------------------------------------------------------------------------

ManagerGrid::ManagerGrid(AppState &state, QWidget *parent)
    : QWidget(parent),
      _state(state) {
    setObjectName(u"ManagerGrid"_s);
    // Without tracking, Qt sends move events only while a button is held, and the hover state
    // would never follow a free pointer.
    setMouseTracking(true);
    _fade.setStartValue(0.0);
    _fade.setEndValue(1.0);
    _fade.setDuration(sticker_making_metrics::kBadgeFadeMs);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The clock loops without end and its value is not read: each change is just a tick that
    // repaints the hovered tile, while _paintTile takes the time from currentTime().
    _clock.setStartValue(0);
    _clock.setEndValue(kGridClockSpanMs);
    _clock.setDuration(kGridClockSpanMs);
    _clock.setLoopCount(-1);
    connect(&_clock, &QVariantAnimation::valueChanged, this, [this] {
        // The index is checked against the tiles because a tick must not reach into a list that
        // has become shorter than the stored hover index.
        if (_hovered >= 0 && _hovered < _tiles.size()) update(_tiles[_hovered].rect.toAlignedRect());
    });
    // The renderer is shared by all grids, so any sticker becoming ready repaints this one too.
    // The clock is checked again because no hover change would do so for a sticker already under
    // the pointer.
    connect(&StickerRenderer::instance(), &StickerRenderer::ready, this, [this] {
        update();
        _syncClock();
    });
    watchTokens(this, state);
}

// Replaces the whole content. The fields are set before _layout, which reads the stickers, the
// other packs and the callback, and the hover check comes after it because it needs the new tile
// count. Hover is a position, not a sticker: index 4 is dropped when four tiles remain, while
// index 2 stays.
void ManagerGrid::setData(QString packId, QList<CustomSticker> stickers, QList<StickerPack> otherPacks, bool dragging,
                          std::function<void()> onAdd) {
    _packId = std::move(packId);
    _stickers = std::move(stickers);
    _otherPacks = std::move(otherPacks);
    _dragging = dragging;
    _onAdd = std::move(onAdd);
    _layout(width());
    if (_hovered >= _tiles.size()) _setHovered(-1);
    updateGeometry();
    update();
}

// Must agree with the column count and cells of _layout. One gap is added to the width because the
// last column has none after it. If a tile were 80 and the gap 10, a width of 350 would give 360 /
// 90 = 4 columns; nine items then take (9 + 3) / 4 = 3 rows, 3 * 80 + 2 * 10 = 260 high. The add
// tile counts as an item.
int ManagerGrid::heightForWidth(int width) const {
    if (_stickers.isEmpty()) return int(sticker_making_metrics::kDropZoneHeight);
    const int columns = std::max(1, int((width + sticker_making_metrics::kTileGap) /
                                        (sticker_making_metrics::kTile + sticker_making_metrics::kTileGap)));
    const int items = int(_stickers.size()) + (_onAdd ? 1 : 0);
    const int rows = (items + columns - 1) / columns;
    return int(rows * sticker_making_metrics::kTile + (rows - 1) * sticker_making_metrics::kTileGap);
}

// Leaves either the drop zone or the tiles with an optional add tile, never both; painting and hit
// testing rely on that. At least one column is kept, however narrow the widget.
void ManagerGrid::_layout(double width) {
    _tiles.clear();
    _add.reset();
    _zone.reset();
    if (_stickers.isEmpty()) {
        _zone = QRectF(0, 0, width, sticker_making_metrics::kDropZoneHeight);
        return;
    }
    const int columns = std::max(1, int((width + sticker_making_metrics::kTileGap) /
                                        (sticker_making_metrics::kTile + sticker_making_metrics::kTileGap)));
    // Integer division gives the row and the remainder the column: with four columns, index 6
    // lands in column 2 of row 1, both counted from zero.
    const auto cellAt = [columns](int i) {
        return QRectF((i % columns) * (sticker_making_metrics::kTile + sticker_making_metrics::kTileGap),
                      (i / columns) * (sticker_making_metrics::kTile + sticker_making_metrics::kTileGap),
                      sticker_making_metrics::kTile, sticker_making_metrics::kTile);
    };
    // With no other pack there is nowhere to move a sticker, so the tiles get no move badge, and
    // with it no menu and no tooltip.
    const bool canMove = !_otherPacks.isEmpty();
    for (int i = 0; i < _stickers.size(); ++i) {
        const QRectF cell = cellAt(i);
        Tile tile{.stickerId = _stickers[i].id,
                  .rect = cell,
                  .remove = QRectF(cell.right() - sticker_making_metrics::kBadge - 2, cell.top() + 2,
                                   sticker_making_metrics::kBadge, sticker_making_metrics::kBadge),
                  .move = std::nullopt};
        if (canMove)
            tile.move = QRectF(cell.right() - sticker_making_metrics::kBadge - 2,
                               cell.bottom() - sticker_making_metrics::kBadge - 2, sticker_making_metrics::kBadge,
                               sticker_making_metrics::kBadge);
        _tiles.append(tile);
    }
    // The add tile takes the cell right after the last sticker, which may open a new row.
    if (_onAdd) _add = cellAt(int(_stickers.size()));
}

void ManagerGrid::resizeEvent(QResizeEvent *) { _layout(width()); }

QMenu *ManagerGrid::moveMenu() const { return _menu.data(); }

QStringList ManagerGrid::moveTargets() const {
    QStringList out;
    for (const StickerPack &pack : _otherPacks) out << moveItemText(pack.name);
    return out;
}

// Moves within one tile return early, so the fade is not restarted by every mouse event. With
// reduced motion the fade jumps to its end instead of running. The clock is synced after the index
// is stored, since it reads it.
void ManagerGrid::_setHovered(int index) {
    if (index == _hovered) return;
    _hovered = index;
    _fade.stop();
    if (index >= 0) {
        if (_state.motionReduced()) {
            _fade.setCurrentTime(sticker_making_metrics::kBadgeFadeMs);
        } else {
            _fade.start();
        }
    }
    _syncClock();
    update();
}

// Runs the clock only for a visible grid with an animated sticker under the pointer. The range
// test must precede isAnimated, which indexes the list. A running clock is left alone, so calling
// this repeatedly does not disturb playback.
void ManagerGrid::_syncClock() {
    const bool run = isVisible() && _hovered >= 0 && _hovered < _stickers.size() && !_state.motionReduced() &&
                     StickerRenderer::instance().isAnimated(_stickers[_hovered]);
    if (run && _clock.state() != QAbstractAnimation::Running) _clock.start();
    if (!run && _clock.state() == QAbstractAnimation::Running) _clock.stop();
}

void ManagerGrid::mouseMoveEvent(QMouseEvent *event) {
    int found = -1;
    for (int i = 0; i < _tiles.size(); ++i) {
        const Tile &tile = _tiles[i];
        if (tile.rect.contains(event->position())) {
            found = i;
            break;
        }
    }
    _setHovered(found);
    // An add tile exists only when there is a callback, but the drop zone is laid out without one
    // too, so it needs its own test before showing the hand.
    const bool tappable = found >= 0 || (_add && _add->contains(event->position())) ||
                          (_zone && _onAdd && _zone->contains(event->position()));
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ManagerGrid::leaveEvent(QEvent *) { _setHovered(-1); }

// _setHovered returns early when nothing is hovered, so the clock is also stopped directly;
// otherwise its endless loop could go on ticking behind a hidden widget.
void ManagerGrid::hideEvent(QHideEvent *) {
    _setHovered(-1);
    _clock.stop();
}

// Only the badges of a tile react to a click; its remaining area does nothing. The badges are
// tested by position, whether or not they have faded in.
void ManagerGrid::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    for (int i = 0; i < _tiles.size(); ++i) {
        const Tile &tile = _tiles[i];
        if (tile.remove.contains(at)) {
            // The id is copied because removal rebuilds the grid and replaces the list that the
            // tile reference points into. For the same reason the loop is left at once.
            const QString id = tile.stickerId;
            _state.removeCustomSticker(id);  // rebuilds this grid
            return;
        }
        if (tile.move && tile.move->contains(at)) {
            _openMoveMenu(tile.stickerId, mapToGlobal(tile.move->bottomLeft().toPoint()));
            return;
        }
    }
    if (_add && _add->contains(at) && _onAdd) {
        // Runs a copy, since the callback may lead to setData, which would replace the stored
        // function while it is still executing.
        const auto onAdd = _onAdd;
        onAdd();
        return;
    }
    if (_zone && _zone->contains(at) && _onAdd) {
        const auto onAdd = _onAdd;
        onAdd();
    }
}

// popup() returns at once and the choice arrives later, so the actions capture the sticker and
// pack ids by value and reach the state through a guarded pointer. With the grid as context, the
// connections end with it.
void ManagerGrid::_openMoveMenu(const QString &stickerId, QPoint globalPos) {
    if (_menu) _menu->deleteLater();
    auto *menu = new QMenu(this);
    menu->setObjectName(u"StickerMoveMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<AppState> guard(&_state);
    for (const StickerPack &pack : _otherPacks) {
        const QString packId = pack.id;
        QAction *action = menu->addAction(moveItemText(pack.name));
        connect(action, &QAction::triggered, this, [guard, stickerId, packId] {
            if (guard) guard->moveStickerToPack(stickerId, packId);
        });
    }
    _menu = menu;
    menu->popup(globalPos);
}

bool ManagerGrid::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        for (const Tile &tile : _tiles)
            if (tile.move && tile.move->contains(help->pos())) {
                QToolTip::showText(help->globalPos(), l10n::tr("Переместить в набор"), this);
                return true;
            }
        // Off the badges a tip still showing is hidden, and the event is ignored to tell Qt that
        // no tip was offered here.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void ManagerGrid::paintEvent(QPaintEvent *event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_zone) {
        _paintDropZone(p);
        return;
    }
    // Clock ticks invalidate just one tile, so skipping those outside the dirty rectangle avoids
    // drawing every sticker on each frame.
    const QRectF dirty = QRectF(event->rect());
    for (int i = 0; i < _tiles.size(); ++i)
        if (_tiles[i].rect.intersects(dirty)) _paintTile(p, i);
    if (_add && _add->intersects(dirty)) _paintAddTile(p);
}

void ManagerGrid::_paintTile(QPainter &p, int index) {
    const ThemeTokens &t = *_state.tokens();
    const Tile &tile = _tiles[index];
    const bool hovered = index == _hovered;
    p.setPen(Qt::NoPen);
    p.setBrush(hovered ? t.hover : t.search);
    p.drawRoundedRect(tile.rect, sticker_making_metrics::kTileRadius, sticker_making_metrics::kTileRadius);
    const double inset = (sticker_making_metrics::kTile - sticker_making_metrics::kTileBox) / 2;
    const QRectF box = tile.rect.adjusted(inset, inset, -inset, -inset);
    // Tiles that are not hovered are drawn at time zero, so they rest on a fixed frame and start
    // from it when hovered.
    const qint64 clockMs = hovered ? _clock.currentTime() : 0;
    StickerRenderer::instance().paint(p, box, _stickers[index], hovered && !_state.motionReduced(), clockMs, t.text,
                                      _state.mediaCache());
    if (!hovered) return;
    // A fade that is not running counts as complete, which covers both its normal end and the
    // reduced-motion jump.
    const double amount = _fade.state() == QAbstractAnimation::Running ? _fade.currentValue().toDouble() : 1.0;
    if (amount <= 0) return;
    // Save and restore keep the badge opacity from leaking into the tiles painted next.
    p.save();
    p.setOpacity(amount);
    p.setPen(Qt::NoPen);
    p.setBrush(sticker_making_tokens::kRemoveBadge);
    p.drawEllipse(tile.remove);
    SvgIcon::paint(p, tile.remove.adjusted(4, 4, -4, -4),
                   {.path = kBadgeCross,
                    .size = sticker_making_metrics::kBadge - 8,
                    .color = sticker_making_tokens::kBadgeInk,
                    .strokeWidth = 3});
    if (tile.move) {
        p.setBrush(t.accent);
        p.drawEllipse(*tile.move);
        SvgIcon::paint(p, tile.move->adjusted(4, 4, -4, -4),
                       {.path = kGridFolder,
                        .size = sticker_making_metrics::kBadge - 8,
                        .color = sticker_making_tokens::kBadgeInk,
                        .strokeWidth = 2.4});
    }
    p.restore();
}

// Expects _add to be set, which paintEvent checks. The icon spans 12 to 32 below the top edge and
// the label starts at 36, leaving a gap of 4.
void ManagerGrid::_paintAddTile(QPainter &p) {
    const ThemeTokens &t = *_state.tokens();
    const QRectF box = _add->adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(t.accentBord, 1));
    p.setBrush(t.accentSoft);
    p.drawRoundedRect(box, sticker_making_metrics::kTileRadius, sticker_making_metrics::kTileRadius);
    SvgIcon::paint(p, QRectF(box.center().x() - 10, box.top() + 12, 20, 20),
                   {.path = kGridPlus, .size = 20, .color = t.accentText});
    p.setFont(ts(t.accentText, {.size = 11 * t.fontScale, .weight = 600}).font());
    p.setPen(t.accentText);
    p.drawText(QRectF(box.left(), box.top() + 36, box.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
               l10n::tr("Добавить"));
}

void ManagerGrid::_paintDropZone(QPainter &p) {
    const ThemeTokens &t = *_state.tokens();
    const QRectF box = _zone->adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_dragging ? t.accentBord : t.borderHi, 1, Qt::DashLine));
    p.setBrush(_dragging ? QBrush(t.accentSoft) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(box, sticker_making_metrics::kDropZoneRadius, sticker_making_metrics::kDropZoneRadius);
    const bool tappable = bool(_onAdd);
    // Icon, gap and one or two text lines are centred as a block: 70 high with the hint, 52
    // without, so y starts 35 or 26 above the centre. The step of 34 below is the icon plus its
    // gap.
    const double blockH = 26 + 8 + 18 + (tappable ? 18 : 0);
    double y = box.center().y() - blockH / 2;
    SvgIcon::paint(p, QRectF(box.center().x() - 13, y, 26, 26),
                   {.path = kGridUpload, .size = 26, .color = t.accentText});
    y += 34;
    p.setFont(ts(t.text, {.size = 13 * t.fontScale, .weight = 600}).font());
    p.setPen(t.text);
    p.drawText(QRectF(box.left() + 8, y, box.width() - 16, 18), Qt::AlignHCenter | Qt::AlignVCenter,
               l10n::tr("Перетащите сюда ваши стикеры"));
    // The second line invites a click, so it is drawn only when a callback exists to answer it.
    if (!tappable) return;
    y += 18;
    p.setFont(ts(t.dim, {.size = 12 * t.fontScale}).font());
    p.setPen(t.dim);
    p.drawText(QRectF(box.left() + 8, y, box.width() - 16, 18), Qt::AlignHCenter | Qt::AlignVCenter,
               l10n::tr("или нажмите, чтобы выбрать файлы (SVG, Lottie)"));
}

}  // namespace sticker_manager

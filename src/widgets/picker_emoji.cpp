/*
 * Draws one emoji either as a cell cut from the flag sheet or as centred text. The static paint()
 * makes that choice on its own from the string, so it needs no widget; paintEvent() passes it the
 * stored emoji and the palette's text colour. setEmoji() keeps the string and its cell in step.
 */
#include "widgets/picker_emoji.h"

#include "util/text_style.h"
#include "widgets/asset_image.h"
#include "widgets/flag_sheet_codes.h"

#include <QPainter>

#include <cmath>

namespace {

// The colour-emoji faces go first: the interface face has text forms of some emoji (U+2764 and
// other symbols that take U+FE0F), and the fallback would otherwise draw those as a plain glyph
// in the text colour instead of the colour emoji the selector asks for.
QFont pickerEmojiFont(double size) {
    QFont font = ts(QColor(), {.size = size}).font();
    QStringList families = {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")};
    // The font's own families follow as fallbacks; one already listed is skipped and keeps its
    // place in front.
    for (const QString &family : font.families())
        if (!families.contains(family)) families.append(family);
    font.setFamilies(families);
    return font;
}

}  // namespace

std::optional<FlagCell> flagCellFor(const QString &emoji) {
    const auto index = flagSheetIndex(emoji);
    if (!index) return std::nullopt;
    // Cells are numbered row by row: were the sheet 10 columns wide, index 23 would give column 3,
    // row 2.
    return FlagCell{*index % kFlagSheetColumns, *index / kFlagSheetColumns};
}

PickerEmoji::PickerEmoji(QString emoji, double size, QWidget *parent)
    : QWidget(parent),
      _size(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setEmoji(std::move(emoji));
}

void PickerEmoji::setEmoji(QString emoji) {
    _emoji = std::move(emoji);
    _cell = flagCellFor(_emoji);
    setAccessibleName(_emoji);
    // A repaint is enough: the size hint depends on _size alone.
    update();
}

QSize PickerEmoji::sizeHint() const {
    const int side = int(std::ceil(_size));
    return {side, side};
}

void PickerEmoji::paint(QPainter &painter, QPointF topLeft, double size, const QString &emoji,
                        const QColor &textColor) {
    const QRectF square(topLeft, QSizeF(size, size));
    if (const auto cell = flagCellFor(emoji)) {
        const QImage sheet = assetImage(QString::fromLatin1(kFlagSheetAsset));
        // Without a loaded sheet a flag falls through to the text path, though drawsFlag() still
        // returns true.
        if (!sheet.isNull()) {
            const QRectF source(cell->column * kFlagSheetCellPx, cell->row * kFlagSheetCellPx, kFlagSheetCellPx,
                                kFlagSheetCellPx);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(square, sheet, source);
            painter.restore();
            return;
        }
    }
    painter.save();
    painter.setFont(pickerEmojiFont(size));
    painter.setPen(textColor);
    painter.drawText(square, Qt::AlignCenter, emoji);
    painter.restore();
}

void PickerEmoji::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // _size is a double, so the halves keep their fraction: 21 pixels around a size of 20.5 leave
    // 0.25 on each side.
    paint(p, QPointF((width() - _size) / 2, (height() - _size) / 2), _size, _emoji,
          palette().color(QPalette::WindowText));
}

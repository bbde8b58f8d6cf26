#pragma once
// Tabular figures for time labels ("1:05", "12:40"): the font's digits keep their own shapes but
// each sits centred in a cell as wide as the widest digit, so a ticking label keeps its width.
// Qt 6.4 cannot ask the font for tabular figures; the player capsule and the video page use this.

#include <QString>

class QFont;
class QFontMetricsF;
class QPainter;
class QRectF;

/// The width of one digit cell: the widest of '0'…'9' in `metrics`.
double tabularDigitWidth(const QFontMetricsF &metrics);

/// The width `text` takes when drawn by drawTabularText with `font`: every digit one cell,
/// every other character its own advance.
double tabularTextWidth(const QFont &font, const QString &text);

/// Draws `text` with the painter's font and pen, digits in equal cells, placed in `rect` by the
/// horizontal (left, right, centre) and vertical (top, bottom, centre) alignment of `flags`.
/// Other characters keep their advance. Draws nothing for empty text.
void drawTabularText(QPainter &painter, const QRectF &rect, int flags, const QString &text);

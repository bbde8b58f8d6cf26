#pragma once
// The video controls' time labels: digits drawn in cells of one width, so that a running clock
// does not shift its text. A local stand-in for the kit's tabular-digit labels.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

/// The width `text` takes with every digit in a cell as wide as the widest digit of `font`.
double tabularTextWidth(const QFont &font, const QString &text);
/// Draws `text` in `box`, vertically centred, left or right aligned, digits in equal cells.
void paintTabularText(QPainter &painter, const QRectF &box, const QFont &font, const QColor &color, const QString &text,
                      Qt::Alignment align);

/*
 * Measures and paints text with its digits in equal cells; right-aligned painting starts from the
 * measured width, so both functions must advance by the same rule.
 */
#include "features/chat/viewer_video/time_label.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

double digitCell(const QFontMetricsF &fm) {
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, fm.horizontalAdvance(QChar(c)));
    return cell;
}

}  // namespace

double tabularTextWidth(const QFont &font, const QString &text) {
    const QFontMetricsF fm(font);
    const double cell = digitCell(fm);
    double w = 0;
    for (const QChar c : text) w += c.isDigit() ? cell : fm.horizontalAdvance(c);
    return w;
}

void paintTabularText(QPainter &painter, const QRectF &box, const QFont &font, const QColor &color, const QString &text,
                      Qt::Alignment align) {
    const QFontMetricsF fm(font);
    const double cell = digitCell(fm);
    double x = align.testFlag(Qt::AlignRight) ? box.right() - tabularTextWidth(font, text) : box.left();
    // Centres the band of ascent plus descent: with centre 10, ascent 12 and descent 4 the
    // baseline is 14 and the band spans 2 to 18.
    const double baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    for (const QChar c : text) {
        const double advance = fm.horizontalAdvance(c);
        if (c.isDigit()) {
            // A narrow digit sits mid-cell: an advance of 6 in a cell of 8 starts 1 further right.
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, baseline), QString(c));
            x += advance;
        }
    }
    painter.restore();
}

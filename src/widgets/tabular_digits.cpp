/*
 * Measures and paints text with each ASCII digit in a cell as wide as the widest digit and
 * everything else at its natural advance. Both jobs walk the text alike, cutting it into single
 * digits and the runs between them, so that the measured width matches what is painted; a change
 * to one walk has to be made in the other.
 */
#include "widgets/tabular_digits.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>

double tabularDigitWidth(const QFontMetricsF &metrics) {
    double widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

namespace {

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Sums the advances, one cell per digit; the text between digits is measured as one run so
// that its shaping stays the font's.
double tabularWidth(const QFontMetricsF &metrics, const QString &text, double cell) {
    double width = 0;
    qsizetype runStart = 0;
    // The extra step past the end flushes the last run. With a cell of 8 and a colon 3 wide,
    // "1:05" gives 8 + 3 + 8 + 8 = 27.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atDigit = i < text.size() && isAsciiDigit(text.at(i));
        if (i == text.size() || atDigit) {
            if (i > runStart) width += metrics.horizontalAdvance(text.mid(runStart, i - runStart));
            if (atDigit) width += cell;
            runStart = i + 1;
        }
    }
    return width;
}

}  // namespace

double tabularTextWidth(const QFont &font, const QString &text) {
    const QFontMetricsF metrics(font);
    return tabularWidth(metrics, text, tabularDigitWidth(metrics));
}

void drawTabularText(QPainter &painter, const QRectF &rect, int flags, const QString &text) {
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(painter.font());
    const double cell = tabularDigitWidth(metrics);
    const double width = tabularWidth(metrics, text, cell);

    double x = rect.left();
    // Right wins over centre when both flags are set; with neither, the text starts at the left
    // edge.
    if (flags & Qt::AlignRight) x = rect.right() - width;
    else if (flags & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
    double baseline = rect.top() + metrics.ascent();
    if (flags & Qt::AlignBottom) baseline = rect.bottom() - metrics.descent();
    else if (flags & Qt::AlignVCenter)
        baseline = rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent();

    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool atDigit = i < text.size() && isAsciiDigit(text.at(i));
        if (i < text.size() && !atDigit) continue;
        if (i > runStart) {
            const QString run = text.mid(runStart, i - runStart);
            painter.drawText(QPointF(x, baseline), run);
            x += metrics.horizontalAdvance(run);
        }
        if (atDigit) {
            const QString digit(text.at(i));
            const double advance = metrics.horizontalAdvance(digit);
            // Centring shifts only the glyph: a digit 6 wide in a cell of 8 starts 1 in, and x
            // still advances by 8.
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline), digit);
            x += cell;
        }
        runStart = i + 1;
    }
}

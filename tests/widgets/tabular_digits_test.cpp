// Time labels with tabular digits: any two times of the same shape take the same width, the
// digits sit in equal cells, and the alignment flags place the text in its box.

#include "widgets/tabular_digits.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace tabular_digits_test {

namespace {

QFont labelFont() {
    QFont font("Inter");
    font.setPixelSize(13);
    return font;
}

// The columns [left, right) holding dark pixels of `text` drawn into a wide white image.
std::pair<int, int> inkSpan(const QString &text, int flags) {
    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(labelFont());
        painter.setPen(Qt::black);
        drawTabularText(painter, QRectF(10, 0, 180, 30), flags, text);
    }
    int left = image.width(), right = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return {left, right};
}

TEST(TabularDigits, TimesOfOneShapeTakeOneWidth) {
    const QFont font = labelFont();
    const double cell = tabularDigitWidth(QFontMetricsF(font));
    ASSERT_GT(cell, 0);
    const double colon = QFontMetricsF(font).horizontalAdvance(':');
    for (const char *text : {"0:00", "1:11", "8:48", "9:59"})
        EXPECT_DOUBLE_EQ(tabularTextWidth(font, text), 3 * cell + colon) << text;
    EXPECT_DOUBLE_EQ(tabularTextWidth(font, "11:11"), tabularTextWidth(font, "88:88"));
    EXPECT_DOUBLE_EQ(tabularTextWidth(font, ""), 0);
    EXPECT_DOUBLE_EQ(tabularTextWidth(font, "1.25X"), 3 * cell + QFontMetricsF(font).horizontalAdvance('.') +
                                                          QFontMetricsF(font).horizontalAdvance('X'));
}

TEST(TabularDigits, AlignmentPlacesTheText) {
    // Right-aligned, a narrow "1" ends where its cell ends, inside the box's right edge; left-
    // aligned, the first cell starts at the box's left edge, so "1" starts past it.
    const auto [l1, r1] = inkSpan("1:11", Qt::AlignLeft | Qt::AlignVCenter);
    const auto [l8, r8] = inkSpan("8:88", Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_GE(l1, 10);
    EXPECT_GT(l1, l8);  // the "1" is centred in a cell as wide as an "8"
    const auto [rl, rr] = inkSpan("8:88", Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_LE(rr, 191);
    EXPECT_GT(rl, 100);
    const auto [cl, cr] = inkSpan("8:88", Qt::AlignHCenter | Qt::AlignVCenter);
    EXPECT_NEAR((cl + cr) / 2.0, 100, 3);
    EXPECT_LT(r1 - l1, r8 - l8 + 1);
}

}  // namespace

}  // namespace tabular_digits_test

// The gallery's mixed rows paint day pills and bubbles from bitmaps kept beside their layouts:
// what they paint must match painting the same rows straight, also after the theme changes.

#include "fake_tokens.h"
#include "tools/gallery/mixed_rows.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace mixed_rows_test {

namespace {

QImage paintRows(MixedRows &rows, const std::vector<RowLayout> &layouts, const ThemeTokens &tokens, double dpr) {
    QImage image(QSize(420, 60 * int(layouts.size())) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    double y = 0;
    for (size_t i = 0; i < layouts.size(); ++i) {
        rows.paintRow(p, int(i), QRectF(0, y, 420, layouts[i].height), layouts[i], RowPaintState{.tokens = tokens});
        y += layouts[i].height;
    }
    return image;
}

TEST(MixedRowsTest, BitmapRowsPaintAsStraightRowsAcrossThemesAndPixelRatios) {
    MixedRows rows(MixedRows::conversation(6));  // a day pill, then incoming and outgoing bubbles
    std::vector<RowLayout> layouts;
    for (int i = 0; i < rows.rowCount(); ++i) layouts.push_back(rows.layoutRow(i, 420));
    FakeTokens tokens;
    for (const auto &[theme, dpr] : {std::pair{AppTheme::dark, 1.0}, std::pair{AppTheme::light, 1.0},
                                     std::pair{AppTheme::light, 2.0}, std::pair{AppTheme::dark, 2.0}}) {
        SCOPED_TRACE(testing::Message() << (theme == AppTheme::dark ? "dark" : "light") << " at " << dpr);
        tokens.set(theme);
        rows.rasterRows = false;
        const QImage straight = paintRows(rows, layouts, *tokens.tokens(), dpr);
        rows.rasterRows = true;
        // Twice: the first paint makes the bitmaps, the second draws the kept ones.
        EXPECT_EQ(paintRows(rows, layouts, *tokens.tokens(), dpr), straight);
        EXPECT_EQ(paintRows(rows, layouts, *tokens.tokens(), dpr), straight);
    }
}

}  // namespace

}  // namespace mixed_rows_test

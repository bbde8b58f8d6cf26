// Where a rounded box with a 1 px border shows its fill alone, a plain fill gives its pixels.

#include "widgets/rounded_interior.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(RoundedInterior, AFillInsideTheBandsGivesThePixelsOfTheWholeOutline) {
    const QColor ground(20, 30, 40);
    const QColor fill(120, 90, 200, 170);
    const QColor border(255, 255, 255, 60);
    for (const double radius : {0.0, 6.0, 13.5, 22.0}) {
        const QRect box(0, 0, 97, 64);
        QImage outlined(box.size(), QImage::Format_ARGB32_Premultiplied);
        outlined.fill(ground);
        {
            QPainter p(&outlined);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        QImage filled(box.size(), QImage::Format_ARGB32_Premultiplied);
        filled.fill(ground);
        QPainter(&filled).fillRect(box, fill);
        int inside = 0;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                if (!insideRoundedFill(QRect(x, y, 1, 1), box, radius)) continue;
                ++inside;
                ASSERT_EQ(outlined.pixel(x, y), filled.pixel(x, y)) << radius << " at " << x << "," << y;
            }
        EXPECT_GT(inside, box.width() * box.height() / 2) << radius;
    }
    // A rectangle that reaches into a corner or onto the border is not inside.
    EXPECT_FALSE(insideRoundedFill(QRect(2, 2, 10, 10), QRect(0, 0, 97, 64), 13.5));
    EXPECT_FALSE(insideRoundedFill(QRect(0, 30, 10, 10), QRect(0, 0, 97, 64), 13.5));
    EXPECT_TRUE(insideRoundedFill(QRect(30, 20, 30, 20), QRect(0, 0, 97, 64), 13.5));
}

}  // namespace

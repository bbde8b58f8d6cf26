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

TEST(RoundedInterior, ARoundedBoxDrawnOverPartOfItGivesThePixelsOfTheWholeOutline) {
    const QColor ground(20, 30, 40);
    const QColor fill(120, 90, 200, 170);
    const QColor border(255, 255, 255, 60);
    struct Case {
        QRect box;
        double radius;
        QRect dirty;
    };
    const QRect wide(0, 0, 97, 64), pill(3, 5, 90, 50);
    const Case cases[] = {
        {wide, 13.5, wide},                    // the whole box
        {wide, 13.5, QRect(0, 8, 97, 50)},     // the full width between the corners' rows
        {wide, 13.5, QRect(-4, -4, 30, 200)},  // a corner, a side and past the box
        {wide, 13.5, QRect(0, 0, 1, 64)},      // the left border alone
        {wide, 13.5, QRect(40, 63, 10, 1)},    // the bottom border alone
        {wide, 0.0, QRect(10, 0, 50, 30)},     // square corners
        {wide, 22.0, QRect(5, 5, 80, 40)},     // large corners
        {pill, 25.0, QRect(0, 0, 97, 64)},     // a capsule inside a larger repaint
        {pill, 25.0, QRect(20, 10, 60, 30)},   // within its straight middle
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", dirty " << c.dirty.x() << "," << c.dirty.y()
                                        << " " << c.dirty.width() << "x" << c.dirty.height());
        const auto draw = [&](bool whole) {
            QImage image(QSize(97, 64), QImage::Format_ARGB32_Premultiplied);
            image.fill(ground);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            if (whole) p.drawRoundedRect(QRectF(c.box).adjusted(0.5, 0.5, -0.5, -0.5), c.radius, c.radius);
            else drawRoundedBox(p, c.box, c.radius, c.dirty);
            return image;
        };
        const QImage whole = draw(true), part = draw(false);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb want = c.dirty.contains(x, y) ? whole.pixel(x, y) : ground.rgba();
                ASSERT_EQ(part.pixel(x, y), want) << "at " << x << "," << y;
            }
    }
}

}  // namespace

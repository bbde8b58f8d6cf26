// Where a rounded box with a 1 px border shows its fill alone, a plain fill gives its pixels.

#include "widgets/kept_rounded_box.h"
#include "widgets/rounded_interior.h"

#include "support/image_difference.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace rounded_interior_test {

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

using testing_support::largestChannelDifference;

// A box painted from its kept pictures (the corner rows, the sides copied down, a plain middle)
// gives the pixels of drawing its whole outline, to rounding: at every pixel ratio and size, with
// translucent colours over a ground, the first time and from the kept picture, and under a clip.
TEST(KeptRoundedBox, ABoxFromItsKeptPicturesLooksAsItsWholeOutlineDrawn) {
    const QColor ground(20, 30, 40);
    struct Case {
        QSize size;
        QRect box;
        double radius;
        qreal dpr;
        QColor fill, border;
        QRect clip;
    };
    const Case cases[] = {
        {{400, 300}, QRect(0, 0, 400, 300), 12, 1, QColor(120, 90, 200, 170), QColor(255, 255, 255, 60), {}},
        {{400, 300}, QRect(0, 0, 400, 300), 12, 2, QColor(120, 90, 200, 170), QColor(255, 255, 255, 60), {}},
        {{400, 300}, QRect(10, 6, 380, 280), 16, 1.5, QColor(30, 30, 36), QColor(0, 0, 0, 30), {}},
        {{400, 300}, QRect(0, 0, 400, 300), 0, 1, QColor(250, 250, 252), QColor(0, 0, 0, 30), {}},
        {{400, 300},
         QRect(0, 0, 400, 300),
         12,
         1,
         QColor(30, 30, 36, 200),
         QColor(255, 255, 255, 40),
         QRect(-5, 200, 120, 140)},
        {{400, 80}, QRect(12, 8, 376, 48), 24, 1, QColor(30, 30, 36, 220), QColor(255, 255, 255, 40), {}},
        {{400, 80},
         QRect(12, 8, 376, 48),
         24,
         2,
         QColor(30, 30, 36, 220),
         QColor(255, 255, 255, 40),
         QRect(300, 0, 100, 80)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.width() << "x" << c.box.height() << " r" << c.radius << " @" << c.dpr);
        const auto draw = [&](bool kept) {
            QImage image(c.size * c.dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.dpr);
            image.fill(ground);
            QPainter p(&image);
            if (!c.clip.isNull()) p.setClipRect(c.clip);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(c.border, 1));
            p.setBrush(c.fill);
            if (!kept) p.drawRoundedRect(QRectF(c.box).adjusted(0.5, 0.5, -0.5, -0.5), c.radius, c.radius);
            else EXPECT_TRUE(drawKeptRoundedBox(p, c.box, c.radius));
            return image;
        };
        const QImage whole = draw(false);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass finds the picture kept
            EXPECT_LE(largestChannelDifference(whole, draw(true)), 2) << "pass " << pass;
        }
    }
    // A widget painting its box into its window's picture: the painter adds the widget's offset.
    struct Boxed : QWidget {
        explicit Boxed(QWidget *parent)
            : QWidget(parent) {}
        bool kept = false;
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(255, 255, 255, 60), 1));
            p.setBrush(QColor(30, 30, 36));
            if (!kept || !drawKeptRoundedBox(p, rect(), 12))
                p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
    };
    // The window's own frame, as the screen shows it: painted through the window's backing
    // store, where the widget's offset is not part of the painter's world transform.
    QWidget window;
    window.resize(400, 300);
    auto *boxed = new Boxed(&window);
    boxed->setGeometry(30, 20, 300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto shot = [&](bool kept) {
        boxed->kept = kept;
        window.repaint();
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage drawnInWindow = shot(false);
    EXPECT_LE(largestChannelDifference(shot(true), drawnInWindow), 2);
    // A box off the device's pixel grid is left to the caller.
    QImage image(QSize(100, 100), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.translate(0.5, 0);
    p.setBrush(Qt::red);
    EXPECT_FALSE(drawKeptRoundedBox(p, QRect(0, 0, 80, 80), 8));
}

}  // namespace

}  // namespace rounded_interior_test

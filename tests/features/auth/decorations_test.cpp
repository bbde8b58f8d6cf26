// The spinner arc, the typed-hint cursor's blink and the name's wavy underline.

#include "features/auth/auth_decorations.h"
#include "support/ui_test.h"
#include "support/widget_picture.h"
#include "widgets/spin_arc.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace decorations_test {

namespace {

TEST(SpinArc, StartsAtThreeThenSixOClockAndStaysInsideTheBox) {
    const QRectF box(0, 0, 14, 14);
    const SpinArc atZero = spinArcGeometry(box, 0);
    EXPECT_NEAR(atZero.startPoint().x(), 12, 1e-9);
    EXPECT_NEAR(atZero.startPoint().y(), 7, 1e-9);
    EXPECT_NEAR(atZero.sweepRadians, 4.4, 1e-12);
    const SpinArc quarter = spinArcGeometry(box, 0.25);
    EXPECT_NEAR(quarter.startPoint().x(), 7, 1e-9);
    EXPECT_NEAR(quarter.startPoint().y(), 12, 1e-9);  // y grows downwards: six o'clock
    // The banner's centre line is a circle of radius 5 about the centre of its 14 × 14 box.
    EXPECT_EQ(atZero.ellipse, QRectF(2, 2, 10, 10));

    // The 2.0 stroke leaves the outermost pixel ring of the box untouched.
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        for (double t = 0; t < 1; t += 0.125) update_banner::SpinPainter{t, QColor(255, 0, 0)}.paint(p, QSizeF(14, 14));
    }
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(qAlpha(image.pixel(i, 0)), 0) << i;
        EXPECT_EQ(qAlpha(image.pixel(0, i)), 0) << i;
        EXPECT_EQ(qAlpha(image.pixel(13, i)), 0) << i;
        EXPECT_EQ(qAlpha(image.pixel(i, 13)), 0) << i;
    }
}

TEST(SpinArc, BannerPainterRepaintsOnProgressOrColourOnly) {
    const update_banner::SpinPainter last{0.5, QColor(10, 20, 30)};
    EXPECT_FALSE((update_banner::SpinPainter{0.5, QColor(10, 20, 30)}.shouldRepaint(last)));
    EXPECT_TRUE((update_banner::SpinPainter{0.51, QColor(10, 20, 30)}.shouldRepaint(last)));
    EXPECT_TRUE((update_banner::SpinPainter{0.5, QColor(10, 20, 31)}.shouldRepaint(last)));
}

TEST(TypewriterCursor, HiddenExactlyHalfOfEveryCycle) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        int shown = 0;
        for (int ms = 0; ms < 1200; ++ms) shown += cursorShownAt(cycle * 1200 + ms) ? 1 : 0;
        EXPECT_EQ(shown, 600) << cycle;
    }
    EXPECT_FALSE(cursorShownAt(0));
    EXPECT_TRUE(cursorShownAt(600));
    TypewriterCursor hidden(false);
    EXPECT_EQ(hidden.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(hidden.shown());
}

TEST(TolvarUnderline, GrowsFromFifteenPercentToTheFullWidth) {
    const QList<QPointF> start = underlinePoints(200, 40, 0);
    ASSERT_FALSE(start.isEmpty());
    EXPECT_EQ(start.last().x(), 30);           // 15 % of 200
    EXPECT_NEAR(start.first().y(), 44, 1e-9);  // h + 4 at the left edge, phase 0
    const QList<QPointF> full = underlinePoints(200, 40, 1);
    EXPECT_EQ(full.last().x(), 200);
    EXPECT_EQ(full.size(), 201);
    EXPECT_NEAR(full.first().y(), 44, 1e-9);  // phase moved by π: sin is 0 again at x = 0
    EXPECT_NEAR(full[50].y(), 44 - 3.5 * std::sin(1.8 * M_PI * 50 / 200), 1e-9);
}

// A frame of the loop repaints only the band under the name and skips the letters there; the band
// must come out as in a whole picture, and a whole picture must still show the letters.
TEST(TolvarUnderline, ABandRepaintMatchesTheWholePicture) {
    TolvarUnderline name(26);
    name.resize(name.sizeHint());
    name.setValue(0.6);
    QImage whole(name.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    name.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);  // the view alone, no window colour
    const QRect letters(0, 0, name.width(), name.textSize().height() - 4);
    int inked = 0;
    for (int y = letters.top(); y <= letters.bottom(); ++y)
        for (int x = letters.left(); x <= letters.right(); ++x) inked += qAlpha(whole.pixel(x, y)) > 128;
    EXPECT_GT(inked, letters.width() * letters.height() / 10);
    const QRect band(0, name.textSize().height() - 3, name.width(), name.height() - name.textSize().height() + 3);
    QImage part(name.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    name.render(&part, band.topLeft(), QRegion(band), QWidget::DrawChildren);
    EXPECT_EQ(part.copy(band), whole.copy(band));
}

// A frame of the loop paints the wave's band alone, over a picture it keeps of what lies beneath.
// On screen the band must show what a full repaint of the window shows: at its first frame, after
// the name moved, and after the ground under it changed colour.
TEST(TolvarUnderline, ItsFramesShowWhatLiesBeneathIt) {
    using namespace std::chrono_literals;
    class Ground : public QWidget {
    public:
        Ground() { setAttribute(Qt::WA_OpaquePaintEvent); }
        QColor left = QColor(20, 10, 40), right = QColor(60, 40, 90);

    protected:
        void paintEvent(QPaintEvent *) override {
            QPainter p(this);
            QLinearGradient ground(0, 0, width(), height());
            ground.setColorAt(0, left);
            ground.setColorAt(1, right);
            p.fillRect(rect(), ground);
        }
    };
    Ground ground;
    ground.resize(360, 140);
    auto *name = new TolvarUnderline(26, &ground);
    name->setGeometry(QRect(QPoint(20, 20), name->sizeHint()));
    ground.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground));
    const auto shown = [&] {
        return ground.screen()->grabWindow(ground.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    struct Case {
        const char *what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the first frame", [] {}},
        {"the name moved", [&] { name->move(70, 60); }},
        {"the ground changed",
         [&] {
             ground.left = QColor(90, 20, 20);
             ground.right = QColor(20, 90, 40);
             ground.update();
         }},
    };
    double v = 0.2;
    for (const Case &c : cases) {
        c.change();
        testing_support::pump(20ms);
        name->setValue(v += 0.2);  // a frame of the band's own
        testing_support::pump(20ms);
        const QImage frame = shown();
        ground.update();  // the whole window painted again
        testing_support::pump(20ms);
        EXPECT_LE(testing_support::largestRenderDifference(frame, shown()), 2) << c.what;
    }
}

}  // namespace

}  // namespace decorations_test

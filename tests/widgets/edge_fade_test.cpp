// The edge fade over a list: its child's top and bottom bands fade to transparent, and at rest
// the fade paints nothing again.

#include "widgets/edge_fade.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

class SolidChild : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

QImage rendered(QWidget &window) {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int alphaAt(const QImage &image, int y) { return qAlpha(image.pixel(50, y)); }

}  // namespace

TEST(EdgeFade, FadesTheBandsOfItsChildToTransparent) {
    QWidget window;
    window.resize(100, 200);
    auto *child = new SolidChild;
    auto *fade = new EdgeFade(40, 20, child, &window);
    fade->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(child->parentWidget(), fade);
    EXPECT_EQ(child->geometry(), fade->rect());

    struct Case {
        double top, bottom;
        int y, alpha;
    };
    // Alpha rises linearly over each band; bands that pass the height share it in proportion.
    const Case cases[] = {
        {40, 20, 0, 0},   {40, 20, 20, 128},   {40, 20, 40, 255},    {40, 20, 100, 255}, {40, 20, 190, 128},
        {40, 20, 199, 6}, {150, 150, 50, 128}, {150, 150, 100, 255}, {0, 0, 0, 255},     {0, 0, 199, 255},
    };
    for (const Case &c : cases) {
        fade->setExtents(c.top, c.bottom);
        QCoreApplication::processEvents();
        const QImage image = rendered(window);
        SCOPED_TRACE(testing::Message() << "bands " << c.top << "/" << c.bottom << " at y " << c.y);
        EXPECT_NEAR(alphaAt(image, c.y), c.alpha, 8);
        if (c.alpha > 0) {
            EXPECT_EQ(qRed(image.pixel(50, c.y)), qAlpha(image.pixel(50, c.y))) << "the child's own colour, faded";
        }
    }
}

TEST(EdgeFade, AtRestTheChildIsNotPaintedAgain) {
    QWidget window;
    window.resize(100, 200);
    auto *child = new SolidChild;
    auto *fade = new EdgeFade(40, 20, child, &window);
    fade->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    const int settled = child->paints;
    ASSERT_GT(settled, 0);

    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    fade->setExtents(40, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(child->paints, settled) << "idle, and the same bands again";

    // New bands paint once, with the new mask.
    fade->setExtents(80, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(child->paints, settled + 1);
    EXPECT_NEAR(alphaAt(rendered(window), 40), 128, 8);
}

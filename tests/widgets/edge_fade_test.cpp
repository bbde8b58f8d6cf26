// The edge fade over a list: its child's top and bottom bands fade to transparent, whether the
// child is drawn through the fade's effect or masks its own bands as it paints (the virtual
// list), and at rest the fade paints nothing again.

#include "fake_tokens.h"
#include "widgets/edge_fade.h"
#include "widgets/virtual_list.h"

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

// Rows of solid red, edge to edge.
class RedRows : public RowSource {
public:
    int rowCount() const override { return 40; }
    QString rowKey(int row) const override { return QString::number(row); }
    quint64 rowVersion(int) const override { return 1; }
    double estimateHeight(int, double) const override { return 25; }
    RowLayout layoutRow(int, double) override {
        RowLayout layout;
        layout.height = 25;
        return layout;
    }
    void paintRow(QPainter &p, int, const QRectF &rect, const RowLayout &, const RowPaintState &) override {
        p.fillRect(rect, Qt::red);
    }
    QString rowAccessibleName(int row) const override { return QString::number(row); }
};

// A child that fades its own bands: a virtual list of red rows.
class SelfFadingList : public QWidget, public EdgeFadeTarget {
public:
    SelfFadingList()
        : list(new VirtualList(rows, tokens, VirtualList::Mode::Top, this)) {}
    void setFadeBands(double top, double bottom) override { list->setEdgeFade(top, bottom); }
    int paints() const { return list->paintCount(); }

protected:
    void resizeEvent(QResizeEvent *) override { list->setGeometry(rect()); }

public:
    FakeTokens tokens;
    RedRows rows;
    VirtualList *list;
};

// One fade over a child of each kind.
struct Faded {
    explicit Faded(bool selfFading) {
        window.resize(100, 200);
        if (selfFading) self = new SelfFadingList;
        else solid = new SolidChild;
        QWidget *child = selfFading ? static_cast<QWidget *>(self) : solid;
        fade = new EdgeFade(40, 20, child, &window);
        fade->setGeometry(window.rect());
        window.show();
        QCoreApplication::processEvents();
    }
    int paints() const { return self ? self->paints() : solid->paints; }
    QWidget window;
    SolidChild *solid = nullptr;
    SelfFadingList *self = nullptr;
    EdgeFade *fade = nullptr;
};

QImage rendered(QWidget &window) {
    QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int alphaAt(const QImage &image, int y) { return qAlpha(image.pixel(50, y)); }

}  // namespace

class EdgeFadeTest : public ::testing::TestWithParam<bool> {};

TEST_P(EdgeFadeTest, FadesTheBandsOfItsChildToTransparent) {
    Faded f(GetParam());
    EXPECT_EQ(f.fade->usesEffect(), !GetParam()) << "a child that fades itself needs no effect";
    QWidget *child = f.fade->child();
    ASSERT_EQ(child->parentWidget(), f.fade);
    EXPECT_EQ(child->geometry(), f.fade->rect());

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
        f.fade->setExtents(c.top, c.bottom);
        QCoreApplication::processEvents();
        const QImage image = rendered(f.window);
        SCOPED_TRACE(testing::Message() << "bands " << c.top << "/" << c.bottom << " at y " << c.y);
        EXPECT_NEAR(alphaAt(image, c.y), c.alpha, 8);
        if (c.alpha > 0) {
            EXPECT_EQ(qRed(image.pixel(50, c.y)), qAlpha(image.pixel(50, c.y))) << "the child's own colour, faded";
        }
    }
}

TEST_P(EdgeFadeTest, AtRestTheChildIsNotPaintedAgain) {
    Faded f(GetParam());
    const int settled = f.paints();
    ASSERT_GT(settled, 0);

    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    f.fade->setExtents(40, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.paints(), settled) << "idle, and the same bands again";

    // New bands paint once, with the new mask.
    f.fade->setExtents(80, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.paints(), settled + 1);
    EXPECT_NEAR(alphaAt(rendered(f.window), 40), 128, 8);
}

INSTANTIATE_TEST_SUITE_P(Children, EdgeFadeTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SelfFading" : "ThroughTheEffect"; });

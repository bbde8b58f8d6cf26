// The edge fade over a list: its child's top and bottom bands fade to transparent, whether the
// child is drawn through the fade's effect or masks its own bands as it paints (the virtual
// list), and at rest the fade paints nothing again.

#include "fake_tokens.h"
#include "widgets/edge_fade.h"
#include "widgets/edge_fade_tokens.h"
#include "widgets/virtual_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <tuple>

namespace edge_fade_test {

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

// Rows of translucent colours that differ from row to row, so every channel is rounded.
class ColouredRows : public RedRows {
public:
    int rowCount() const override { return 12; }
    void paintRow(QPainter &p, int row, const QRectF &rect, const RowLayout &, const RowPaintState &) override {
        p.fillRect(rect, QColor((row * 37) % 256, (row * 91) % 256, 200 - row * 9, 130 + row * 10));
    }
};

TEST(EdgeFadeBands, ASelfFadingListMasksItsBandsAsTheGradientFillWould) {
    FakeTokens tokens;
    ColouredRows rows;
    VirtualList list(rows, tokens, VirtualList::Mode::Top);
    list.resize(90, 200);
    list.show();
    QCoreApplication::processEvents();
    QWidget *view = list.viewport();
    const int h = view->height(), w = view->width();
    const auto draw = [view](const QRegion &region = {}) {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The region keeps its place in the image, as in the window.
        view->render(&image, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        return image;
    };
    const QImage plain = draw();
    // The reference: the rows unfaded, then each band's gradient filled over them.
    const auto masked = [&](int top, int bottom) {
        QImage image = plain;
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        for (const auto &[band, from, to] :
             {std::tuple{QRect(0, 0, w, top), 0, top}, std::tuple{QRect(0, h - bottom, w, bottom), h, h - bottom}}) {
            if (band.isEmpty()) continue;
            QLinearGradient g(0, from, 0, to);
            g.setColorAt(0, edgefade::kDrop);
            g.setColorAt(1, edgefade::kKeep);
            p.fillRect(band, g);
        }
        return image;
    };

    list.setEdgeFade(40, 20);
    QCoreApplication::processEvents();
    const QImage expected = masked(40, 20);
    EXPECT_EQ(draw(), expected);
    // A paint of part of a band masks that part as the whole band's gradient does.
    for (const QRect &part : {QRect(10, 15, 30, 20), QRect(0, h - 12, w, 7), QRect(5, 30, 40, 60)}) {
        SCOPED_TRACE(testing::Message() << "part at y " << part.y() << ", " << part.height() << " high");
        EXPECT_EQ(draw(QRegion(part)).copy(part), expected.copy(part));
    }
    // New bands, new masks.
    list.setEdgeFade(10, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(draw(), masked(10, 0));
}

INSTANTIATE_TEST_SUITE_P(Children, EdgeFadeTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "SelfFading" : "ThroughTheEffect"; });

}  // namespace edge_fade_test

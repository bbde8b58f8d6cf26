#include "fake_tokens.h"
#include "widgets/glass_backdrop.h"
#include "widgets/glass_settings.h"
#include "widgets/glass_surface.h"

#include "support/image_difference.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace glass_test {

namespace {

TEST(GlassRules, PlateAlphaFollowsTransparencyAndBlur) {
    struct Case {
        double transparency;
        bool liveBlur;
        double alpha;
    };
    const Case cases[] = {
        {0.25, true, 0.875}, {0.25, false, 0.905}, {0, true, 1},     {0, false, 1},
        {1, true, 0.5},      {1, false, 0.62},     {1.7, true, 0.5}, {-0.4, false, 1},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(glassPlateAlpha(c.transparency, c.liveBlur), c.alpha, 1e-12)
            << c.transparency << " live " << c.liveBlur;
    }
}

TEST(GlassRules, FillFloorsAndReadablePlate) {
    EXPECT_DOUBLE_EQ(glassFillAlpha(0, true), 0.8);
    EXPECT_DOUBLE_EQ(glassFillAlpha(0, false), 0.92);
    EXPECT_DOUBLE_EQ(glassFillAlpha(0.3, true), 0.55);
    EXPECT_DOUBLE_EQ(glassFillAlpha(0.95, false), 0.95);
    EXPECT_DOUBLE_EQ(glassFillAlpha(1.4, true), 1.0);

    GlassSettings glass;
    glass.setTransparency(1);
    EXPECT_NEAR(glass.plateReadable(true).alphaF(), 0.8, 1e-3);  // max(0.5, 0.8)
    glass.setBlurOff(true);
    EXPECT_EQ(glass.plateReadable(true).alpha(), 255);
    glass.setBlurOff(false);
    glass.setLowPower(true);
    EXPECT_EQ(glass.plateReadable(false).alpha(), 255);
    EXPECT_EQ(glass.plateReadable(false).rgb(), QColor(255, 255, 255).rgb());
    EXPECT_EQ(glassPlateColor(true, 1).rgb(), QColor(20, 20, 25).rgb());
}

TEST(GlassRules, WallScrimIsClampedOnRead) {
    GlassSettings glass;
    EXPECT_DOUBLE_EQ(glass.wallScrim(), 0.72);
    glass.setWallScrim(0.05);
    EXPECT_DOUBLE_EQ(glass.wallScrim(), 0.2);
    glass.setWallScrim(3);
    EXPECT_DOUBLE_EQ(glass.wallScrim(), 0.92);
}

TEST(BackdropGlass, RequestedOpacityRaisesThePlate) {
    GlassSettings glass;
    struct Case {
        double opacity;
        double atLeast;
        double exactly;  // < 0: not checked
    };
    const Case cases[] = {{0.09, 0, 0.875}, {0.5, 0.875, -1}, {0.95, 0.95, 0.95}};
    for (const Case &c : cases) {
        const auto look = BackdropGlass::lookFor({.opacity = c.opacity}, glass, true);
        EXPECT_GE(look.plateAlpha, c.atLeast) << c.opacity;
        if (c.exactly >= 0) {
            EXPECT_DOUBLE_EQ(look.plateAlpha, c.exactly) << c.opacity;
        }
    }
    // 0.5 asks for at least the fill floor of 0.55; the plate is higher still.
    EXPECT_GE(BackdropGlass::lookFor({.opacity = 0.5}, glass, true).plateAlpha, 0.55);
}

TEST(BackdropGlass, ReducedMotionDropsBlurAndShadowButKeepsTint) {
    GlassSettings glass;
    const BackdropGlassArgs args{.radius = 12,
                                 .blur = 20,
                                 .opacity = 0,
                                 .tint = QColor(10, 200, 30),
                                 .padding = std::nullopt,
                                 .width = std::nullopt,
                                 .height = std::nullopt,
                                 .shadow = true,
                                 .grouped = false,
                                 .group = nullptr};
    auto live = BackdropGlass::lookFor(args, glass, false);
    EXPECT_EQ(live.sigma, 20);
    EXPECT_TRUE(live.shadow);
    EXPECT_EQ(live.plate, QColor(10, 200, 30));
    EXPECT_EQ(live.border, QColor(0, 0, 0, 34));

    glass.setBlurOff(true);
    auto off = BackdropGlass::lookFor(args, glass, true);
    EXPECT_EQ(off.sigma, 0);
    EXPECT_FALSE(off.shadow);
    EXPECT_EQ(off.plate, QColor(10, 200, 30));
    EXPECT_EQ(off.border, QColor(255, 255, 255, 51));

    glass.setBlurOff(false);
    glass.setLowPower(true);
    EXPECT_EQ(BackdropGlass::lookFor(args, glass, true).sigma, 0);
}

TEST(BackdropGlass, LiveBackdropBlurPassesTheChildThroughWhenOff) {
    GlassSettings glass;
    QWidget source;
    BackdropGroup group(&source);
    glass.setBlurOff(true);
    auto *child = new QLabel;
    EXPECT_EQ(liveBackdropBlur(child, glass, &group), child);
    glass.setBlurOff(false);
    QWidget *wrapped = liveBackdropBlur(child, glass, &group);
    EXPECT_NE(wrapped, child);
    EXPECT_EQ(child->parentWidget(), wrapped);
    delete wrapped;
}

// A backdrop that counts how often it is painted.
class Backdrop : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        QPainter p(this);
        for (int x = 0; x < width(); x += 20) p.fillRect(x, 0, 10, height(), x % 40 ? Qt::red : Qt::blue);
    }
};

TEST(BackdropGlass, BlurIsComputedOncePerChangeNotPerPaint) {
    FakeTokens tokens;
    GlassSettings glass;
    Backdrop backdrop;
    backdrop.resize(400, 300);
    auto *group = new BackdropGroup(&backdrop);
    auto *a = new BackdropGlass(tokens, glass, {.radius = 10, .blur = 14, .grouped = true, .group = group}, nullptr,
                                &backdrop);
    auto *b = new BackdropGlass(tokens, glass, {.radius = 10, .blur = 14, .grouped = true, .group = group}, nullptr,
                                &backdrop);
    auto *own = new BackdropGlass(tokens, glass, {.radius = 10, .blur = 14, .grouped = false, .group = group}, nullptr,
                                  &backdrop);
    a->setGeometry(10, 10, 100, 60);
    b->setGeometry(150, 10, 100, 60);
    own->setGeometry(10, 150, 100, 60);
    backdrop.show();

    for (int i = 0; i < 10; ++i) {
        a->grab();
        b->grab();
        own->grab();
    }
    // One blur shared by the grouped pair, one of its own for the ungrouped surface.
    EXPECT_EQ(group->blurCount(), 2);
    EXPECT_EQ(group->captureCount(), 2);

    a->move(30, 20);  // a grouped surface only crops the shared picture anew
    a->grab();
    EXPECT_EQ(group->blurCount(), 2);
    own->move(30, 160);  // an ungrouped one sees a new part of the backdrop
    own->grab();
    EXPECT_EQ(group->blurCount(), 3);

    group->invalidate();
    a->grab();
    b->grab();
    EXPECT_EQ(group->blurCount(), 4);

    glass.setBlurOff(true);
    a->grab();
    own->grab();
    EXPECT_EQ(group->blurCount(), 4);  // no blur at all while it is off
}

TEST(GlassPanel, BorderOnTopKeepsTheContentWhereABackgroundBorderPutsIt) {
    GlassPanelArgs args{.color = Qt::black,
                        .radius = 8,
                        .borderColor = Qt::white,
                        .shadows = {},
                        .padding = QMarginsF(10, 6, 10, 6),
                        .width = 120.0,
                        .height = 40.0};
    GlassPanel under(args, new QWidget);
    args.borderOnTop = true;
    GlassPanel over(args, new QWidget);
    under.resize(under.sizeHint());
    over.resize(over.sizeHint());
    EXPECT_EQ(under.contentRect(), over.contentRect());
    EXPECT_EQ(over.contentRect(), QRectF(11, 7, 98, 26));
    EXPECT_EQ(over.child()->geometry(), QRect(11, 7, 98, 26));
}

// A large or opaque panel draws its corner bands from a kept picture and the rest as plain fills,
// and a pill painted again at its size is drawn whole from a kept picture: the pixels are those of
// filling and stroking the whole rounded outline, to rounding, in every size, pixel ratio, radius
// and colour (each has its own picture), with the border under or over the content.
TEST(GlassPanel, APanelLooksAsItsWholeOutlineDrawn) {
    const struct {
        int w, h;
        double radius;
        qreal dpr;
        QColor fill, border;
        bool borderOnTop;
    } cases[] = {
        {374, 432, 16, 1, QColor(30, 30, 36), QColor(255, 255, 255, 40), false},
        // The themes' opaque borders: each middle row is one copy of fill and border.
        {374, 432, 16, 1, QColor(30, 30, 36), QColor(62, 62, 72), false},
        {374, 432, 16, 1, QColor(250, 250, 252), QColor(222, 222, 228), false},
        {374, 432, 16, 2, QColor(30, 30, 36), QColor(255, 255, 255, 40), false},
        {374, 432, 16, 1, QColor(250, 250, 252), QColor(0, 0, 0, 30), false},
        {520, 300, 16, 1.5, QColor(30, 30, 36), QColor(255, 255, 255, 40), false},
        {374, 432, 16, 1, QColor(30, 30, 36), QColor(255, 255, 255, 40), true},
        {222, 360, 14, 1, QColor(30, 30, 36), QColor(255, 255, 255, 40), false},
        {222, 360, 14, 2, QColor(250, 250, 252), QColor(0, 0, 0, 30), false},
        {264, 48, 24, 1, QColor(30, 30, 36), QColor(255, 255, 255, 40), false},
        {264, 48, 24, 1.5, QColor(30, 30, 36), QColor(255, 255, 255, 40), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " @" << c.dpr << (c.borderOnTop ? " on top" : ""));
        GlassPanel panel({.color = c.fill,
                          .radius = c.radius,
                          .borderColor = c.border,
                          .width = double(c.w),
                          .height = double(c.h),
                          .borderOnTop = c.borderOnTop});
        panel.resize(c.w, c.h);
        QImage drawn(QSize(c.w, c.h) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(c.dpr);
        QImage outline = drawn;
        // Over a backdrop: the corners blend onto what lies below.
        const QColor backdrop(90, 140, 200);
        for (int pass = 0; pass < 3; ++pass) {  // the later passes paint from the kept picture
            drawn.fill(backdrop);
            panel.render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        }
        outline.fill(backdrop);
        {
            QPainter p(&outline);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(0, 0, c.w, c.h);
            QPainterPath shape;
            shape.addRoundedRect(box, c.radius, c.radius);
            p.fillPath(shape, c.fill);
            if (!c.borderOnTop) {
                p.setPen(QPen(c.border, 1));
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), c.radius - 0.5, c.radius - 0.5);
            }
        }
        EXPECT_LE(testing_support::largestChannelDifference(drawn, outline), 2);
    }
}

// What a panel leaves unfilled under the boxes that opaque pictures cover next is all it leaves
// out: once those boxes are covered, the pixels are those of the panel painted whole, its border's
// sides included, also where a box reaches across the panel's whole inner width.
TEST(GlassPanel, BoxesLeftForOpaquePicturesDifferInNothingElse) {
    const GlassPanelArgs args{.color = QColor(30, 30, 36),
                              .radius = 16,
                              .borderColor = QColor(62, 62, 72),
                              .width = 374.0,
                              .height = 432.0,
                              .clip = true};
    const QList<QRect> covered{QRect(1, 42, 372, 54), QRect(8, 8, 358, 32), QRect(1, 96, 372, 40)};
    const auto paint = [&](const QList<QRect> &skip, double opacity) {
        QImage image(374, 432, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setOpacity(opacity);
        GlassPanel::paint(p, QRectF(0, 0, 374, 432), args, nullptr, skip);
        p.setOpacity(1);
        for (const QRect &c : covered) p.fillRect(c, Qt::red);
        return image;
    };
    for (const double opacity : {1.0, 0.6}) {
        SCOPED_TRACE(opacity);
        for (int pass = 0; pass < 2; ++pass)  // the second from the kept pictures
            EXPECT_EQ(paint(covered, opacity), paint({}, opacity));
    }
}

}  // namespace

}  // namespace glass_test

// The card kit: the tilt's math (clamping, the lean, the glare, the spring-back curve and the
// projective transform against the 4x4 product), the surface's rings and its cache, the tilt
// card's pointer handling, the hologram's repaints and the rolling amount.

#include "fake_tokens.h"
#include "support/widget_picture.h"
#include "widgets/hologram.h"
#include "widgets/kept_picture.h"
#include "widgets/membership_card.h"
#include "widgets/raster_cache.h"
#include "widgets/rolling_amount.h"
#include "widgets/tilt_card.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

namespace membership_card_test {

namespace {

const CardFinish kFinish{QColor(0x2A, 0x07, 0x09), QColor(0x8E, 0x22, 0x24), QColor(0xFF, 0x9A, 0x6B)};

// The lean as a 4x4 matrix, written out on its own: perspective, then the two rotations.
using M4 = std::array<std::array<double, 4>, 4>;
M4 mul(const M4 &a, const M4 &b) {
    M4 o{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 4; ++c)
            for (size_t k = 0; k < 4; ++k) o[r][c] += a[r][k] * b[k][c];
    return o;
}
QPointF project(QPointF tilt, QSizeF size, QPointF p) {
    const double ax = -tilt.y() * 7 * std::numbers::pi / 180;
    const double ay = tilt.x() * 7 * std::numbers::pi / 180;
    M4 persp{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.0012, 1}}};
    M4 rx{{{1, 0, 0, 0}, {0, std::cos(ax), -std::sin(ax), 0}, {0, std::sin(ax), std::cos(ax), 0}, {0, 0, 0, 1}}};
    M4 ry{{{std::cos(ay), 0, std::sin(ay), 0}, {0, 1, 0, 0}, {-std::sin(ay), 0, std::cos(ay), 0}, {0, 0, 0, 1}}};
    const M4 m = mul(mul(persp, rx), ry);
    const double x = p.x() - size.width() / 2;
    const double y = p.y() - size.height() / 2;
    const std::array<double, 4> v{x, y, 0, 1};
    std::array<double, 4> out{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k) out[r] += m[r][k] * v[k];
    return {out[0] / out[3] + size.width() / 2, out[1] / out[3] + size.height() / 2};
}

TEST(TiltMath, TiltClampsToTheCardAndGlareFollowsItsLength) {
    const QSizeF size(340, 214);
    struct Case {
        QPointF local;
        QPointF tilt;
        double glare;
    };
    const Case cases[] = {
        {{170, 107}, {0, 0}, 0},  // centre: flat, no glare
        {{0, 0}, {-1, -1}, 1},    // corners: full lean, glare clamped to 1
        {{340, 214}, {1, 1}, 1},     {{340, 0}, {1, -1}, 1}, {{-50, 400}, {-1, 1}, 1},  // outside the card: clamped
        {{255, 107}, {0.5, 0}, 0.5},
    };
    for (const Case &c : cases) {
        const QPointF tilt = tilt::tiltAt(c.local, size);
        EXPECT_NEAR(tilt.x(), c.tilt.x(), 1e-9);
        EXPECT_NEAR(tilt.y(), c.tilt.y(), 1e-9);
        EXPECT_NEAR(tilt::glareStrength(tilt), c.glare, 1e-9);
    }
    EXPECT_LE(tilt::glareStrength(QPointF(0.005, 0.005)), tilt::kGlareFrom);
}

TEST(TiltMath, ElasticCurveStartsAtZeroEndsAtOneAndOvershoots) {
    EXPECT_EQ(tilt::elasticOut(0), 0);
    EXPECT_EQ(tilt::elasticOut(1), 1);
    double peak = 0;
    for (int i = 1; i < 100; ++i) peak = std::max(peak, tilt::elasticOut(i / 100.0));
    EXPECT_GT(peak, 1.2);  // swings past flat
    EXPECT_NEAR(tilt::elasticOut(0.5), std::pow(2, -5) * std::sin((0.5 - 0.1) * 2 * std::numbers::pi / 0.4) + 1, 1e-12);
}

TEST(TiltMath, ProjectiveTransformMapsWhereTheMatrixProductDoes) {
    const QSizeF size(340, 214);
    const QPointF corners[] = {{0, 0}, {340, 0}, {0, 214}, {340, 214}, {170, 107}, {30, 190}};
    for (const QPointF tiltValue : {QPointF(1, 1), QPointF(-1, 0.4), QPointF(0.3, -1), QPointF(0, 0)}) {
        const QTransform t = tilt::transformFor(tiltValue, size);
        for (const QPointF corner : corners) {
            const QPointF want = project(tiltValue, size, corner);
            const QPointF got = t.map(corner);
            EXPECT_NEAR(got.x(), want.x(), 0.5) << tiltValue.x() << "," << tiltValue.y();
            EXPECT_NEAR(got.y(), want.y(), 0.5);
        }
    }
    // At a corner tilt the card leans 7 degrees on both axes: the right edge, nearer the viewer,
    // is drawn taller than the left.
    const QTransform lean = tilt::transformFor(QPointF(1, 0), size);
    const double right = lean.map(QPointF(340, 214)).y() - lean.map(QPointF(340, 0)).y();
    const double left = lean.map(QPointF(0, 214)).y() - lean.map(QPointF(0, 0)).y();
    EXPECT_GT(right, left);
}

QImage surfaceOf(int seed, double scale = 1) {
    QImage image(QSize(340, 214) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    MembershipCard::_surface(p, QSizeF(340, 214), kFinish, seed);
    return image;
}

TEST(MembershipCardSurface, SameSeedDrawsTheSameRingsAndAnotherMovesTheCentreWithinBounds) {
    EXPECT_EQ(surfaceOf(11), surfaceOf(11));
    EXPECT_NE(surfaceOf(11), surfaceOf(12));
    // The raw mt19937 outputs: fixed on every build.
    const QPointF c11 = MembershipCard::ringCentre(11);
    EXPECT_EQ(c11, MembershipCard::ringCentre(11));
    for (const int seed : {0, 1, 11, 12, 99999}) {
        const QPointF c = MembershipCard::ringCentre(seed);
        EXPECT_GE(c.x(), 0.78);
        EXPECT_LT(c.x(), 0.86);
        EXPECT_GE(c.y(), 0.62);
        EXPECT_LT(c.y(), 0.72);
    }
    const QPointF c12 = MembershipCard::ringCentre(12);
    EXPECT_NE(c11, c12);
    EXPECT_LT(std::abs(c12.x() - c11.x()), 0.08);
    EXPECT_LT(std::abs(c12.y() - c11.y()), 0.10);
}

// A pointer moving over `w` with no button down, as a hover sends it.
void hover(QWidget *w, QPointF at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
}

// A tilt card over a membership card, shown offscreen.
struct TiltFixture {
    TiltFixture() {
        RasterCache::clear();
        card = new MembershipCard(kFinish, 11, new Hologram(40, 0));
        tiltCard = new TiltCard(card, [this](QPointF t) { seen = t; });
        tiltCard->resize(352, 226);
        tiltCard->show();
        QTest::qWait(1);
    }
    ~TiltFixture() { delete tiltCard; }
    QPointF at(double fx, double fy) const {
        const QRectF r = tiltCard->cardRect();
        return {r.left() + fx * r.width(), r.top() + fy * r.height()};
    }

    MembershipCard *card;
    TiltCard *tiltCard;
    QPointF seen;
};

TEST(TiltCard, AimsAtThePointerAndSpringsBackOnlyWhenTilted) {
    TiltFixture f;
    f.tiltCard->_release();
    EXPECT_FALSE(f.tiltCard->isSpringingBack());  // a flat card starts nothing

    hover(f.tiltCard, f.at(1, 1));
    EXPECT_NEAR(f.tiltCard->tilt().x(), 1, 0.02);
    EXPECT_NEAR(f.tiltCard->tilt().y(), 1, 0.02);
    EXPECT_EQ(f.seen, f.tiltCard->tilt());

    f.tiltCard->_release();
    EXPECT_TRUE(f.tiltCard->isSpringingBack());
    QTest::qWait(60);
    // A hover during the spring-back stops it and the card follows the pointer at once.
    hover(f.tiltCard, f.at(0, 0.5));
    EXPECT_FALSE(f.tiltCard->isSpringingBack());
    EXPECT_NEAR(f.tiltCard->tilt().x(), -1, 1e-9);
    EXPECT_NEAR(f.tiltCard->tilt().y(), 0, 1e-9);

    f.tiltCard->_release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.tiltCard->isSpringingBack(); }, 2000));
    EXPECT_EQ(f.tiltCard->tilt(), QPointF(0, 0));
}

TEST(TiltCard, ASweepOfPointerMovesPaintsTheSurfaceOnce) {
    TiltFixture f;
    f.tiltCard->grab();
    const int before = MembershipCard::surfacePaintCount();
    const int renders = f.tiltCard->wholeContentRenders();
    for (int i = 0; i < 100; ++i) {
        f.tiltCard->_aim(f.at(i / 99.0, 1 - i / 99.0));
        f.tiltCard->grab();
    }
    EXPECT_EQ(MembershipCard::surfacePaintCount(), before);
    // The steps draw the kept picture of the content: none renders the content whole again.
    EXPECT_EQ(f.tiltCard->wholeContentRenders(), renders);
    const double dpr = f.card->devicePixelRatioF();
    EXPECT_TRUE(RasterCache::contains(MembershipCard::surfaceKey(kFinish, 11), int(std::ceil(f.card->width() * dpr)),
                                      int(std::ceil(f.card->height() * dpr))));
}

// A plain colour, changed either with a plain update or through kept::update.
struct Swatch : QWidget {
    explicit Swatch(QColor c)
        : colour(c) {
        setFixedSize(60, 40);
    }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }
    QColor colour;
};

// The card drawn at pixel ratio 2, as on a high-density screen.
QImage shot(TiltCard *t) { return testing_support::renderedAtRatio(t, 2); }

// The kept picture must never show stale content: whatever changed, the tilted card looks as a
// card built afresh with the new content at the same tilt.
TEST(TiltCard, ContentChangedWhileTiltedShowsAsOnAFreshCard) {
    const auto build = [](QColor colour, double phase) {
        auto *face = new QWidget;
        auto *swatch = new Swatch(colour);
        swatch->setParent(face);
        auto *holo = new Hologram(40, phase, face);
        holo->move(80, 0);
        auto *tilt = new TiltCard(new MembershipCard(kFinish, 11, face));
        tilt->resize(352, 226);
        tilt->show();
        return std::tuple{tilt, swatch, holo};
    };
    const auto lean = [](TiltCard *t, int step) { t->_aim(t->cardRect().topLeft() + QPointF(8 + 30 * step, 8)); };
    const auto [tilt, swatch, holo] = build(Qt::red, 0);
    lean(tilt, 0);
    shot(tilt);

    // Each change comes with a step of the lean, but the last, which comes while it holds still.
    lean(tilt, 1);
    holo->setPhase(1.2);
    swatch->colour = Qt::blue;
    kept::update(swatch);  // a nested widget's announced repaint
    const QImage announced = shot(tilt);
    lean(tilt, 2);
    holo->move(100, 20);
    const QImage moved = shot(tilt);
    swatch->colour = Qt::green;
    swatch->update();
    const QImage plain = shot(tilt);

    struct Case {
        const char *what;
        QImage seen;
        int step;
        QColor colour;
        QPoint holoAt;
    };
    for (const Case &c :
         {Case{"announced", announced, 1, Qt::blue, {80, 0}}, Case{"moved", moved, 2, Qt::blue, {100, 20}},
          Case{"plain update", plain, 2, Qt::green, {100, 20}}}) {
        const auto [fresh, freshSwatch, freshHolo] = build(c.colour, 1.2);
        freshHolo->move(c.holoAt);
        lean(fresh, c.step);
        EXPECT_EQ(shot(fresh), c.seen) << c.what;
        delete fresh;
    }
    delete tilt;
}

TEST(Hologram, RepaintsOnlyForANewPhase) {
    struct CountingHologram : Hologram {
        using Hologram::Hologram;
        int paints = 0;
        void paintEvent(QPaintEvent *e) override {
            ++paints;
            Hologram::paintEvent(e);
        }
    } holo(40, 0.5);
    holo.show();
    QTest::qWait(20);
    const int shown = holo.paints;
    holo.setPhase(0.5);
    QTest::qWait(20);
    EXPECT_EQ(holo.paints, shown);
    holo.setPhase(1.2);
    QTest::qWait(20);
    EXPECT_EQ(holo.paints, shown + 1);
}

// The widget draws its rings and rim from kept pictures; the seal must come out as the painter
// draws it stroke by stroke, at every pixel ratio and place, and again once the pictures are kept.
TEST(Hologram, KeptLayersDrawTheSealPixelForPixel) {
    struct Case {
        double ratio;
        QPoint at;  // on whole device pixels at the ratio
    };
    Hologram holo(40, 0.7);  // one widget for all: its kept pictures must follow the pixels
    for (const Case &c :
         {Case{2, {3, 5}}, Case{1, {0, 0}}, Case{1.25, {4, 8}}, Case{1.5, {2, 4}}, Case{3, {1, 2}}, Case{2, {1, 1}}}) {
        const auto canvas = [&] {
            QImage image((QSizeF(60, 60) * c.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.ratio);
            image.fill(QColor(0x8E, 0x22, 0x24));
            return image;
        };
        QImage byPainter = canvas();
        {
            QPainter p(&byPainter);
            p.translate(c.at);
            Hologram::paintSeal(p, QRectF(0, 0, 40, 40), 0.7);
        }
        for (int time = 0; time < 2; ++time) {
            QImage byWidget = canvas();
            holo.render(&byWidget, c.at);
            EXPECT_EQ(byWidget, byPainter) << "ratio " << c.ratio << ", paint " << time;
        }
    }
}

TEST(RollingAmount, RollsFromTheValueOnScreenAndNotOnFirstDisplay) {
    FakeTokens tokens;
    const auto format = [](qint64 v) { return QString::number(v); };
    RollingAmount amount(500, format, ts(Qt::white, {.size = 20}), true, &tokens);
    amount.show();
    EXPECT_FALSE(amount.isRolling());
    EXPECT_EQ(amount.shownText(), QStringLiteral("500"));

    amount.setValue(25000);
    EXPECT_TRUE(amount.isRolling());
    QTest::qWait(120);
    const qint64 between = amount.shownText().toLongLong();
    EXPECT_GT(between, 500);
    EXPECT_LT(between, 25000);
    // A new value while rolling starts from the one on screen, not from the old target.
    amount.setValue(100);
    EXPECT_GE(amount.shownText().toLongLong(), between);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !amount.isRolling(); }, 2000));
    EXPECT_EQ(amount.shownText(), QStringLiteral("100"));

    tokens.reduced = true;
    amount.setValue(1000);
    EXPECT_FALSE(amount.isRolling());
    EXPECT_EQ(amount.shownText(), QStringLiteral("1000"));
}

}  // namespace

}  // namespace membership_card_test

// The tiles' pure rules: a voice note's seconds, bar count, bar heights, waveform painter and
// clock; the round video's time left, progress contour and scrub angle; the favourite star's look
// over its animation value; the equaliser card's labels and bars.

#include "features/chat/bubble/circle_tile.h"
#include "features/chat/bubble/eq_share_card.h"
#include "features/chat/bubble/favorite_star.h"
#include "features/chat/bubble/video_note_shape.h"
#include "features/chat/bubble/voice_tile.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tiles_rules_test {

using namespace std::chrono;

namespace {

TEST(VoiceTileRules, SecondsOfTheStatedLength) {
    const struct {
        const char *dur;
        int secs;
    } cases[] = {{"1:05", 65}, {"0:07", 7}, {"12:00", 720}, {"1:2:3", 0}, {"a:b", 0}, {"a:07", 7}, {"", 0}, {"42", 0}};
    for (const auto &c : cases) EXPECT_EQ(VoiceTile::_secs(c.dur), c.secs) << c.dur;
}

TEST(VoiceTileRules, BarCountFollowsTheWindowTheTextScaleAndTheLength) {
    EXPECT_EQ(VoiceTile::barCount(1400, true, 1.0, 1), 18);   // short notes stop at 18
    EXPECT_EQ(VoiceTile::barCount(1400, true, 1.0, 12), 40);  // long ones at 40
    EXPECT_EQ(VoiceTile::barCount(1400, true, 1.0, 7), 30);   // 2 × 7 + 16
    EXPECT_EQ(VoiceTile::barCount(200, true, 1.0, 60), 8);    // a narrow window never below 8
    EXPECT_EQ(VoiceTile::barCount(0, false, 3.0, 60), 8);
    // 300 × 0.76 − 114 = 114 → 22 bars; larger text leaves fewer; no transcribe button leaves more.
    EXPECT_EQ(VoiceTile::barCount(300, true, 1.0, 60), 22);
    EXPECT_LT(VoiceTile::barCount(300, true, 1.3, 60), 22);
    EXPECT_GT(VoiceTile::barCount(300, false, 1.0, 60), 22);
}

TEST(VoiceTileRules, BarsFromTheWaveThePatternOrFlat) {
    // No wave: the built-in pattern of 22, its peak (index 3) at the full height.
    const QList<double> pattern = VoiceTile::_bars(std::nullopt, 22);
    ASSERT_EQ(pattern.size(), 22);
    EXPECT_DOUBLE_EQ(pattern[3], 1.0);
    EXPECT_LT(pattern[0], pattern[2]);
    for (double v : pattern) EXPECT_GE(v, 0.16);
    EXPECT_EQ(VoiceTile::_bars(QList<double>{}, 22), pattern);
    // Quiet samples are drawn flat.
    for (double v : VoiceTile::_bars(QList<double>{0.1, 0.14, 0.05, 0.0}, 10)) EXPECT_DOUBLE_EQ(v, 0.16);
    // Each bar takes the loudest sample of its span.
    const QList<double> two = VoiceTile::_bars(QList<double>{0.2, 1.0, 0.12, 0.12}, 2);
    EXPECT_DOUBLE_EQ(two[0], 1.0);
    EXPECT_DOUBLE_EQ(two[1], 0.16);
    // A sample that is not a number, or infinite, counts as 0; out-of-range ones are clamped.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QList<double> odd = VoiceTile::_bars(QList<double>{nan, 1.0, inf, -5.0, 7.0}, 5);
    EXPECT_DOUBLE_EQ(odd[0], 0.16);
    EXPECT_DOUBLE_EQ(odd[1], 1.0);
    EXPECT_DOUBLE_EQ(odd[2], 0.16);
    EXPECT_DOUBLE_EQ(odd[3], 0.16);
    EXPECT_DOUBLE_EQ(odd[4], 1.0);
    // More bars than samples: every bar still reads one sample.
    EXPECT_EQ(VoiceTile::_bars(QList<double>{0.5, 1.0}, 8).size(), 8);
}

TEST(VoiceTileRules, WavePainterPlacesAndFillsTheBars) {
    EXPECT_EQ(BubbleWavePainter::barRect(0, 0.5, 28), QRectF(0, 7, 3, 14));
    EXPECT_EQ(BubbleWavePainter::barRect(7, 0.01, 28), QRectF(35, 12, 3, 4));  // never below 4
    // Four bars at progress 0.5: bars 0 and 1 are played ((i + 0.5) / 4 ≤ 0.5), 2 and 3 not.
    const BubbleWavePainter painter{{1, 1, 1, 1}, 0.5, QColor(255, 0, 0), QColor(0, 0, 255)};
    QImage image(20, 28, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        painter.paint(p, QRectF(0, 0, 18, 28));
    }
    for (int i = 0; i < 4; ++i) {
        const QColor c = image.pixelColor(5 * i + 1, 14);
        EXPECT_EQ(c, i < 2 ? QColor(255, 0, 0) : QColor(0, 0, 255)) << i;
    }
    EXPECT_EQ(image.pixelColor(4, 14).alpha(), 0);  // the gap between bars
}

TEST(VoiceTileRules, ClockShowsTheStatedLengthUntilThePositionLeavesZero) {
    EXPECT_EQ(VoiceTile::_clock(seconds(65)), "1:05");
    EXPECT_EQ(VoiceTile::_clock(seconds(600)), "10:00");
    EXPECT_EQ(VoiceTile::clockText(true, microseconds(0), "0:42"), "0:42");
    EXPECT_EQ(VoiceTile::clockText(true, microseconds(1), "0:42"), "0:00");
    EXPECT_EQ(VoiceTile::clockText(true, seconds(7), "0:42"), "0:07");
    EXPECT_EQ(VoiceTile::clockText(false, seconds(7), "0:42"), "0:42");
}

TEST(CircleTileRules, TimeLeft) {
    EXPECT_EQ(CircleTile::_fmtLeft(true, seconds(0), seconds(125), "0:09"), "2:05");
    EXPECT_EQ(CircleTile::_fmtLeft(true, milliseconds(5900), seconds(125), "0:09"), "1:59");
    EXPECT_EQ(CircleTile::_fmtLeft(true, seconds(0), seconds(7200), "0:09"), "99:59");
    EXPECT_EQ(CircleTile::_fmtLeft(true, seconds(130), seconds(125), "0:09"), "0:00");
    EXPECT_EQ(CircleTile::_fmtLeft(false, seconds(3), seconds(125), "0:09"), "0:09");
    EXPECT_EQ(CircleTile::_fmtLeft(true, seconds(0), seconds(0), "0:09"), "0:09");
}

double polylineLength(const QPolygonF &line) {
    double len = 0;
    for (qsizetype i = 1; i < line.size(); ++i)
        len += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y());
    return len;
}

TEST(CircleTileRules, ProgressRunsAlongTheOutlineFromTheTopCentre) {
    for (const char *shape : {"circle", "square", "unknown"}) {
        const CircleArcPainter::Contour &c = CircleArcPainter::contour(shape, 190);
        ASSERT_GT(c.length, 0) << shape;
        EXPECT_EQ(&CircleArcPainter::contour(shape, 190), &c) << "measured once per shape and size";
        EXPECT_TRUE(CircleArcPainter::trace(c, 0).isEmpty());
        EXPECT_TRUE(CircleArcPainter::trace(c, -0.5).isEmpty());
        const QPolygonF half = CircleArcPainter::trace(c, 0.5);
        ASSERT_FALSE(half.isEmpty());
        // It starts at the sample nearest the top centre, (95, 2.5), within one sample's spacing.
        EXPECT_LT(std::hypot(half.front().x() - 95, half.front().y() - 2.5), c.length / 96) << shape;
        EXPECT_NEAR(polylineLength(half), c.length / 2, c.length / 100) << shape;
        // Half way round a symmetric outline ends at the bottom centre.
        EXPECT_NEAR(half.back().x(), 95, c.length / 96) << shape;
        EXPECT_NEAR(half.back().y(), 187.5, 1) << shape;
        EXPECT_NEAR(polylineLength(CircleArcPainter::trace(c, 1.5)), c.length, c.length / 100);
    }
    // An unknown shape draws as a circle.
    EXPECT_NEAR(CircleArcPainter::contour("unknown", 190).length, CircleArcPainter::contour("circle", 190).length,
                1e-9);
    EXPECT_EQ(shapeById("nope").id, "circle");
    EXPECT_EQ(shapeById("square").radiusFactor, 0.24);
}

TEST(CircleTileRules, ScrubAngles) {
    const struct {
        QPointF at;
        double fraction;
    } cases[] = {{{95, 0}, 0.0}, {{190, 95}, 0.25}, {{95, 190}, 0.5}, {{0, 95}, 0.75}, {{0, 0}, 0.875}};
    for (const auto &c : cases)
        EXPECT_NEAR(CircleTile::scrubFraction(c.at), c.fraction, 1e-9) << c.at.x() << "," << c.at.y();
}

TEST(FavoriteStarRules, LookOverTheAnimationValue) {
    const StarLook rest = FavoriteStar::look(0, true, 20);
    EXPECT_DOUBLE_EQ(rest.outlineOpacity, 1);
    EXPECT_NEAR(rest.fillOpacity, 0, 1e-12);
    EXPECT_FALSE(rest.ring);
    const StarLook mid = FavoriteStar::look(0.5, true, 20);
    EXPECT_EQ(mid.outlineOpacity, 0);  // ease-out-back has passed 1 here
    EXPECT_EQ(mid.fillOpacity, 1);
    EXPECT_DOUBLE_EQ(mid.fillScale, 1.4);  // (1 + 0.3) × 1.0877 clamped
    EXPECT_TRUE(mid.ring);
    EXPECT_DOUBLE_EQ(mid.ringRadius, 10 * (0.5 + 0.45));
    EXPECT_DOUBLE_EQ(mid.ringWidth, 1);
    EXPECT_DOUBLE_EQ(mid.ringOpacity, 0.45);
    EXPECT_FALSE(FavoriteStar::look(0.5, false, 20).ring);  // running back: no ring
    const StarLook early = FavoriteStar::look(0.1, true, 20);
    EXPECT_GT(early.outlineOpacity, 0);
    EXPECT_LT(early.fillScale, 1);
    const StarLook end = FavoriteStar::look(1, true, 20);
    EXPECT_DOUBLE_EQ(end.fillScale, 1);
    EXPECT_FALSE(end.ring);
}

TEST(EqShareCardRules, LabelsAndBars) {
    EXPECT_EQ(EqShareCard::bandLabels().join(", "), "31, 62, 125, 250, 500, 1К, 2К, 4К, 8К, 16К");
    // ±12 reach 20 above and below the middle of a 48-high box; slots of 24 give bars of 7.
    EXPECT_EQ(EqBarsPainter::barRect(0, 10, 12, 240, 48), QRectF(8.5, 4, 7, 20));
    EXPECT_EQ(EqBarsPainter::barRect(1, 10, -12, 240, 48), QRectF(32.5, 24, 7, 20));
    EXPECT_EQ(EqBarsPainter::barRect(2, 10, 40, 240, 48), QRectF(56.5, 4, 7, 20));  // clamped
    // A flat band is a 2.5-high stub above the line, in the track colour.
    EXPECT_EQ(EqBarsPainter::barRect(3, 10, 0, 240, 48), QRectF(80.5, 21.5, 7, 2.5));
    EXPECT_FALSE(EqBarsPainter::raised(0));
    EXPECT_FALSE(EqBarsPainter::raised(-0.04));
    EXPECT_TRUE(EqBarsPainter::raised(0.05));
    EXPECT_FALSE(EqBarsPainter::raised(std::numeric_limits<double>::quiet_NaN()));
    // Narrow slots keep bars at least 3 wide.
    EXPECT_EQ(EqBarsPainter::barRect(0, 10, 6, 40, 48).width(), 3);
    // Zeros: ten stubs in the track colour.
    const EqBarsPainter zeros{QList<double>(10, 0.0), QColor(255, 0, 0), QColor(0, 255, 0)};
    QImage image(240, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        zeros.paint(p, QRectF(0, 0, 240, 48));
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(image.pixelColor(24 * i + 12, 22), QColor(0, 255, 0)) << i;
}

}  // namespace

}  // namespace tiles_rules_test

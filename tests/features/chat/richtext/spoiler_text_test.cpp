/*
 * Checks the particles drawn over hidden text and the state that lifts them. SpoilerPainter
 * computes particles for a box from how far the reveal has gone, and SpoilerText moves that
 * progress from 0 to 1 after a tap.
 */
#include "features/chat/richtext/spoiler_text.h"

#include "support/ui_test.h"

#include <QLineF>

#include <gtest/gtest.h>

namespace spoiler_text_test {

namespace {

TEST(SpoilerPainter, ParticleCountFollowsTheAreaWithinBounds) {
    EXPECT_EQ(SpoilerPainter::particleCount(7, 17), 6);  // one character
    // Here 52 by 20 is 1040 square units for 40 particles, one per 26. At that rate 7 by 17 would
    // give about 4 and 4000 by 400 over 61000, so 6 and 520 are the lower and upper bounds.
    EXPECT_EQ(SpoilerPainter::particleCount(52, 20), 40);
    EXPECT_EQ(SpoilerPainter::particleCount(4000, 400), 520);
    const SpoilerPainter painter(0.3, 0, SpoilerPainter::defaultColour());
    EXPECT_EQ(painter.particles(QSizeF(7, 17)).size(), 6);  // every particle is visible at t = 0
    EXPECT_EQ(painter.particles(QSizeF(4000, 400)).size(), 520);
}

TEST(SpoilerPainter, DrawsTheSameParticlesEveryFrameAndNothingWhenRevealed) {
    const SpoilerPainter a(0.25, 0.2, Qt::white);
    const auto first = a.particles(QSizeF(120, 18));
    const auto again = a.particles(QSizeF(120, 18));
    ASSERT_EQ(first.size(), again.size());
    for (qsizetype k = 0; k < first.size(); ++k) {
        EXPECT_EQ(first[k].centre, again[k].centre);
        EXPECT_DOUBLE_EQ(first[k].opacity, again[k].opacity);
        EXPECT_GE(first[k].radius, 0.8);
        EXPECT_LT(first[k].radius, 1.3);
        EXPECT_LE(first[k].opacity, 0.9);
    }
    EXPECT_TRUE(SpoilerPainter(0.25, 1.0, Qt::white).particles(QSizeF(120, 18)).isEmpty());
    // A box without width gets no particles at all; the lower bound of the count does not apply to
    // it.
    EXPECT_TRUE(SpoilerPainter(0.25, 0.0, Qt::white).particles(QSizeF(0, 18)).isEmpty());
    EXPECT_DOUBLE_EQ(SpoilerPainter(0, 1.0, Qt::white).veilOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(SpoilerPainter(0, 0.0, Qt::white).veilOpacity(), 0.16);
    // Particles drift apart from the middle while revealing.
    const auto hidden = SpoilerPainter(0.25, 0, Qt::white).particles(QSizeF(120, 18));
    const auto revealing = SpoilerPainter(0.25, 0.5, Qt::white).particles(QSizeF(120, 18));
    ASSERT_FALSE(revealing.isEmpty());
    const QPointF middle(60, 9);
    EXPECT_GE(QLineF(middle, revealing[0].centre).length(), QLineF(middle, hidden[0].centre).length());
}

TEST(SpoilerText, RevealsOnceAndLaterTapsChangeNothing) {
    SpoilerText spoiler(0, 5);
    EXPECT_FALSE(spoiler.revealed());
    EXPECT_DOUBLE_EQ(spoiler.progress(), 0.0);
    spoiler.onTap(false);
    // Waiting for 0.2 puts the next tap in the middle of the reveal, where a restart would drop
    // the progress below the value saved in during.
    ASSERT_TRUE(testing_support::waitUntil([&] { return spoiler.progress() > 0.2; }));
    const double during = spoiler.progress();
    spoiler.onTap(false);  // a tap during the reveal does not restart it
    EXPECT_GE(spoiler.progress(), during);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !spoiler.veiled(); }));
    spoiler.onTap(false);
    EXPECT_DOUBLE_EQ(spoiler.progress(), 1.0);

    SpoilerText instant(0, 5);
    // With true the tap skips the animation, so the progress is 1 at once and no wait is needed.
    instant.onTap(true);
    EXPECT_DOUBLE_EQ(instant.progress(), 1.0);
}

}  // namespace

}  // namespace spoiler_text_test

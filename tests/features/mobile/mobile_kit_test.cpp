// The phone kit: text styles, tokens in both themes, the press feedback, the tap fill, the size
// reporter, the slide-in host and the spring the sheets and the lens ride on.

#include "features/mobile/mobile_kit.h"
#include "features/mobile/press_scale.h"
#include "support/ui_test.h"
#include "util/text_style.h"
#include "widgets/spring.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace mobile_kit_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Both theme cases build on this one accent, so a token's colour channels can be checked against
// it while its alpha differs by theme.
const QColor kAccent(0x7C, 0x5C, 0xFF);

TEST(MobileTextStyle, DefaultsAndTheFallbackFamilies) {
    const TextStyle s = mts(Qt::red);
    EXPECT_EQ(s.size, 14);
    EXPECT_EQ(s.weight, 400);
    EXPECT_FALSE(s.height);
    EXPECT_FALSE(s.letterSpacing);
    EXPECT_EQ(s.fallback, QStringList({"TwemojiFlags", "SF Pro Text", "Roboto", "Segoe UI", "system-ui"}));
    const QStringList families = s.font().families();
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families.first(), "Inter");
    // The first family is the primary one; dropping it with mid(1) compares the whole fallback
    // list, order included.
    EXPECT_EQ(families.mid(1), kMobileFallback);
    // The positional form puts weight before size; the desktop style keeps its own fallback.
    const TextStyle h = mtsH(Qt::red, 700, 17, {.height = 1.2});
    EXPECT_EQ(h.weight, 700);
    EXPECT_EQ(h.size, 17);
    EXPECT_EQ(h.height, 1.2);
    EXPECT_EQ(ts(Qt::red).font().families().mid(1), kFontFallback);
}

TEST(MobileTokensTest, TheLensAndStoryGapInBothThemes) {
    struct Case {
        AppTheme theme;
        double lensBord, lensBg;
        QColor gap;
    } const cases[] = {{AppTheme::dark, 0.6, 0.42, QColor(8, 8, 12)},
                       {AppTheme::light, 0.4, 0.22, QColor(250, 248, 255)}};
    for (const Case &c : cases) {
        const ThemeTokens tokens(kAccent, c.theme, 1, QString(), 1.0);
        const MobileTokens m(tokens);
        // rgb() leaves the alpha out, so the hue is checked here and the opacity on its own below.
        // The 0.01 tolerance there covers the rounding of a stored alpha.
        EXPECT_EQ(m.mLensBord.rgb(), kAccent.rgb());
        EXPECT_NEAR(m.mLensBord.alphaF(), c.lensBord, 0.01);
        EXPECT_NEAR(m.mLensBg.alphaF(), c.lensBg, 0.01);
        EXPECT_EQ(m.mStoryGap, c.gap);
        EXPECT_EQ(m.mStoryGap, mobileBackground(tokens)) << "the gap is the shell's background";
    }
}

TEST(PressScaleTest, ShrinksOverNinetyMillisecondsAlsoWithoutAnAction) {
    auto *face = new QWidget;
    // The empty braces pass no action; the press feedback has to work all the same.
    PressScale press(face, {}, 0.9);
    press.resize(100, 100);
    press.show();
    QTest::mousePress(&press, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(press.isPressed());
    EXPECT_EQ(press.targetScale(), 0.9);
    // This must be read right after the press, before the wait below gives the animation time to
    // finish.
    EXPECT_GT(press.scale(), 0.9) << "the scale eases down, it does not jump";
    // The exact comparison holds only if the animation ends precisely on its target. The 500 ms
    // are an upper limit for a slow machine, not the expected duration.
    ASSERT_TRUE(waitUntil([&] { return press.scale() == 0.9; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(face->width(), 90);
    QTest::mouseRelease(&press, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(press.isPressed());
    ASSERT_TRUE(waitUntil([&] { return press.scale() == 1.0; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(face->width(), 100);
}

TEST(TapFillTest, CentresOnlyWithoutPaddingAndTellsLongPressFromTap) {
    // A fixed size hint gives the centring a known size to work with; a plain QWidget has no valid
    // hint.
    struct Hinted : QWidget {
        QSize sizeHint() const override { return {10, 10}; }
    };
    // The caller owns the returned widget, hence the unique_ptr around each call. Padding, width
    // and height are overwritten here, so `extra` is only useful for the callbacks.
    const auto make = [](std::optional<QMargins> padding, TapFill::Args extra = {}) {
        auto *child = new Hinted;
        extra.padding = padding;
        extra.width = 40;
        extra.height = 30;
        auto *fill = new TapFill(child, std::move(extra));
        fill->resize(40, 30);
        fill->show();
        return fill;
    };
    std::unique_ptr<TapFill> centred(make(std::nullopt));
    // The child keeps its hint of 10 x 10 and is centred: (40 - 10) / 2 = 15 and (30 - 10) / 2 =
    // 10.
    EXPECT_EQ(centred->child()->geometry(), QRect(15, 10, 10, 10));
    std::unique_ptr<TapFill> padded(make(QMargins(4, 4, 4, 4)));
    // Here the child fills what the margins leave, 40 - 8 = 32 by 30 - 8 = 22, and its size hint
    // plays no part.
    EXPECT_EQ(padded->child()->geometry(), QRect(4, 4, 32, 22)) << "a padding imposes no alignment";

    int taps = 0, longs = 0;
    std::unique_ptr<TapFill> both(make(std::nullopt, {.onTap = [&] { ++taps; }, .onLongPress = [&] { ++longs; }}));
    QTest::mouseClick(both.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
    QTest::mousePress(both.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // The button stays down for 560 ms, long enough to count as a long press; the release that
    // follows must then not add a tap.
    pump(std::chrono::milliseconds(560));
    QTest::mouseRelease(both.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(longs, 1);
    EXPECT_EQ(taps, 1) << "a long press is no tap";
}

TEST(SizeReporterTest, ReportsOncePerFinalSizeAndNeverAfterRemoval) {
    QWidget host;
    host.show();
    QList<QSize> reports;
    // The reporter is a child of host, but the test deletes it by hand further down. Qt takes a
    // deleted child off its parent, so host does not delete it again.
    auto *reporter = new SizeReporter([&](QSize s) { reports << s; }, new QWidget, &host);
    reporter->show();
    reporter->resize(50, 20);
    pump();
    EXPECT_EQ(reports, QList<QSize>({{50, 20}}));
    reporter->resize(50, 20);
    pump();
    EXPECT_EQ(reports.size(), 1) << "the same size again is not reported";
    // There must be no pump between these two resizes: reports wait for the event loop, and a turn
    // in between would let 60 x 20 through as a report of its own.
    reporter->resize(60, 20);
    reporter->resize(70, 30);
    pump();
    EXPECT_EQ(reports, QList<QSize>({{50, 20}, {70, 30}})) << "two sizes in one turn: the final one, once";
    reporter->resize(80, 30);
    delete reporter;
    pump();
    EXPECT_EQ(reports.size(), 2) << "a reporter removed before the turn ends reports nothing";
}

TEST(SlideInTest, CreatedVisibleIsInPlaceAndAFullSlideOutUnmounts) {
    QWidget host;
    host.resize(300, 200);
    int made = 0;
    // The factory counts its calls, so the final total of 2 shows one mount for each host and none
    // for the one created hidden.
    const auto make = [&](QWidget *parent) {
        ++made;
        return new QWidget(parent);
    };
    SlideIn in(QStringLiteral("slide-a"), true, make, &host);
    in.resize(300, 200);
    ASSERT_TRUE(in.child());
    EXPECT_EQ(in.child()->x(), 0) << "created visible: in place at once, no slide";
    EXPECT_EQ(in.controller().state(), QAbstractAnimation::Stopped);

    SlideIn out(QStringLiteral("slide-b"), false, make, &host);
    out.resize(300, 200);
    EXPECT_FALSE(out.child()) << "out and hidden: nothing is mounted";
    out.setShown(true);
    ASSERT_TRUE(out.child());
    EXPECT_GT(out.child()->x(), 0) << "it slides in from the right";
    // The child pointer is fetched again on each poll and tested before use, since the host can
    // have no child.
    ASSERT_TRUE(waitUntil([&] { return out.child() && out.child()->x() == 0; }));
    // With true as the second argument the child is gone when the call returns, without a turn of
    // the event loop.
    out.setShown(false, true);
    EXPECT_FALSE(out.child()) << "fully out, the screen is unmounted and loses its state";
    EXPECT_EQ(made, 2);
}

TEST(SpringTest, StartsFromAnyPositionAndVelocityAndSettlesOnTheTarget) {
    // From rest it overshoots a little (damping ratio about 0.87) and settles.
    double peak = 0;
    // Samples the first second in 5 ms steps. A damping ratio of 0.87 gives an overshoot of about
    // exp(-5.5), or 0.4 %, so the peak of roughly 1.004 fits between the two bounds.
    for (int ms = 0; ms < 1000; ms += 5) peak = std::max(peak, spring::at(0, 1, 0, ms / 1000.0).position);
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02);
    EXPECT_NEAR(spring::at(0, 1, 0, 0).velocity, 0, 1e-9);
    // A start velocity carries: the position first moves with it, away from the target.
    const spring::State early = spring::at(0, 1, -5, 0.01);
    EXPECT_LT(early.position, 0);
    EXPECT_NEAR(spring::at(0.3, 1, 2.5, 0).velocity, 2.5, 1e-9);

    Spring s(0.2);
    bool settled = false;
    s.onSettled = [&] { settled = true; };
    s.animateTo(1, 3);
    EXPECT_EQ(s.velocity(), 3);
    // Time is stepped by hand, so the test needs no event loop. The exact checks below require the
    // spring to snap to its target and to zero velocity when it settles, not just come close.
    s.stepTo(10000);
    EXPECT_TRUE(settled);
    EXPECT_EQ(s.value(), 1);
    EXPECT_EQ(s.velocity(), 0);
}

}  // namespace

}  // namespace mobile_kit_test

// The media viewer's pure rules: the wrapping pager's arithmetic, the keys, the zoom steps, the
// date line, the thumbnail strip, the menu's placement and the flying image's geometry.

#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_rules.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace media_viewer_rules_test {

using namespace viewer;

namespace {

TEST(ViewerPager, PagesWrapBothWaysAndStayExactPastTwoToTheThirtyOne) {
    // Three items: one past the last is the first, one before the first the last.
    EXPECT_EQ(realIndex(startPage(2, 3) + 1, 3), 0);
    EXPECT_EQ(realIndex(startPage(0, 3) - 1, 3), 2);
    EXPECT_EQ(realIndex(-1, 3), 2);
    EXPECT_EQ(realIndex(7, 1), 0);
    EXPECT_EQ(startPage(4, 1), 4);
    // Far pages keep their arithmetic in 64 bits.
    const qint64 far = qint64(1) << 40;
    for (const qint64 k : {0, 1, 2, 7}) EXPECT_EQ(realIndex(far + k, 3), (far % 3 + k) % 3);
    const qint64 start = startPage(4999, 5000);
    EXPECT_GT(start, qint64(1) << 31);
    EXPECT_EQ(realIndex(start, 5000), 4999);
    EXPECT_EQ(realIndex(start + 1, 5000), 0);
    // A thumbnail tap stays on the same lap: p + i − real(p).
    const qint64 p = startPage(1, 4) + 4 * 5;  // five laps on, at item 1
    EXPECT_EQ(stripJumpPage(p, 3, 4), p + 2);
    EXPECT_EQ(realIndex(stripJumpPage(p, 0, 4), 4), 0);
    EXPECT_EQ(stripJumpPage(p, 0, 4) / 4, p / 4);
}

TEST(ViewerKeys, EscapeUnwindsTheMenuThenFullScreenThenClosesAndHeldKeysActOnce) {
    using A = KeyAction;
    struct Case {
        int key;
        bool repeat;
        KeyContext context;
        A expected;
    };
    const Case cases[] = {
        {Qt::Key_Escape, false, {.menuOpen = true, .fullScreen = true}, A::closeMenu},
        {Qt::Key_Escape, false, {.fullScreen = true}, A::leaveFullScreen},
        {Qt::Key_Escape, false, {}, A::close},
        {Qt::Key_Right, false, {}, A::next},
        {Qt::Key_Left, false, {}, A::previous},
        {Qt::Key_Right, true, {}, A::swallowed},  // a held arrow moves once
        {Qt::Key_F, false, {.currentIsVideo = false}, A::ignored},
        {Qt::Key_F, false, {.currentIsVideo = true}, A::toggleFullScreen},
        {Qt::Key_Space, false, {.hasVideoPage = false}, A::ignored},
        {Qt::Key_Space, false, {.hasVideoPage = true}, A::toggleVideo},
        {Qt::Key_Up, false, {}, A::ignored},  // left to the window's shortcuts
        {Qt::Key_A, true, {}, A::ignored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyAction(c.key, c.repeat, c.context), c.expected);
    }
}

TEST(ViewerZoom, WheelStepsStopAtTheLimitsCentreOnTheWindowAndAddUp) {
    const QSizeF window(1000, 800);
    // At 1× a step out does nothing; at 6× a step in does nothing.
    EXPECT_EQ(wheelZoom(QTransform(), 1 / kWheelStep, window).kind, WheelZoom::none);
    const QTransform six = zoomTarget(QTransform(), 6, window);
    EXPECT_NEAR(largestAxisScale(six), 6, 1e-9);
    EXPECT_EQ(wheelZoom(six, kWheelStep, window).kind, WheelZoom::none);

    // One step in: 1.3× about the centre, which stays where it was.
    const WheelZoom in = wheelZoom(QTransform(), kWheelStep, window);
    ASSERT_EQ(in.kind, WheelZoom::animate);
    EXPECT_NEAR(largestAxisScale(in.target), 1.3, 1e-9);
    const QPointF centre = in.target.map(QPointF(500, 400));
    EXPECT_NEAR(centre.x(), 500, 1e-9);
    EXPECT_NEAR(centre.y(), 400, 1e-9);
    // One step out from there lands exactly on the fitted size, centred.
    const WheelZoom out = wheelZoom(in.target, 1 / kWheelStep, window);
    ASSERT_EQ(out.kind, WheelZoom::animate);
    EXPECT_TRUE(out.target.isIdentity());

    // Three quick steps: each from the previous step's end.
    QTransform base;
    for (int i = 0; i < 3; ++i) base = wheelZoom(base, kWheelStep, window).target;
    EXPECT_NEAR(largestAxisScale(base), 2.197, 1e-9);

    // 1.05 is not yet zoomed; the blend towards the centre is exact at 1 and off from 1.1.
    EXPECT_FALSE(largestAxisScale(QTransform::fromScale(1.05, 1.05)) > kZoomedAbove);
    EXPECT_TRUE(largestAxisScale(QTransform::fromScale(1.0501, 1.0501)) > kZoomedAbove);
    const QTransform panned(2, 0, 0, 2, -300, -100);
    const QTransform atOne = zoomTarget(panned, 1, window);
    EXPECT_NEAR(atOne.dx(), 0, 1e-9);
    EXPECT_NEAR(atOne.dy(), 0, 1e-9);
    const QTransform atEleven = zoomTarget(panned, 1.1, window);
    const QTransform plain = panned * QTransform(0.55, 0, 0, 0.55, 500 * 0.45, 400 * 0.45);
    EXPECT_NEAR(atEleven.dx(), plain.dx(), 1e-9);
    // A scale that cannot be read resets.
    EXPECT_EQ(wheelZoom(QTransform(0, 0, 0, 0, 0, 0), kWheelStep, window).kind, WheelZoom::reset);
}

TEST(ViewerZoom, APanStaysInsideThePageAndTheBlendIsLinear) {
    const QSizeF page(1000, 800);
    const QTransform far(2, 0, 0, 2, 400, -5000);
    const QTransform kept = clampPan(far, page);
    EXPECT_EQ(kept.dx(), 0);
    EXPECT_EQ(kept.dy(), -800);
    const QTransform mid = blendZoom(QTransform(), QTransform(3, 0, 0, 3, -100, -50), 0.5);
    EXPECT_EQ(mid.m11(), 2);
    EXPECT_EQ(mid.dx(), -50);
    EXPECT_EQ(mid.dy(), -25);
}

TEST(ViewerChrome, TheDateLineReadsTodayOrTheDayMonthYear) {
    const QDate today(2026, 12, 17);
    struct Case {
        qint64 timeUnix;
        QString time, date, expected;
    };
    const qint64 todayAt = QDateTime(today, QTime(14, 5)).toSecsSinceEpoch();
    const qint64 febAt = QDateTime(QDate(2025, 2, 3), QTime(9, 30)).toSecsSinceEpoch();
    const Case cases[] = {
        {todayAt, "", "", "сегодня в 14:05"},
        {febAt, "", "", "03.02.2025 в 09:30"},
        {0, "", "", ""},
        {0, "12:00", "", "12:00"},
        {0, "", "2025-02-03", "03.02.2025"},
        {0, "8:15", "вчера", "вчера в 8:15"},
    };
    for (const Case &c : cases) {
        Message m;
        m.timeUnix = c.timeUnix;
        m.time = c.time;
        m.date = c.date;
        EXPECT_EQ(fmtWhen(m, today), c.expected);
    }
}

TEST(ViewerChrome, TheStripCentresItsCurrentThumbnailWithinItsScrollRange) {
    EXPECT_EQ(stripLead(1000), (1000 - kStripSlot) / 2);
    EXPECT_EQ(stripLead(20), 0);
    // Any slot can stand in the middle: the offset is index × 56 across the whole range.
    EXPECT_EQ(stripCentredOffset(0, 1000, 10), 0);
    EXPECT_EQ(stripCentredOffset(9, 1000, 10), 9 * kStripSlot);
    EXPECT_EQ(stripCentredOffset(50, 1000, 10), 9 * kStripSlot);
}

TEST(ViewerMenuPlacement, ThePanelKeepsEightFromTheCornerAndFallsBackInASmallWindow) {
    EXPECT_EQ(menuOrigin({1399, 899}, {1400, 900}), QPointF(1400 - 224 - 8, 900 - 252 - 8));
    EXPECT_EQ(menuOrigin({0, 0}, {1400, 900}), QPointF(8, 8));
    EXPECT_EQ(menuOrigin({300, 200}, {1400, 900}), QPointF(300, 200));
    EXPECT_EQ(menuOrigin({100, 100}, {200, 200}), QPointF(8, 8));
}

TEST(ViewerTransition, TheImageFliesOnlyFromItsTileForTheStartItemWithASizeAndAPicture) {
    const HeroContext base{.hasFrom = true, .index = 2, .startIndex = 2, .hasSize = true, .hasPicture = true};
    struct Case {
        const char *name;
        HeroContext c;
        bool expected;
    };
    auto with = [&](auto change) {
        HeroContext c = base;
        change(c);
        return c;
    };
    const Case cases[] = {
        {"opening", base, true},
        {"open", with([](HeroContext &c) { c.openDone = true; }), false},
        {"closing on the start item", with([](HeroContext &c) { c.openDone = c.closing = true; }), true},
        {"no tile", with([](HeroContext &c) { c.hasFrom = false; }), false},
        {"another item", with([](HeroContext &c) { c.closing = true, c.index = 3; }), false},
        {"no size", with([](HeroContext &c) { c.hasSize = false; }), false},
        {"no picture", with([](HeroContext &c) { c.hasPicture = false; }), false},
    };
    for (const Case &c : cases) EXPECT_EQ(heroActive(c.c), c.expected) << c.name;

    const QRectF fitted = fittedRect(4000, 3000, {1000, 1000});
    EXPECT_EQ(fitted, QRectF(0, 125, 1000, 750));
    const QRectF tile(100, 200, 40, 30);
    EXPECT_EQ(heroRect(tile, fitted, 0), tile);
    EXPECT_EQ(heroRect(tile, fitted, 0.5), QRectF(50, 162.5, 520, 390));
    EXPECT_EQ(heroRect(tile, fitted, 1), fitted);
    EXPECT_EQ(heroRadius(0), 13);
    EXPECT_EQ(heroRadius(0.5), 6.5);
    EXPECT_EQ(heroRadius(1), 0);
    EXPECT_TRUE(fittedRect(0, 300, {100, 100}).isEmpty());
}

}  // namespace

}  // namespace media_viewer_rules_test

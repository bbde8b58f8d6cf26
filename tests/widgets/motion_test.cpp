/*
 * Checks timed effects: a delayed slide-in, an overlay that opens and closes, a flight between two
 * rectangles, a pulsing placeholder list and a toast. The usual path is to build and show a
 * widget, check its state before the event loop runs again, then let the loop run and check the
 * state at rest. Waits on a condition give up after ten seconds, so a slow machine delays a test
 * rather than failing it. Fixed pumps serve where nothing should happen or where cleanup needs a
 * moment.
 */
#include "fake_tokens.h"
#include "support/ui_test.h"
#include "widgets/morph.h"
#include "widgets/motion_reveal.h"
#include "widgets/reveal.h"
#include "widgets/skeleton.h"
#include "widgets/toast.h"

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace motion_test {

using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Each index adds 40 ms, held between 0 and 480: index 1 gives 40, index 12 gives 12 * 40 = 480,
// and index 25 stays at 480 instead of reaching 1000. A negative index counts as 0.
TEST(MotionReveal, StartDelayIsClamped) {
    struct Case {
        int index;
        int delayMs;
    };
    const Case cases[] = {{-3, 0}, {0, 0}, {1, 40}, {12, 480}, {25, 480}};
    for (const Case &c : cases) EXPECT_EQ(MotionReveal::startDelayMs(c.index), c.delayMs) << c.index;
}

TEST(MotionReveal, WaitsForItsDelayThenSlidesIn) {
    MotionReveal reveal(new QLabel(QStringLiteral("row")), {.index = 2, .animated = true});
    reveal.resize(100, 30);
    reveal.show();
    // The next checks run before control returns to the event loop, so the 80 ms timer (2 * 40)
    // has had no chance to fire, however slow the machine is.
    EXPECT_FALSE(reveal.hasStarted());
    EXPECT_EQ(reveal.startTimer().interval(), 80);
    EXPECT_DOUBLE_EQ(reveal.offset().y(), 10);
    EXPECT_DOUBLE_EQ(reveal.opacity(), 0);
    ASSERT_TRUE(waitUntil([&] { return reveal.hasStarted(); }, 10s));
    // Starting and finishing are separate waits, because hasStarted() turns true at the beginning
    // of the slide, while the offset and opacity reach their final values only at progress 1.
    ASSERT_TRUE(waitUntil([&] { return reveal.progress() >= 1.0; }, 10s));
    EXPECT_DOUBLE_EQ(reveal.offset().y(), 0);
    EXPECT_DOUBLE_EQ(reveal.opacity(), 1);
    EXPECT_EQ(reveal.child()->geometry(), reveal.rect());
    EXPECT_EQ(reveal.child()->graphicsEffect(), nullptr);  // drawn directly once at rest
}

TEST(MotionReveal, DisposedBeforeItsTimerNeverStarts) {
    int started = 0;
    // The observer outlives the reveal, so the connection's context stays valid and a late signal
    // would still be counted.
    QObject observer;
    {
        auto *reveal = new MotionReveal(new QLabel, {.index = 1, .animated = true});
        QObject::connect(reveal, &MotionReveal::started, &observer, [&] { ++started; });
        delete reveal;
    }
    // Index 1 waits 40 ms, so 120 ms is long enough for a timer that had survived the delete to
    // fire.
    pump(120ms);
    EXPECT_EQ(started, 0);
}

TEST(MotionReveal, WithoutAnimationTheChildIsUntouched) {
    auto *label = new QLabel(QStringLiteral("row"));
    MotionReveal reveal(label, {.index = 5, .animated = false});
    reveal.resize(100, 30);
    reveal.show();
    // Index 5 would mean a 200 ms delay if animated. Without animation the final state has to hold
    // right after show(), with no timer and no graphics effect.
    EXPECT_FALSE(reveal.animates());
    EXPECT_FALSE(reveal.startTimer().isActive());
    EXPECT_EQ(reveal.offset(), QPointF());
    EXPECT_DOUBLE_EQ(reveal.opacity(), 1);
    EXPECT_EQ(label->graphicsEffect(), nullptr);
    EXPECT_EQ(label->geometry(), reveal.rect());
}

TEST(MotionReveal, TurningAnimationOffJumpsToTheEnd) {
    // Index 12 has the longest delay, 480 ms, so the timer is still pending when animation is
    // switched off. The switch has to stop it and finish at once, as no event loop runs before the
    // checks.
    MotionReveal reveal(new QLabel, {.index = 12, .animated = true});
    reveal.resize(100, 30);
    reveal.show();
    reveal.setAnimated(false);
    EXPECT_FALSE(reveal.startTimer().isActive());
    EXPECT_DOUBLE_EQ(reveal.progress(), 1);
    EXPECT_EQ(reveal.child()->geometry(), reveal.rect());
}

TEST(RevealOverlay, ShownAtOnceWhenCreatedVisible) {
    RevealOverlay overlay(new QLabel(QStringLiteral("dialog")), RevealKind::dialog, true);
    overlay.resize(200, 100);
    overlay.show();
    EXPECT_DOUBLE_EQ(overlay.progress(), 1);
    EXPECT_TRUE(overlay.child()->isVisible());
    EXPECT_FALSE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(RevealOverlay, InstantHideLeavesAtOnceAndAnimatedHideStopsInputFirst) {
    RevealOverlay instant(new QLabel, RevealKind::dialog, true, true);
    instant.resize(200, 100);
    instant.show();
    // With the instant flag set, the child must be gone and the size hint empty by the time
    // setRevealed() returns.
    instant.setRevealed(false);
    EXPECT_FALSE(instant.childInTree());
    EXPECT_FALSE(instant.child()->isVisible());
    EXPECT_EQ(instant.sizeHint(), QSize(0, 0));

    RevealOverlay animated(new QLabel, RevealKind::sheet, true);
    animated.resize(200, 100);
    animated.show();
    animated.setRevealed(false);
    EXPECT_TRUE(animated.testAttribute(Qt::WA_TransparentForMouseEvents));  // a closing layer takes no clicks
    // Input stops at the start of the closing animation, but the child stays in the tree until the
    // end, since it is still being drawn.
    EXPECT_TRUE(animated.childInTree());
    ASSERT_TRUE(waitUntil([&] { return !animated.childInTree(); }, 10s));
    EXPECT_FALSE(animated.child()->isVisible());

    animated.setRevealed(true);
    EXPECT_TRUE(animated.child()->isVisible());
    // Read straight after the call, before the slide has moved far: in a 100 pixel high overlay, y
    // above 50 puts the child in the lower half.
    EXPECT_GT(animated.child()->y(), 50);  // slides up from below
    ASSERT_TRUE(waitUntil([&] { return animated.progress() >= 1.0; }, 10s));
    EXPECT_EQ(animated.child()->geometry(), animated.rect());
}

// Counts direct children only. The flight tests give their windows no children of their own, so a
// change in this number is a flight layer coming or going.
int layersOver(const QWidget &window) {
    return int(window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size());
}

TEST(MorphFlight, NothingFliesForEqualRectanglesOrReducedMotion) {
    QWidget window;
    window.resize(300, 300);
    window.show();
    const int before = layersOver(window);
    const QRectF r(10, 10, 40, 40);
    auto same = playMorphFlight([](QPainter &, double, const QRectF &) {}, &window, r, r);
    EXPECT_TRUE(same.isReady());
    // The target lies 100 pixels to the right, so the rectangles differ and only the last argument
    // can make this flight finish at once.
    auto reduced = playMorphFlight([](QPainter &, double, const QRectF &) {}, &window, r, r.translated(100, 0), true);
    EXPECT_TRUE(reduced.isReady());
    EXPECT_EQ(layersOver(window), before);
}

TEST(MorphFlight, FliesOverTheWindowAndCleansUp) {
    QWidget window;
    window.resize(300, 300);
    window.show();
    // The flight takes its rectangles in global coordinates but hands the painter ones local to
    // the window. That is why the callback compares with 10 and 200, without the origin.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    QList<double> progress;
    bool outside = false;
    const QRectF from(QPointF(origin) + QPointF(10, 10), QSizeF(40, 40));
    const QRectF to(QPointF(origin) + QPointF(200, 150), QSizeF(80, 80));
    auto flight = playMorphFlight(
        [&](QPainter &, double p, const QRectF &r) {
            progress.append(p);
            // The left edge travels from 10 to 200, and 1e-9 allows for rounding. The callback
            // writes to locals by reference, so they must live until the flight ends.
            if (r.left() < 10 - 1e-9 || r.left() > 200 + 1e-9) outside = true;
        },
        &window, from, to);
    EXPECT_FALSE(flight.isReady());
    EXPECT_EQ(layersOver(window), 1);
    ASSERT_TRUE(waitUntil([&] { return flight.isReady(); }, 10s));
    // Gives the event loop a moment to remove the layer after the task is ready.
    pump(20ms);
    EXPECT_EQ(layersOver(window), 0);
    EXPECT_FALSE(outside);  // the overshoot is clamped
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_GT(morph::settleMs(), 300);
    EXPECT_LT(morph::settleMs(), 1500);
}

TEST(MorphFlight, GlobalRectOfAViewNotShownIsNothing) {
    QWidget window;
    auto *child = new QWidget(&window);
    child->setGeometry(5, 6, 20, 10);
    EXPECT_EQ(globalRectOf(child), std::nullopt);
    EXPECT_EQ(globalRectOf(nullptr), std::nullopt);
    window.show();
    ASSERT_TRUE(globalRectOf(child));
    EXPECT_EQ(globalRectOf(child)->size(), QSize(20, 10));
    EXPECT_EQ(globalRectOf(child)->topLeft(), window.mapToGlobal(QPoint(5, 6)));
}

TEST(Skeleton, ChatListAndPulse) {
    SkeletonChatList empty(0, 48);
    EXPECT_EQ(empty.rowCount(), 0);
    // It pulses only while shown, even with no rows.
    EXPECT_FALSE(empty.controller().state() == QAbstractAnimation::Running);
    empty.show();
    EXPECT_TRUE(empty.controller().state() == QAbstractAnimation::Running);
    empty.hide();
    EXPECT_FALSE(empty.controller().state() == QAbstractAnimation::Running);
    SkeletonChatList three(3, 48);
    EXPECT_EQ(three.rowCount(), 3);
    EXPECT_EQ(SkeletonChatRow::rowHeight(48), 66);
    // An avatar of 48 gives 66, which is 18 more. The same sum for 20 would give 38, but the text
    // sets a floor of 50.
    EXPECT_EQ(SkeletonChatRow::rowHeight(20), 50);  // the two text lines are taller than the avatar
    EXPECT_GE(three.opacity(), 0.55);
    EXPECT_LE(three.opacity(), 1.0);
    EXPECT_EQ(SkeletonBubbles::bubbles().size(), 7);
}

TEST(ToastView, TakesNoSpaceWithoutAToastAndSitsLowWithOne) {
    FakeTokens tokens;
    QWidget window;
    window.resize(600, 400);
    ToastView toast(tokens, &window);
    window.show();
    EXPECT_FALSE(toast.isVisible());
    EXPECT_EQ(toast.sizeHint(), QSize(0, 0));
    EXPECT_TRUE(toast.panelGeometry().isNull());

    toast.setText(QStringLiteral("Файл сохранён"));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_TRUE(toast.testAttribute(Qt::WA_TransparentForMouseEvents));
    const QRect panel = toast.panelGeometry();
    EXPECT_NEAR(panel.center().x(), 300, 1);
    // The panel's top sits at 93% of the free height, not of the window: a panel 40 high would
    // start at 360 * 0.93 = 334.8. The tolerance of 1 covers rounding to whole pixels.
    EXPECT_NEAR(panel.top(), (400 - panel.height()) * 0.93, 1);
    toast.setText(std::nullopt);
    EXPECT_FALSE(toast.isVisible());
}

}  // namespace

}  // namespace motion_test

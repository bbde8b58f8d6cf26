/*
 * Checks horizontal dragging that leaves the screen edges to the system back gesture. After the
 * zone arithmetic, a recognizer is fed bare pointer positions: pointerDown() decides whether
 * tracking begins, moves add up to a slop that depends on the pointer kind, and the drag is then
 * accepted or cancelled, with Log recording the callbacks. The last tests send mouse events
 * through the widget and check the strips of a guard that takes input along the same edges.
 */
#include "widgets/system_aware_horizontal_drag.h"

#include <QTest>
#include <gtest/gtest.h>

namespace gesture_test {

namespace {

TEST(SystemGesture, InsetsAndZones) {
    const GestureInsets desktop = systemBackGestureInsets();
    EXPECT_EQ(desktop, (GestureInsets{32, 0, 32, 0}));
    // The fields run left, top, right, bottom. A left inset of 50 comes out as 40 while 36 on the
    // right is kept, and the bottom takes the larger of 5 and 30.
    EXPECT_EQ(systemBackGestureInsets({.systemGesture = {50, 10, 36, 5}, .bottomPadding = 30}),
              (GestureInsets{40, 10, 36, 30}));

    const QSizeF window(400, 800);
    EXPECT_TRUE(inSystemBackGestureZoneFor({20, 100}, window, desktop));
    EXPECT_TRUE(inSystemBackGestureZoneFor({390, 100}, window, desktop));
    EXPECT_FALSE(inSystemBackGestureZoneFor({100, 100}, window, desktop));
    // Here x 100 is clear of both sides, so only the bottom inset can match: 790 lies below 800 -
    // 20 = 780.
    EXPECT_TRUE(inSystemBackGestureZoneFor({100, 790}, window, {32, 0, 32, 20}));
    // A window without width or height has no zones, even for a point that the left zone holds at
    // 400 wide.
    EXPECT_FALSE(inSystemBackGestureZoneFor({20, 100}, QSizeF(0, 800), desktop));
    EXPECT_FALSE(inSystemBackGestureZoneFor({20, 100}, QSizeF(400, 0), desktop));
}

struct Log {
    int starts = 0;
    int cancels = 0;
    int ends = 0;
    QList<double> updates;
    // The callbacks capture this, so the log must stay in place and outlive the recognizer; the
    // tests declare it first for that reason.
    HorizontalDragCallbacks callbacks() {
        return {.onStart = [this](QPointF) { ++starts; },
                .onUpdate = [this](double dx, QPointF) { updates.append(dx); },
                .onEnd = [this](double) { ++ends; },
                .onCancel = [this] { ++cancels; }};
    }
};

// On this 400 wide screen the default insets of 32 leave x from 32 to 368 for drags.
SystemAwareDragRecognizer recognizer(Log &log, DragDirection direction, std::optional<double> edgeWidth = {}) {
    SystemAwareDragRecognizer r;
    r.configure({.insets = systemBackGestureInsets(),
                 .screenSize = QSizeF(400, 800),
                 .edgeWidth = edgeWidth,
                 .direction = direction},
                log.callbacks());
    return r;
}

TEST(SystemAwareDrag, StartsOnlyOutsideTheZonesAndInsideTheEdgeWidth) {
    Log log;
    auto plain = recognizer(log, DragDirection::none);
    EXPECT_FALSE(plain.pointerDown({20, 100}, PointerKind::touch));
    EXPECT_FALSE(plain.pointerDown({390, 100}, PointerKind::touch));
    EXPECT_TRUE(plain.pointerDown({100, 100}, PointerKind::touch));

    auto edge = recognizer(log, DragDirection::none, 40.0);
    // An edge width alone, with no direction given, makes the drag go right.
    EXPECT_EQ(edge.effectiveDirection(), DragDirection::right);
    EXPECT_TRUE(edge.pointerDown({60, 100}, PointerKind::touch));
    edge.pointerCancel();
    EXPECT_FALSE(edge.pointerDown({80, 100}, PointerKind::touch));
    // The edge width counts from the inner side of the system zone: 32 + 40 = 72, and 72 itself is
    // already outside.
    EXPECT_FALSE(edge.pointerDown({72, 100}, PointerKind::touch));
}

TEST(SystemAwareDrag, WrongWayMovesAreDroppedThenRejectAtTheSlop) {
    struct Case {
        PointerKind kind;
        double step;
        int movesBeforeReject;
    };
    // Touch: 18 to the right rejects (moves of 5: 5, 10, 15 dropped; 20 rejects). Mouse: 1.
    const Case cases[] = {{PointerKind::touch, 5, 3}, {PointerKind::mouse, 0.5, 1}};
    for (const Case &c : cases) {
        Log log;
        auto r = recognizer(log, DragDirection::left);
        ASSERT_TRUE(r.pointerDown({200, 100}, c.kind));
        double x = 200;
        for (int i = 0; i < c.movesBeforeReject; ++i) {
            r.pointerMove({x += c.step, 100});
            EXPECT_TRUE(r.isTracking());
        }
        r.pointerMove({x += c.step, 100});
        EXPECT_FALSE(r.isTracking());
        EXPECT_EQ(log.starts, 0);
        EXPECT_TRUE(log.updates.isEmpty());
        // A rejected drag reports onCancel although onStart never ran, so a cancel handler cannot
        // rely on a started drag.
        EXPECT_EQ(log.cancels, 1);
    }
}

TEST(SystemAwareDrag, RightWayIsAcceptedAndBackwardsMovesAreDroppedOnceAccepted) {
    Log log;
    auto r = recognizer(log, DragDirection::left);
    ASSERT_TRUE(r.pointerDown({200, 100}, PointerKind::touch));
    r.pointerMove({190, 100});
    EXPECT_FALSE(r.isAccepted());
    r.pointerMove({180, 100});  // 20 > 18
    EXPECT_TRUE(r.isAccepted());
    EXPECT_EQ(log.starts, 1);
    r.pointerMove({170, 100});
    r.pointerMove({230, 100});  // back past the start: dropped
    // Updates carry the step since the last move, 170 - 180 = -10. The 20 travelled before
    // acceptance is not reported, and the dropped move of +60 neither adds an entry nor ends the
    // drag.
    EXPECT_EQ(log.updates, QList<double>{-10});
    r.pointerUp();
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(log.cancels, 0);
}

TEST(SystemAwareDrag, WidgetFeedsTheRecognizer) {
    Log log;
    SystemAwareHorizontalDrag drag(new QWidget, {.callbacks = log.callbacks(), .direction = DragDirection::right});
    drag.resize(400, 300);
    drag.show();
    QTest::mousePress(&drag, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(&drag, QPoint(104, 50));
    QTest::mouseMove(&drag, QPoint(120, 50));
    QTest::mouseRelease(&drag, Qt::LeftButton, {}, QPoint(120, 50));
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.ends, 1);

    QTest::mousePress(&drag, Qt::LeftButton, {}, QPoint(10, 50));  // in the edge zone
    EXPECT_FALSE(drag.recognizer().isTracking());
    QTest::mouseRelease(&drag, Qt::LeftButton, {}, QPoint(10, 50));
}

TEST(SystemGestureGuard, StripsOfADesktopWindow) {
    const SystemGestureGuardArgs args{.bottomMin = 0,
                                      .bottomRightGap = 0,
                                      .top = 50,
                                      .sides = true,
                                      .bottom = true,
                                      .metrics = {.systemGesture = {}, .bottomPadding = 30}};
    // The side strips run from top down to the bottom strip: 800 - 50 - 30 = 720, and the right
    // one starts at 400 - 32 = 368.
    EXPECT_EQ(systemGestureGuardStrips(QSizeF(400, 800), args),
              (QList<QRectF>{QRectF(0, 50, 32, 720), QRectF(368, 50, 32, 720), QRectF(0, 770, 400, 30)}));

    auto gap = args;
    gap.bottomRightGap = 60;
    gap.bottomMin = 100;
    // The bottomMin of 100 shortens the sides alone, 800 - 50 - 100 = 650; the bottom strip stays
    // 30 high and loses the gap from its right end, 400 - 60 = 340.
    EXPECT_EQ(systemGestureGuardStrips(QSizeF(400, 800), gap),
              (QList<QRectF>{QRectF(0, 50, 32, 650), QRectF(368, 50, 32, 650), QRectF(0, 770, 340, 30)}));

    auto sidesOnly = args;
    sidesOnly.bottom = false;
    sidesOnly.metrics.bottomPadding = 0;
    EXPECT_EQ(systemGestureGuardStrips(QSizeF(400, 800), sidesOnly).size(), 2);
}

TEST(SystemGestureGuard, AbsorbsInputOnlyOnItsStrips) {
    QWidget window;
    window.resize(400, 300);
    // Declared after its parent, the guard is destroyed first and detaches itself, so the window
    // does not try to delete a stack object.
    SystemGestureGuard guard({.top = 0, .sides = true, .bottom = false}, &window);
    window.show();
    EXPECT_EQ(guard.geometry(), window.rect());
    EXPECT_EQ(window.childAt(10, 100), &guard);
    // The guard's geometry covers the whole window, yet the middle finds no child, so input there
    // still reaches the window.
    EXPECT_EQ(window.childAt(200, 100), nullptr);
}

}  // namespace

}  // namespace gesture_test

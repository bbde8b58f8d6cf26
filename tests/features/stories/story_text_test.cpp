// Placed story text: the gesture math as a table, the text size, and the overlay driven offscreen
// (hit-testing through the rotation, taps, double taps, drags, a two-point pinch, the selection
// border of a box without colour).

#include "features/stories/stories.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

namespace story_text_test {

using namespace Qt::Literals::StringLiterals;
using testing_support::waitUntil;

namespace {

// With this canvas, 200 px across is 0.5 of the relative x and 70 px down is 0.1 of y, so the
// expected places can be worked out by hand.
const QSizeF kCanvas(400, 700);

// One row of the table. Each row runs on a fresh StoryTextGesture, so no row sees the state
// another one left.
struct GestureCase {
    const char *name;
    StoryTextElement start;
    // Handed to update(), while the gesture itself is started on 0 in every row. A 1 here asks for
    // an element the gesture does not hold.
    int index = 0;
    QSizeF canvas = kCanvas;
    // One update after the start (focal 0,0), then this one.
    QPointF focal;
    double scale = 1;
    double rotation = 0;
    // Empty when update() must return nothing. Otherwise x, y, scale and rotation are compared;
    // the text is not.
    std::optional<StoryTextElement> expected;
};

TEST(StoryTextGestureMath, UpdatesFollowTheGesture) {
    const StoryTextElement centre{.text = u"Hi"_s, .x = 0.5, .y = 0.5};
    // Starts away from scale 1 and rotation 0, so that a result which builds on the start (2 *
    // 1.25 = 2.5, 0.5 + 0.5 = 1.0) differs from one that merely takes over the gesture's values.
    const StoryTextElement turned{.text = u"Hi"_s, .x = 0.5, .y = 0.5, .scale = 2, .rotation = 0.5};
    // Moves are the focal shift over the canvas size: 0.2 + 200/400 = 0.7, while 0.5 + 400/400 =
    // 1.5 is cut to 0.95. Scale is cut to 0.4 and 3. A canvas of zero width gives no shift to
    // divide by, so the place stays, yet scale and rotation still apply.
    const GestureCase cases[] = {
        {"a half-width drag moves by half",
         {.x = 0.2, .y = 0.5},
         0,
         kCanvas,
         {200, 0},
         1,
         0,
         StoryTextElement{.x = 0.7, .y = 0.5}},
        {"a long drag stops at 0.95",
         centre,
         0,
         kCanvas,
         {400, 0},
         1,
         0,
         StoryTextElement{.text = u"Hi"_s, .x = 0.95, .y = 0.5}},
        {"ten times the size is 3",
         centre,
         0,
         kCanvas,
         {},
         10,
         0,
         StoryTextElement{.text = u"Hi"_s, .x = 0.5, .y = 0.5, .scale = 3}},
        {"a tenth is 0.4",
         centre,
         0,
         kCanvas,
         {},
         0.1,
         0,
         StoryTextElement{.text = u"Hi"_s, .x = 0.5, .y = 0.5, .scale = 0.4}},
        {"scale counts from the start",
         turned,
         0,
         kCanvas,
         {},
         1.25,
         0.5,
         StoryTextElement{.text = u"Hi"_s, .x = 0.5, .y = 0.5, .scale = 2.5, .rotation = 1.0}},
        {"a zero canvas keeps the place",
         centre,
         0,
         QSizeF(0, 700),
         {300, 300},
         2,
         0.25,
         StoryTextElement{.text = u"Hi"_s, .x = 0.5, .y = 0.5, .scale = 2, .rotation = 0.25}},
        {"another element changes nothing", centre, 1, kCanvas, {100, 0}, 2, 0, std::nullopt},
    };
    for (const GestureCase &c : cases) {
        SCOPED_TRACE(c.name);
        StoryTextGesture gesture;
        // The second element makes index 1 valid in the list, so the last row is refused because
        // the gesture holds element 0 and not because the index is out of range.
        QList<StoryTextElement> elements = {c.start, centre};
        gesture.start(0, c.start);
        // start() takes no focal point, so this call gives the place from which the next one
        // measures its shift.
        const auto first = gesture.update(c.index, elements, c.canvas, QPointF(0, 0), 1, 0);
        if (first) {
            // The first update of a gesture never moves.
            EXPECT_DOUBLE_EQ(first->x, c.start.x);
            // Stored back as an owner would do between updates. The next scale must still count
            // from the start values and not pile up on this stored result.
            elements[c.index] = *first;
        }
        const auto moved = gesture.update(c.index, elements, c.canvas, c.focal, c.scale, c.rotation);
        // Must stop the test on a mismatch: below, c.expected is dereferenced whenever `moved` has
        // a value.
        ASSERT_EQ(moved.has_value(), c.expected.has_value());
        if (!moved) continue;
        EXPECT_NEAR(moved->x, c.expected->x, 1e-9);
        EXPECT_NEAR(moved->y, c.expected->y, 1e-9);
        EXPECT_NEAR(moved->scale, c.expected->scale, 1e-9);
        EXPECT_NEAR(moved->rotation, c.expected->rotation, 1e-9);
    }
}

TEST(StoryTextGestureMath, TwoTurnsAddUpAndAStaleIndexDoesNothing) {
    StoryTextElement e{.rotation = 0.2};
    StoryTextGesture gesture;
    for (int turn = 0; turn < 2; ++turn) {
        gesture.start(0, e);
        // Dereferenced unchecked, which holds because the gesture is on index 0 and the list has
        // one element.
        e = *gesture.update(0, {e}, kCanvas, {}, 1, 0.5);
        gesture.end();
    }
    EXPECT_NEAR(e.rotation, 1.2, 1e-9);

    // Index 2 is one past the end of the two-element list given to update(), which must return
    // nothing rather than read beyond it.
    gesture.start(2, e);
    EXPECT_FALSE(gesture.update(2, {e, e}, kCanvas, {}, 2, 0));  // the list shrank below it
    gesture.end();
    EXPECT_FALSE(gesture.update(0, {e}, kCanvas, {}, 2, 0));  // no gesture is on
}

// 200 and 1000 run into the lower and upper bound, 14 and 34; 360 lies between them and gives 20.
TEST(StoryTextPlacement, SizeFollowsTheCanvasWidthWithinBounds) {
    EXPECT_DOUBLE_EQ(storyTextSize(200), 14);
    EXPECT_DOUBLE_EQ(storyTextSize(360), 20);
    EXPECT_DOUBLE_EQ(storyTextSize(1000), 34);
    EXPECT_EQ(storyPlacedTextFont(u"bold"_s, 360).weight(), QFont::Bold);
    // The style hint is checked and not the family, because which family a font resolves to
    // depends on the fonts installed on the machine.
    EXPECT_EQ(storyPlacedTextFont(u"mono"_s, 360).styleHint(), QFont::TypeWriter);
    EXPECT_EQ(storyPlacedTextFont(u"serif"_s, 360).styleHint(), QFont::Serif);
    EXPECT_EQ(storyPlacedTextFont(u"cursive"_s, 360).styleHint(), QFont::Cursive);
    EXPECT_EQ(storyPlacedTextFont(u"regular"_s, 360).weight(), QFont::Normal);
    // The viewer's clamp bounds the scale; the overlay's box takes it as it is.
    const StoryTextElement huge{.text = u"Hi"_s, .scale = 5};
    // The box's rect is unscaled and the transform carries the scale. Without rotation the mapped
    // width divided by the rect's width is therefore the scale in use.
    const QRectF mapped = storyTextBox(huge, kCanvas).transform.mapRect(storyTextBox(huge, kCanvas).rect);
    const StoryTextBox clamped = storyTextBox(huge, kCanvas, StoryScaleClamp{0.4, 3});
    // Measured against the clamped box's rect, so this also shows that the clamp leaves the rect
    // alone and changes the transform only: 5 times the width here, 3 times below.
    EXPECT_NEAR(mapped.width(), 5 * clamped.rect.width(), 1e-6);
    EXPECT_NEAR(clamped.transform.mapRect(clamped.rect).width(), 3 * clamped.rect.width(), 1e-6);
}

// The overlay with a stand-alone owner behind it. The three lists record the indexes each callback
// got, in order, so a test can check both that something happened and that nothing did.
class StoryTextOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The widget and the canvas have the same size, so a point taken from storyTextBox(e,
        // kCanvas) can be used directly as a mouse or touch position.
        overlay.resize(kCanvas.toSize());
        overlay.setCanvasSize(kCanvas);
        // Runs inside the overlay's own event handling, so the overlay's list is replaced in the
        // middle of a gesture. The gesture must carry on across that.
        overlay.onChanged = [this](int i, StoryTextElement e) {
            changes.append(i);
            QList<StoryTextElement> list = overlay.elements();
            list[i] = e;
            overlay.setElements(list);  // the owner stores the change
        };
        overlay.onSelect = [this](int i) { selects.append(i); };
        overlay.onEdit = [this](int i) { edits.append(i); };
        overlay.show();
    }
    StoryTextOverlay overlay;
    QList<int> changes;
    QList<int> selects;
    QList<int> edits;
};

TEST_F(StoryTextOverlayTest, ATapInsideTheTurnedBoxSelectsIt) {
    // A wide box turned a quarter: a point above its centre lies in the turned box only.
    const StoryTextElement tall{.text = u"Широкий текст"_s, .x = 0.2, .y = 0.4, .rotation = M_PI / 2};
    overlay.setElements({tall});
    const StoryTextBox box = storyTextBox(tall, kCanvas);
    // A quarter turn swaps the sides, so the turned box reaches half its width above the centre.
    // The probe is 6 px inside that end.
    const QPointF probe = box.rect.center() - QPointF(0, box.rect.width() / 2 - 6);
    // Guards the test itself: if the text were too short, the point would lie in the unturned rect
    // too and prove nothing about rotation.
    ASSERT_FALSE(box.rect.contains(probe));
    ASSERT_TRUE(box.contains(probe));
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, probe.toPoint());
    EXPECT_TRUE(selects.isEmpty());  // confirmed only after the double-click interval
    ASSERT_TRUE(waitUntil([&] { return !selects.isEmpty(); }));
    EXPECT_EQ(selects, QList<int>{0});
    EXPECT_TRUE(edits.isEmpty());
    EXPECT_TRUE(changes.isEmpty());

    // Outside every box nothing happens.
    QTest::mouseClick(&overlay, Qt::LeftButton, {}, QPoint(5, 690));
    // Waits longer than the double-click interval, since a wrong selection would be reported only
    // after it has passed.
    testing_support::pump(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    EXPECT_EQ(selects, QList<int>{0});
}

// Both elements sit at the same place, and the later one in the list is on top, so every callback
// must name index 1.
TEST_F(StoryTextOverlayTest, ADragMovesADoubleClickEditsAndTheTopmostWins) {
    const StoryTextElement below{.text = u"снизу"_s, .x = 0.3, .y = 0.3};
    const StoryTextElement above{.text = u"сверху"_s, .x = 0.3, .y = 0.3};
    overlay.setElements({below, above});
    const QPoint centre = storyTextBox(above, kCanvas).rect.center().toPoint();

    QTest::mousePress(&overlay, Qt::LeftButton, {}, centre);
    // A short move first to get the drag going. The final place still counts from the press:
    // 100/400 is added to x, with the first 20 px not lost.
    QTest::mouseMove(&overlay, centre + QPoint(20, 0));
    QTest::mouseMove(&overlay, centre + QPoint(100, 70));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, centre + QPoint(100, 70));
    // Lets a pending single tap come due, and keeps this press from pairing with the double click
    // below.
    testing_support::pump(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    ASSERT_FALSE(changes.isEmpty());
    // How many updates a drag reports is left open; the comparison asks that each of them is for
    // index 1.
    EXPECT_EQ(changes.toList(), QList<int>(changes.size(), 1));
    EXPECT_NEAR(overlay.elements().at(1).x, 0.3 + 100.0 / 400, 1e-9);
    EXPECT_NEAR(overlay.elements().at(1).y, 0.3 + 70.0 / 700, 1e-9);
    EXPECT_DOUBLE_EQ(overlay.elements().at(0).x, 0.3);
    EXPECT_TRUE(selects.isEmpty());  // a drag is no tap
    EXPECT_FALSE(overlay.activeIndex());

    changes.clear();
    const QPoint moved = storyTextBox(overlay.elements().at(1), kCanvas).rect.center().toPoint();
    // A double click begins with an ordinary click. That first click must not be reported as a
    // selection, which the wait below would bring to light.
    QTest::mouseDClick(&overlay, Qt::LeftButton, {}, moved);
    EXPECT_EQ(edits, QList<int>{1});
    testing_support::pump(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    EXPECT_TRUE(selects.isEmpty());
    EXPECT_TRUE(changes.isEmpty());
}

// A touch sequence commits at the end of its statement, so each statement is one frame: one finger
// down, the second down, both moved, both released.
TEST_F(StoryTextOverlayTest, TwoTouchPointsPinchAndTurn) {
    static QPointingDevice *screen = QTest::createTouchDevice();
    const StoryTextElement e{.text = u"Pinch"_s, .x = 0.3, .y = 0.4};
    overlay.setElements({e});
    const QPointF c = storyTextBox(e, kCanvas).rect.center();
    // The fingers start 40 px apart in a row and end 80 px apart in a column. That gives 80/40 = 2
    // for the scale and a quarter turn, from (40, 0) to (0, 80).
    QTest::touchEvent(&overlay, screen).press(0, (c - QPointF(20, 0)).toPoint());
    QTest::touchEvent(&overlay, screen)
        .move(0, (c - QPointF(20, 0)).toPoint())
        .press(1, (c + QPointF(20, 0)).toPoint());
    // The two points move apart to twice the span and turn a quarter about their centre.
    QTest::touchEvent(&overlay, screen).move(0, (c - QPointF(0, 40)).toPoint()).move(1, (c + QPointF(0, 40)).toPoint());
    QTest::touchEvent(&overlay, screen)
        .release(0, (c - QPointF(0, 40)).toPoint())
        .release(1, (c + QPointF(0, 40)).toPoint());
    ASSERT_FALSE(changes.isEmpty());
    const StoryTextElement &after = overlay.elements().at(0);
    EXPECT_NEAR(after.scale, 2.0, 1e-6);
    EXPECT_NEAR(after.rotation, M_PI / 2, 1e-6);
    EXPECT_NEAR(after.x, 0.3, 1e-6);  // the centroid stayed put
    EXPECT_FALSE(overlay.activeIndex());
}

// A wheel notch is 120 units. Two notches with Ctrl multiply twice, 1.1 * 1.1 = 1.21, and one with
// Shift adds 0.1 radians.
TEST_F(StoryTextOverlayTest, CtrlWheelScalesAndShiftWheelTurns) {
    const StoryTextElement e{.text = u"Wheel"_s, .x = 0.3, .y = 0.4};
    overlay.setElements({e});
    const QPointF c = storyTextBox(e, kCanvas).rect.center();
    QWheelEvent up(c, overlay.mapToGlobal(c), {}, QPoint(0, 240), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                   false);
    QApplication::sendEvent(&overlay, &up);
    EXPECT_NEAR(overlay.elements().at(0).scale, 1.21, 1e-9);
    QWheelEvent turn(c, overlay.mapToGlobal(c), {}, QPoint(0, 120), Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase,
                     false);
    QApplication::sendEvent(&overlay, &turn);
    EXPECT_NEAR(overlay.elements().at(0).rotation, 0.1, 1e-9);
    EXPECT_DOUBLE_EQ(overlay.elements().at(0).x, 0.3);
}

// Each native zoom value is a step on top of the last, so 0.5 and 0.2 give 1.5 * 1.2 = 1.8 and not
// 1.7. Rotation arrives in degrees and is stored in radians.
TEST_F(StoryTextOverlayTest, ATrackpadPinchScalesAndTurns) {
    static QPointingDevice *pad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);
    const StoryTextElement e{.text = u"Pad"_s, .x = 0.3, .y = 0.4};
    overlay.setElements({e});
    const QPointF c = storyTextBox(e, kCanvas).rect.center();
    const auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent event(type, pad, 2, c, c, overlay.mapToGlobal(c), value, QPointF());
        QApplication::sendEvent(&overlay, &event);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.5);
    send(Qt::ZoomNativeGesture, 0.2);
    send(Qt::RotateNativeGesture, 90);
    send(Qt::EndNativeGesture, 0);
    EXPECT_NEAR(overlay.elements().at(0).scale, 1.5 * 1.2, 1e-9);
    EXPECT_NEAR(overlay.elements().at(0).rotation, M_PI / 2, 1e-9);
    EXPECT_DOUBLE_EQ(overlay.elements().at(0).x, 0.3);
    EXPECT_FALSE(overlay.activeIndex());
}

TEST_F(StoryTextOverlayTest, ASelectedBoxWithoutColourShowsItsBorder) {
    const StoryTextElement clear{.text = u"Без фона"_s, .x = 0.2, .y = 0.2, .bgColor = 0, .textColor = 0xFFFFFFFF};
    overlay.setElements({clear});
    const QRectF box = storyTextBox(clear, kCanvas).rect;
    // The middle of the top edge, one pixel inside, where the border runs and the glyphs do not
    // reach.
    const QPoint edge(int(box.center().x()), int(box.top() + 1));
    const auto pixelAt = [&](QPoint at) {
        QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared first. Rendering with DrawChildren
        // alone leaves out the window background, which would otherwise cover the transparency
        // being measured.
        image.fill(Qt::transparent);
        overlay.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(at);
    };
    EXPECT_EQ(pixelAt(edge).alpha(), 0);  // no box is drawn without colour
    overlay.setSelected(0);
    const QColor border = pixelAt(edge);
    EXPECT_GT(border.alpha(), 200);
    // Tells the border's bluish colour from the white text.
    EXPECT_GT(border.blue(), border.red());
}

}  // namespace

}  // namespace story_text_test

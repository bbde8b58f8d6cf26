// The call menu on an offscreen window: where it opens, how it closes, how inert items behave,
// keep-open toggles, radios and the volume slider.

#include "features/calls/menu/call_menu.h"
#include "tests/support/ui_test.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace call_menu_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

// Runs the deletions that closing a menu asked for.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Without a tap handler the result is an item that does nothing, which the tests use on purpose.
CallMenuItem item(QString label, std::function<void()> tap = {}) {
    return CallMenuItem{.icon = QStringLiteral("M2 2h20"), .label = std::move(label), .onTap = std::move(tap)};
}

// Puts a button under the whole menu and counts its clicks, so that a press leaking through the
// overlay is noticed. open() comes before show(), since the other helpers search the window it
// makes.
class CallMenuTest : public ::testing::Test {
protected:
    void open(QSize size) {
        // Replaces the window of an earlier round together with any menu on it. belowClicks is not
        // reset, so it adds up over the rounds of a test.
        window = std::make_unique<QWidget>();
        window->resize(size);
        below = new QPushButton(QStringLiteral("below"), window.get());
        below->setGeometry(window->rect());
        QObject::connect(below, &QPushButton::clicked, [this] { ++belowClicks; });
        window->show();
        // clickWindow() needs the native window, which exists once the window has been shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The entries are a function and not a list, so the menu can call it again to show changed
    // values. The point is relative to the window and is turned into a screen position here.
    CallMenuHandle show(QPoint at, CallMenuEntries entries) {
        handle = showCallMenu(window.get(), window->mapToGlobal(at), std::move(entries));
        pump();
        return handle;
    }
    QWidget *overlay() const { return window->findChild<QWidget *>(QStringLiteral("CallMenuOverlay")); }
    QRect panel() const { return window->findChild<QWidget *>(QStringLiteral("CallMenuPanel"))->geometry(); }
    QList<QWidget *> rows() const {
        QList<QWidget *> list;
        // Rows of a closed or rebuilt menu stay children until their deletion runs, so hidden ones
        // are skipped.
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible() &&
                (w->objectName() == QLatin1String("CallMenuRow") || w->objectName() == QLatin1String("CallMenuSlider")))
                list.append(w);
        std::sort(list.begin(), list.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        return list;
    }
    // A click that the window routes to whatever lies under `at`, as the pointer's would be.
    void clickWindow(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        // Sent to the native window, so Qt looks up the widget under the point. A click sent to a
        // widget would skip that and prove nothing about what the overlay covers.
        QTest::mouseClick(window->windowHandle(), button, {}, at);
        pump();
    }

    std::unique_ptr<QWidget> window;
    QPushButton *below = nullptr;
    int belowClicks = 0;
    CallMenuHandle handle;
};

TEST_F(CallMenuTest, OpensAtTheAnchorAndFlipsAwayFromEdges) {
    // Three items: 10 + 3 x 32 = 106 high.
    const CallMenuEntries three = [] { return QList<CallMenuEntry>{item("a"), item("b"), item("c")}; };
    // The panel is 244 wide. From x = 900 it would end at 1144, past 1000, so it opens leftwards
    // at 656; from y = 650 it would end at 756, past 700, so it opens upwards at 544. In the small
    // window it shrinks to 200, and neither 156 below nor -56 above fits, so it sits at 8.
    const struct {
        const char *name;
        QSize window;
        QPoint anchor;
        QRect expected;
    } cases[] = {
        {"fits", {1000, 700}, {100, 100}, {100, 100, 244, 106}},
        {"right edge", {1000, 700}, {900, 100}, {656, 100, 244, 106}},
        {"bottom edge", {1000, 700}, {100, 650}, {100, 544, 244, 106}},
        {"corner", {1000, 700}, {900, 650}, {656, 544, 244, 106}},
        {"small window", {200, 150}, {50, 50}, {0, 8, 200, 106}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.window);
        show(c.anchor, three);
        EXPECT_EQ(panel(), c.expected);
        EXPECT_TRUE(QRect(QPoint(), c.window).contains(panel()));
    }
    // 10 of padding, two rows of 32 and a separator of 11 make 85.
    EXPECT_EQ(call_menu::estimateHeight({item("a"), CallMenuSeparator{}, item("b")}), 85);
}

TEST_F(CallMenuTest, EscapeAndPressesOutsideCloseOnceAndReachNothingBelow) {
    int closes = 0;
    for (const char *how : {"escape", "click", "right click"}) {
        SCOPED_TRACE(how);
        open({800, 600});
        show({100, 100}, [] { return QList<CallMenuEntry>{item("a")}; });
        ASSERT_TRUE(overlay());
        // Becomes null when the overlay is deleted, so it can still be asked about after the menu
        // has closed.
        QPointer<QWidget> layer = overlay();
        QObject::connect(layer, &QObject::destroyed, [&] { ++closes; });
        if (QLatin1String(how) == QLatin1String("escape")) {
            // A key goes to the focused widget in real use, so the overlay has to take focus by
            // itself before Escape is tried.
            ASSERT_TRUE(waitUntil([&] { return layer->hasFocus(); }));
            QTest::keyClick(layer, Qt::Key_Escape);
        } else {
            clickWindow({600, 500}, QLatin1String(how) == QLatin1String("click") ? Qt::LeftButton : Qt::RightButton);
        }
        // Closing may hide the overlay first and delete it later; either state counts as closed
        // here.
        EXPECT_TRUE(layer.isNull() || layer->isHidden());
        flushDeletes();
        ASSERT_TRUE(layer.isNull());
        handle.close();  // closing again is harmless
        EXPECT_EQ(belowClicks, 0);
    }
    // One destruction per round, although each menu was closed a second time through its handle.
    EXPECT_EQ(closes, 3);
}

TEST_F(CallMenuTest, InertItemsIgnoreTapsAndShowNoHover) {
    open({800, 600});
    int taps = 0;
    show({100, 100}, [&] {
        // Two ways to be inert: this item has an action but is disabled, the other is enabled and
        // has no action.
        CallMenuItem disabled = item("disabled", [&] { ++taps; });
        disabled.disabled = true;
        return QList<CallMenuEntry>{disabled, item("no action")};
    });
    const QList<QWidget *> list = rows();
    ASSERT_EQ(list.size(), 2);
    for (QWidget *row : list) {
        EXPECT_FALSE(row->property("acts").toBool());
        EXPECT_EQ(row->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(row, Qt::LeftButton);
    }
    pump();
    EXPECT_EQ(taps, 0);
    EXPECT_TRUE(overlay()) << "an inert tap leaves the menu open";
}

TEST_F(CallMenuTest, KeepOpenTogglesFlipInPlaceAndRadiosClose) {
    open({800, 600});
    bool on = false;
    QString picked;
    // on is captured by reference and read on each call, so the toggle's check mark is right after
    // the entries are read again.
    show({100, 100}, [&] {
        CallMenuItem toggle = item("toggle", [&] { on = !on; });
        toggle.keepOpen = true;
        toggle.checked = on;
        return QList<CallMenuEntry>{toggle, CallMenuRadio{.label = "high", .onTap = [&] { picked = "high"; }}};
    });
    QTest::mouseClick(rows()[0], Qt::LeftButton);
    // Removes rows replaced by the rebuild, so that rows() finds the new ones.
    flushDeletes();
    ASSERT_TRUE(overlay());
    EXPECT_TRUE(on);
    EXPECT_TRUE(rows()[0]->property("checked").toBool()) << "the entries were read again";
    // A radio has no keep-open flag set here, so its tap runs the action and closes the menu.
    QTest::mouseClick(rows()[1], Qt::LeftButton);
    flushDeletes();
    EXPECT_FALSE(overlay());
    EXPECT_EQ(picked, "high");
}

TEST_F(CallMenuTest, TheSliderStopsAtItsEndsAndReturnsToFullOnDoubleClick) {
    open({800, 600});
    QList<double> changes;
    show({100, 100}, [&] {
        return QList<CallMenuEntry>{
            CallMenuSlider{.label = "Громкость", .value = 1, .onChanged = [&](double v) { changes.append(v); }}};
    });
    QWidget *slider = rows().value(0);
    ASSERT_TRUE(slider);
    // The track lies 11 above the slider's lower edge, so presses at this height hit it and not
    // the label.
    const int trackY = slider->height() - 11;
    QTest::mousePress(slider, Qt::LeftButton, {}, {20, trackY});
    // The pointer leaves the widget while pressed. The drag goes on, and the value stops at 0
    // without going below it.
    QTest::mouseMove(slider, {-300, trackY});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {-300, trackY});
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), 0);
    QTest::mousePress(slider, Qt::LeftButton, {}, {20, trackY});
    QTest::mouseMove(slider, {slider->width() + 300, trackY});
    QTest::mouseRelease(slider, Qt::LeftButton, {}, {slider->width() + 300, trackY});
    // The right end is 2, twice the normal volume, again without passing it.
    EXPECT_EQ(changes.last(), 2);
    QTest::mouseDClick(slider, Qt::LeftButton, {}, {20, trackY});
    EXPECT_EQ(changes.last(), 1);

    // A delta of 120 is one notch of a common mouse wheel in Qt. From 1 it takes the value to
    // 0.95.
    QWheelEvent down({20, 20}, slider->mapToGlobal(QPointF(20, 20)), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                     false);
    QCoreApplication::sendEvent(slider, &down);
    EXPECT_NEAR(changes.last(), 0.95, 1e-9) << "one step down: five points less";

    // The value text follows: 0 %, 100 %, 200 % at the left end, the middle and the right end.
    const int left = 15, right = slider->width() - 15;
    const std::pair<int, const char *> ends[] = {{left, "0%"}, {(left + right) / 2, "100%"}, {right, "200%"}};
    for (const auto &[x, text] : ends) {
        // A press without a move already sets the value, so no drag is needed to read the text.
        QTest::mousePress(slider, Qt::LeftButton, {}, {x, trackY});
        QTest::mouseRelease(slider, Qt::LeftButton, {}, {x, trackY});
        EXPECT_EQ(slider->property("valueText").toString(), QLatin1String(text)) << x;
    }
}

}  // namespace

}  // namespace call_menu_test

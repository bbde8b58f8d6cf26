/*
 * Checks small interaction helpers: a builder that reruns when its selected value changes, swipe
 * state with one open id, a button, a tip and the keyboard layout arithmetic. Most tests drive an
 * object by direct calls and then compare counts of rebuilds, signals or shown widgets, so one
 * notification too many appears as a wrong number. Counter declares Q_OBJECT in a source file,
 * which is why the moc output is included at the very end.
 */
#include "fake_tokens.h"
#include "support/ui_test.h"
#include "widgets/hover_button.h"
#include "widgets/hover_tip.h"
#include "widgets/keyboard_avoid.h"
#include "widgets/slice_builder.h"
#include "widgets/swipe_controller.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace feedback_test {

namespace {

// Any QObject with a changed() signal can be observed.
class Counter : public QObject {
    Q_OBJECT
public:
    int value = 0;
    int other = 0;
    void notify() { Q_EMIT changed(); }
Q_SIGNALS:
    void changed();
};

// Equality decides whether a rebuild happens, so the slice holds the watched field alone; with
// other in it, each of the ten notifications in the next test would rebuild.
struct Slice {
    int value = 0;
    bool operator==(const Slice &) const = default;
};

TEST(SliceBuilder, RebuildsOnlyWhenTheSliceChanges) {
    Counter state;
    QWidget view;
    QList<int> built;
    auto *slice = observeSlice(
        &view, &state, [](const Counter &c) { return Slice{c.value}; }, [&](const Slice &s) { built.append(s.value); });
    EXPECT_EQ(built, QList<int>{0});  // built once at once

    for (int i = 0; i < 10; ++i) {
        ++state.other;  // something else of the state
        state.notify();
    }
    EXPECT_EQ(slice->buildCount(), 1);

    state.value = 5;
    state.notify();
    state.notify();
    // The second notify() selects 5 again, equal to the slice already built, so it adds no entry.
    EXPECT_EQ(built, (QList<int>{0, 5}));
    EXPECT_EQ(slice->value().value, 5);
}

TEST(SliceBuilder, MovesToAnotherNotifierAndStopsWithTheView) {
    Counter first;
    Counter second;
    second.value = 9;
    int builds = 0;
    {
        // The inner scope destroys the view while both notifiers live on, so the last notify()
        // proves that the observer went with it; otherwise builds would reach 4.
        QWidget view;
        auto *slice = observeSlice(
            &view, &first, [](const Counter &c) { return c.value; }, [&](int) { ++builds; });
        slice->setNotifier(&second);
        // One build came from first with 0, the other from setNotifier() itself, which picks up
        // the 9 of second without waiting for a signal.
        EXPECT_EQ(builds, 2);
        first.value = 1;
        first.notify();  // no longer observed
        EXPECT_EQ(builds, 2);
        second.value = 10;
        second.notify();
        EXPECT_EQ(builds, 3);
    }
    second.value = 11;
    second.notify();
    EXPECT_EQ(builds, 3);
}

TEST(SwipeController, NotifiesOnlyOnChange) {
    SwipeController swipes;
    QSignalSpy spy(&swipes, &SwipeController::changed);
    swipes.closeAll();
    EXPECT_EQ(spy.count(), 0);
    swipes.open(QStringLiteral("a"));
    swipes.open(QStringLiteral("a"));
    EXPECT_EQ(spy.count(), 1);
    swipes.open(QStringLiteral("b"));
    EXPECT_EQ(swipes.openId(), QStringLiteral("b"));
    swipes.closeAll();
    swipes.closeAll();
    // Three real changes: nothing to a, a to b, b to nothing. The repeated open and the two closes
    // with nothing open add none.
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(swipes.openId());
}

TEST(HoverButton, CentresItsChildOnlyWithoutPadding) {
    auto *centred = new QLabel(QStringLiteral("x"));
    centred->setFixedSize(10, 10);
    HoverButton plain(centred, {.hover = Qt::gray, .radius = 6, .width = 40.0, .height = 30.0});
    plain.resize(40, 30);
    // Half of the free space on each side: (40 - 10) / 2 = 15 and (30 - 10) / 2 = 10.
    EXPECT_EQ(centred->geometry(), QRect(15, 10, 10, 10));

    auto *padded = new QLabel(QStringLiteral("x"));
    HoverButton withPadding(padded,
                            {.hover = Qt::gray, .padding = QMarginsF(4, 2, 4, 2), .width = 40.0, .height = 30.0});
    withPadding.resize(40, 30);
    // With padding the child fills the remainder instead: 40 - 4 - 4 = 32 wide, 30 - 2 - 2 = 26
    // high.
    EXPECT_EQ(padded->geometry(), QRect(4, 2, 32, 26));
}

TEST(HoverButton, TapAndSecondaryTap) {
    int taps = 0;
    QPoint secondary;
    HoverButton button(new QLabel(QStringLiteral("x")), {.onTap = [&] { ++taps; },
                                                         .onSecondaryTap = [&](QPoint p) { secondary = p; },
                                                         .hover = Qt::gray,
                                                         .width = 40.0,
                                                         .height = 30.0});
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2));  // a corner counts
    EXPECT_EQ(taps, 1);
    // A press without a release is enough for the secondary tap, and its callback receives global
    // coordinates.
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(5, 6));
    EXPECT_EQ(secondary, button.mapToGlobal(QPoint(5, 6)));
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(HoverTip, ShowsOnceAndTouchRestartsItsTimer) {
    FakeTokens tokens;
    QWidget window;
    window.resize(200, 200);
    auto *badge = new QWidget(&window);
    badge->setGeometry(90, 100, 16, 16);
    auto *tip = new HoverTip(badge, tokens, [] { return QStringLiteral("Спонсор"); });
    window.show();

    tip->showTip();
    tip->showTip();
    // Counts the window's direct children that are not hidden, leaving out the badge, so a second
    // view made by the repeated showTip() would give 2.
    const auto tips = [&] {
        int n = 0;
        for (QWidget *w : window.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            n += w != badge && !w->isHidden();
        }
        return n;
    };
    EXPECT_EQ(tips(), 1);
    const QRect box = tip->tipView()->geometry();
    // QRect::bottom() is the last row inside the box, hence the + 1 to get its lower edge, 94.
    EXPECT_EQ(box.bottom() + 1, 100 - 6);  // 6 px above the badge
    EXPECT_NEAR(box.center().x(), 98, 1);  // centred over it
    EXPECT_TRUE(tip->tipView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    tip->hideTip();
    EXPECT_EQ(tips(), 0);

    tip->showForTouch();
    // Some of the timer must run off first, or the remaining time after a restart would not be
    // strictly greater.
    testing_support::pump(std::chrono::milliseconds(100));
    const int before = tip->touchTimer().remainingTime();
    tip->showForTouch();
    EXPECT_GT(tip->touchTimer().remainingTime(), before);
    EXPECT_EQ(tips(), 1);
}

TEST(KeyboardAvoid, LayoutTable) {
    struct Case {
        std::optional<double> maxHeight;
        double top;
        double lift;
        double window;
        KeyboardAvoidLayout expected;
    };
    // In the first row 800 - 300 - 20 leaves 480. In the second the height is already 300 below
    // the window's 800, so no lift remains and 500 - 20 gives 480 too. In the last, 100 - 300 - 80
    // is negative and becomes 0.
    const Case cases[] = {
        {800.0, 20, 300, 800, {480.0, 20, 300}},                // keyboard up, window not shrunk
        {500.0, 20, 300, 800, {480.0, 20, 0}},                  // the window already shrank for it
        {std::nullopt, 20, 300, 800, {std::nullopt, 20, 300}},  // unbounded: padded anyway
        {800.0, 0, -5, 800, {800.0, 0, 0}},                     // no keyboard
        {100.0, 80, 300, 100, {0.0, 80, 300}},                  // clamped at zero
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keyboardAvoidLayout(c.maxHeight, c.top, c.lift, c.window), c.expected)
            << c.maxHeight.value_or(-1) << " " << c.lift;
    }
}

}  // namespace

}  // namespace feedback_test

#include "feedback_test.moc"

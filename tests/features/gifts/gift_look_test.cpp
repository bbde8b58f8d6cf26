// The gift look offscreen: the button's states, the theme scope's flip, the page stacks and the
// over-app layer, the dialog's barrier, the pattern spray's placement and its motif loads, and
// the looping views that must not tick while hidden.

#include "features/gifts/gift_test_assets.h"

#include "app/root_navigator.h"
#include "app/window_media.h"
#include "features/gifts/gift_dialog.h"
#include "features/gifts/gift_face.h"
#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_routes.h"
#include "features/gifts/gift_scroll.h"
#include "features/gifts/gift_theme.h"
#include "features/gifts/pattern_spray.h"
#include "state/completion.h"
#include "support/ui_test.h"
#include "tolvar_app.h"
#include "widgets/fake_tokens.h"

#include <QCoro/QCoroTask>
#include <QPainter>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace gift_look_test {

namespace {

/// Detached gift pictures over a counting source for one test.
struct DetachedAssets {
    // The order of these two members matters: the cache is built over the source and, as members
    // are destroyed in reverse, goes away before it.
    CountingAssetSource source;
    GiftAssets assets{source};
    // The views under test reach the pictures through this shared pointer, so the helper has to be
    // created before them. The destructor clears the pointer while the members still exist, which
    // leaves nothing dangling for the next test. Since there is one pointer, two helpers must not
    // overlap.
    DetachedAssets() { setDetachedGiftAssets(&assets); }
    ~DetachedAssets() { setDetachedGiftAssets(nullptr); }
};

/// A gift view that paints the page colour its flag gives, and counts its paints.
class FlagReader : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    QColor painted;

protected:
    void paintEvent(QPaintEvent *) override {
        ++paints;
        // The palette is looked up during the paint, through the widget's own place in the tree,
        // and not stored beforehand. A flip therefore shows up as soon as the view is repainted,
        // and the test compares this colour with the expected one.
        painted = giftPalette(this).strong;
        QPainter(this).fillRect(rect(), painted);
    }
};

// Both parameters are taken by value, so they live in the coroutine's frame and outlast the
// caller's statement. Tests drop the returned task: QCoro lets the coroutine run on, and the
// shared flag stays valid for whoever finishes last.
QCoro::Task<> noteDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

/// A refresh that runs until `done` completes, counting its runs.
QCoro::Task<> heldRefresh(std::shared_ptr<int> runs, QPointer<Completion> done) {
    // The run is counted before the first suspension, so a test can read the count right after the
    // pull without turning the event loop.
    ++*runs;
    co_await Completion::wait(done);
}

// The distance goes in as the pixel delta and the angle delta stays zero, so thresholds are met in
// exact pixels. A positive value scrolls towards the top. sendEvent delivers at once, which means
// the effect can be checked on the next line.
void wheelUp(QWidget *viewport, int pixels) {
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(0, pixels), QPoint(0, 0),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// The outer optional tells a task that is still open from one that ended with an empty QVariant,
// as a pop without a value may do.
QCoro::Task<> noteResult(QCoro::Task<QVariant> task, std::shared_ptr<std::optional<QVariant>> out) {
    *out = co_await std::move(task);
}

}  // namespace

// The action alone sets the opacity, and busy alone sets the spinner: a busy button with an action
// stays at 1.0 and a busy one without stays at 0.5. A tap, the hand cursor and the sheen need an
// action and no work in progress.
TEST(GiftButton, ActionAndBusyDecideWhatItDoesAndShows) {
    struct Case {
        bool action, busy;
        bool enabled;
        double opacity;
        bool spinner, sheen;
    } const cases[] = {
        {true, false, true, 1.0, false, true},
        {true, true, false, 1.0, true, false},
        {false, false, false, 0.5, false, false},
        {false, true, false, 0.5, true, false},
    };
    for (const Case &c : cases) {
        int taps = 0;
        std::function<void()> tap;
        // Without an action the function stays empty, and that emptiness is what the button has to
        // recognise; a callable that does nothing would count as an action.
        if (c.action) tap = [&taps] { ++taps; };
        GiftButton button(QStringLiteral("Купить"), tap, GiftButtonStyle{}, c.busy);
        button.resize(300, 52);
        button.show();
        const std::string label = "action " + std::to_string(c.action) + " busy " + std::to_string(c.busy);
        EXPECT_EQ(button.isActive(), c.enabled) << label;
        EXPECT_EQ(button.drawnOpacity(), c.opacity) << label;
        EXPECT_EQ(button.spinnerShown(), c.spinner) << label;
        EXPECT_EQ(button.sheenShown(), c.sheen) << label;
        EXPECT_EQ(button.cursor().shape(), c.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor) << label;
        // The click goes to the middle of the 300 by 52 button in all four cases. The count then
        // shows that a disabled button swallows it and an enabled one reports it once.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(150, 26));
        EXPECT_EQ(taps, c.enabled ? 1 : 0) << label;
    }
}

TEST(GiftThemeScope, AFlipRepaintsViewsThatReadTheFlagAndFadesThePage) {
    FakeTokens tokens(AppTheme::dark);
    auto *holder = new QWidget;
    auto *reader = new FlagReader(holder);
    reader->setGeometry(0, 0, 40, 40);
    GiftThemeScope scope(holder, &tokens);
    scope.resize(200, 200);
    scope.show();
    // Qt paints a window once it is exposed, so the wait for the first paint would be unreliable
    // without this one.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scope));
    ASSERT_TRUE(testing_support::waitUntil([&] { return reader->paints > 0; }));
    EXPECT_FALSE(giftLightTheme(reader));
    EXPECT_EQ(reader->painted, gift_tokens::palette(false).strong);
    // The count is taken before the flip. Waiting for it to grow proves a fresh paint, where the
    // stored colour alone could still come from the earlier one.
    const int before = reader->paints;

    tokens.set(AppTheme::light);
    // The flag changes within the call, the repaint follows from the event loop, and the page
    // colour takes longer still because it fades. The checks below follow that order.
    EXPECT_TRUE(giftLightTheme(reader));
    ASSERT_TRUE(testing_support::waitUntil([&] { return reader->paints > before; }));
    EXPECT_EQ(reader->painted, gift_tokens::palette(true).strong);
    // The page background is on its way from the dark page to the light one.
    EXPECT_NE(scope.background(), gift_tokens::palette(true).page);
    // The accent also has to reach the scope's QPalette, from which standard Qt widgets take their
    // selection colour.
    EXPECT_EQ(scope.palette().color(QPalette::Highlight), QColor::fromRgba(gift_tokens::kAccent));
    ASSERT_TRUE(testing_support::waitUntil([&] { return scope.background() == gift_tokens::palette(true).page; }));
}

TEST(GiftPageStack, PagesWaitForTheirPopAndOnlyTheTopShows) {
    GiftPageStack stack;
    stack.resize(400, 300);
    auto *first = new QWidget;
    stack.setFirst(first);
    stack.show();
    auto *second = new QWidget;
    auto result = std::make_shared<std::optional<QVariant>>();
    noteResult(stack.push(second), result);
    // The lower page is checked after the transition has ended, as it may still be in view while
    // the pages move.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !stack.transitionRunning(); }));
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(GiftPageStack::of(second), &stack);

    auto *third = new QWidget;
    // Replacing the top keeps the depth at 2 and leaves the first push waiting: its result belongs
    // to the place in the stack, not to the page that was pushed.
    stack.replaceTop(third);
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(stack.maybePop(QVariant(true)));
    // The pop itself is immediate, but the waiting coroutine may resume later through the event
    // loop, hence the wait.
    ASSERT_TRUE(testing_support::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QVariant(true));  // the replacement's pop completes the first push
    // The first page cannot be popped, so the call reports false and the page comes back into
    // view.
    EXPECT_FALSE(stack.maybePop());
    EXPECT_TRUE(first->isVisible());
}

TEST(GiftOverApp, EscapeClosesTheChildThenTheLayerAndTheOpenerResumes) {
    QWidget window;
    window.resize(800, 600);
    auto *home = new QWidget;
    auto *root = new RootNavigator(home, &window);
    root->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keys go where the window's focus is, as a person's do.
    const auto escape = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); };

    auto *page = new QWidget;
    // This flag must still be false at the end: Escape closes the page through the stack and not
    // by calling the header's back action.
    bool backed = false;
    auto *header = new GiftHeader(
        QStringLiteral("Подарок"),
        [&backed, page] {
            backed = true;
            GiftPageStack::of(page)->maybePop();
        },
        nullptr, page);
    header->setGeometry(0, 0, 800, 64);
    auto closed = std::make_shared<bool>(false);
    noteDone(openGiftPageOverApp(home, page), closed);
    ASSERT_EQ(root->depth(), 2);
    GiftPageStack *nested = GiftPageStack::of(page);
    ASSERT_NE(nested, nullptr);
    // The nested stack already has depth 2 when the page opens, so there is an entry beneath the
    // page. That makes the page poppable, and popping it closes the whole layer.
    EXPECT_EQ(nested->depth(), 2);

    auto *child = new QWidget;
    nested->push(child);
    EXPECT_EQ(nested->depth(), 3);
    // Escape is sent to the widget in focus. Until the focus has moved into the layer, route 1 of
    // the root, the key would land in the page underneath and the test would measure something
    // else.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && root->routeIndexOf(focus) == 1;
    }));
    escape();
    EXPECT_EQ(nested->depth(), 2);
    EXPECT_EQ(root->depth(), 2);
    EXPECT_FALSE(*closed);
    // With the child gone, the page is on top. This second Escape takes the root from depth 2 to
    // 1, and the opener's task ends a moment later.
    escape();
    EXPECT_EQ(root->depth(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return *closed; }));

    // The first page's back control closes the layer as well.
    auto *again = new QWidget;
    auto *back = new GiftHeader(
        QStringLiteral("Подарок"), [again] { GiftPageStack::of(again)->maybePop(); }, nullptr, again);
    back->setGeometry(0, 0, 800, 64);
    auto closedAgain = std::make_shared<bool>(false);
    noteDone(openGiftPageOverApp(home, again), closedAgain);
    ASSERT_TRUE(testing_support::waitUntil([&] { return again->isVisible(); }));
    // The button is found by its position within the header, so the click below passes through the
    // real control and its callback, not through a direct call to the stack.
    QWidget *backButton = back->childAt(back->backRect().center());
    ASSERT_NE(backButton, nullptr);
    EXPECT_EQ(backButton->accessibleName(), QStringLiteral("Назад"));
    QTest::mouseClick(backButton, Qt::LeftButton, {}, backButton->rect().center());
    EXPECT_EQ(root->depth(), 1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return *closedAgain; }));
    EXPECT_FALSE(backed);
}

TEST(GiftDialog, TheBarrierIgnoresATapAndTheChildCloses) {
    GiftPageStack stack;
    stack.resize(800, 600);
    auto *page = new QWidget;
    stack.setFirst(page);
    stack.show();
    auto *child = new QWidget;
    auto result = std::make_shared<std::optional<QVariant>>();
    noteResult(showGiftDialog(page, child, 1000, 420), result);
    ASSERT_EQ(stack.depth(), 2);
    // The cast gives null if something other than a dialog is on top, and the check below stops
    // the test before the pointer is used.
    auto *dialog = dynamic_cast<GiftDialog *>(stack.top());
    ASSERT_NE(dialog, nullptr);
    // The box is centred: (800 − 420) / 2 = 190 from the left. The requested height of 1000 is cut
    // to 600 − 48 = 552, which leaves 24 above and below.
    EXPECT_EQ(dialog->boxRect(), QRect(190, 24, 420, 552));  // the height clamped to H − 48
    EXPECT_TRUE(page->isVisible());                          // a popup leaves the page below shown
    // The point (10, 10) is outside the box, which starts at (190, 24), so the click hits the
    // barrier. The short pump afterwards gives a delayed close the time to show itself.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(10, 10));
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(stack.depth(), 2);
    EXPECT_FALSE(result->has_value());
    // The child can close the dialog knowing only itself; the value it passes becomes the result
    // of the task that opened it.
    EXPECT_TRUE(closeGiftOverlay(child, QStringLiteral("ok")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QVariant(QStringLiteral("ok")));
    // In an area 300 wide the requested 420 does not fit, so the box keeps 16 at each side and
    // gets 300 − 32 = 268. Here it spans the full height of 200.
    EXPECT_EQ(giftDialogBox({300, 200}, 100, 420), QRect(16, 0, 268, 200));
}

TEST(GiftDialog, TabStaysInsideTheDialogAndTheFocusComesBackAfter) {
    GiftPageStack stack;
    stack.resize(800, 600);
    auto *page = new QWidget;
    auto *pageField = new QLineEdit(page);
    stack.setFirst(page);
    stack.show();
    // A widget receives the keyboard focus only in an active window, so without this the field
    // below would never report it.
    QApplication::setActiveWindow(&stack);
    pageField->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return pageField->hasFocus(); }));
    auto *child = new QWidget;
    auto *layout = new QVBoxLayout(child);
    auto *first = new QLineEdit(child);
    auto *second = new QPushButton(QStringLiteral("ok"), child);
    layout->addWidget(first);
    layout->addWidget(second);
    auto result = std::make_shared<std::optional<QVariant>>();
    noteResult(showGiftDialog(page, child, 300, 420), result);
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->hasFocus(); }));
    // Two fields take the focus inside the dialog, so four Tabs go past the last one more than
    // once, and each time the focus has to wrap around and not fall through to the field on the
    // page below.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == first || focus == second) << "Tab " << i << " left the dialog";
    }
    EXPECT_TRUE(closeGiftOverlay(child));
    ASSERT_TRUE(testing_support::waitUntil([&] { return result->has_value(); }));
    // The focus returns to the field that had it before the dialog opened, and it may do so after
    // the result has arrived.
    EXPECT_TRUE(testing_support::waitUntil([&] { return pageField->hasFocus(); }));
}

TEST(PatternSpray, CopiesStandWhereTheTablesAndTheDriftPutThem) {
    const double a = 1.0;
    // Without a phase the copy rests: x is 118 − 89.68 = 28.32, with no sideways drift. The
    // vertical offset keeps its constant 0.6, so y is 88 − 51.04 − 3.39, about 33.57.
    const SprayCopy still = sprayCopy(0, true, {236, 176}, 1.0, std::nullopt);
    EXPECT_DOUBLE_EQ(still.centre.x(), 236 * -0.38 + 118);
    EXPECT_NEAR(still.centre.y(), 176 * -0.29 + 88 - 6 * a * std::sin(0.6), 1e-9);
    EXPECT_DOUBLE_EQ(still.width, 236 * 0.127);
    EXPECT_DOUBLE_EQ(still.opacity, 1.0);
    EXPECT_DOUBLE_EQ(still.scale, 1.0);
    EXPECT_DOUBLE_EQ(still.rotation, -12);

    // Pixel mode places by the scale but drifts by clamp(scale, 0.5, 1.6).
    struct Case {
        double scale, drift;
    } const cases[] = {{0.3, 0.5}, {2.0, 1.6}, {1.0, 1.0}};
    const double v = 0.1;
    for (const Case &c : cases) {
        const SprayCopy moving = sprayCopy(3, false, {390, 420}, c.scale, v);
        // Each further copy runs 0.174 of a turn ahead. As 12.6 / 4.2 = 3, the phase makes three
        // whole turns while v goes from 0 to 1, so the cycle restarts without a jump. For copy 3
        // at 0.1 that is 0.522 + 0.3 = 0.822 of a turn.
        const double t = 2 * M_PI * (0.174 * 3 + 12.6 * v / 4.2);
        EXPECT_NEAR(moving.centre.x(), -132 * c.scale + 195 + 4.5 * c.drift * std::sin(t), 1e-9) << c.scale;
        // The absolute value keeps the vertical drift on one side: a copy rises above its place by
        // at most 6 times the drift factor and never sinks below it.
        EXPECT_NEAR(moving.centre.y(), 108 * c.scale + 210 - 6 * c.drift * std::abs(std::sin(t + 0.6)), 1e-9)
            << c.scale;
        // The width follows the raw scale, 9.6 at 0.3 and 64 at 2.0; the clamp applies to the
        // drift alone.
        EXPECT_DOUBLE_EQ(moving.width, 32 * c.scale);
    }
}

TEST(PatternSpray, OnlyTheCurrentNamesMotifLands) {
    DetachedAssets held;
    held.source.put(QStringLiteral("patterns/old.svg"), CountingAssetSource::svg(Qt::red));
    held.source.put(QStringLiteral("patterns/new.svg"), CountingAssetSource::svg(Qt::blue));
    // Holding both files lets the test choose the order in which the loads end. The name is then
    // changed while the first load is still open.
    held.source.hold(QStringLiteral("patterns/old.svg"));
    held.source.hold(QStringLiteral("patterns/new.svg"));
    PatternSpray spray(QStringLiteral("patterns/old.svg"), 1.0, true, false);
    spray.resize(236, 176);
    spray.show();
    spray.setAsset(QStringLiteral("patterns/new.svg"));
    // The newer load ends first, the older one last: the older must not replace it.
    held.source.release(QStringLiteral("patterns/new.svg"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !spray.motif().isNull(); }));
    held.source.release(QStringLiteral("patterns/old.svg"));
    // The cache entry is the sign that the older load has really ended. The key is 70 because a
    // filling motif at scale 1 and pixel ratio 1 has that size. The pump after it gives a late
    // picture the chance to land wrongly before the colour is read.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return held.assets.cachedMotif(QStringLiteral("patterns/old.svg"), 70).has_value(); }));
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(QColor(spray.motif().pixel(5, 5)), QColor(Qt::blue));

    // A new name clears the layer; one that fails leaves it empty.
    spray.setAsset(QStringLiteral("patterns/missing.svg"));
    // The old motif is gone as soon as the name changes, before the new load has had any chance to
    // end, so the previous pattern is not shown under the new name.
    EXPECT_TRUE(spray.motif().isNull());
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return held.assets.cachedMotif(QStringLiteral("patterns/missing.svg"), 70).has_value(); }));
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_TRUE(spray.motif().isNull());

    // The count is compared with its earlier value, because the loads above have already raised
    // it. A spray without a name must not reach the source.
    const int before = held.source.fetches();
    PatternSpray empty(QString(), 1.0, true, true);
    empty.show();
    testing_support::pump(std::chrono::milliseconds(20));
    EXPECT_EQ(held.source.fetches(), before);
    EXPECT_TRUE(empty.motif().isNull());
}

TEST(GiftLoops, HiddenViewsRunNoClock) {
    DetachedAssets held;
    QWidget parent;
    parent.resize(400, 400);
    auto *spray = new PatternSpray(QStringLiteral("patterns/x.svg"), 1.0, false, true, &parent);
    auto *sheen = new Sheen(60, 3200, 64, &parent);
    auto *figure = new FloatingFigure(new QWidget, 100, true, 4, &parent);
    parent.show();
    // No file was put in the source for this pattern, so the clock runs by visibility and not by
    // whether a picture has arrived.
    EXPECT_TRUE(spray->cycleRunning());
    EXPECT_TRUE(sheen->running());
    EXPECT_TRUE(figure->running());
    // Hiding the parent hides the children without a call on them, whereas further down each one
    // is hidden by itself under a visible parent. Both ways have to stop the clock.
    parent.hide();
    EXPECT_FALSE(spray->cycleRunning());
    EXPECT_FALSE(sheen->running());
    EXPECT_FALSE(figure->running());
    parent.show();
    spray->hide();
    sheen->hide();
    figure->hide();
    EXPECT_FALSE(spray->cycleRunning());
    EXPECT_FALSE(sheen->running());
    EXPECT_FALSE(figure->running());
    // A still spray never starts its clock.
    PatternSpray still(QStringLiteral("patterns/x.svg"), 1.0, true, false);
    still.show();
    EXPECT_FALSE(still.cycleRunning());
}

TEST(GiftRefresh, APullPastTheTopRunsTheActionOnceWithASpinner) {
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    content->setFixedSize(300, 2000);
    area->setWidget(content);
    auto runs = std::make_shared<int>(0);
    Completion done;
    // The refresh captures a QPointer, which turns null when the local completion is destroyed, so
    // a callback that runs late does not hold a dangling pointer.
    QPointer<Completion> guard(&done);
    GiftRefresh refresh(area, [runs, guard] { return heldRefresh(runs, guard); });
    refresh.resize(320, 400);
    refresh.show();

    wheelUp(area->viewport(), 40);  // short of 72: nothing
    EXPECT_EQ(*runs, 0);
    wheelUp(area->viewport(), 80);
    EXPECT_EQ(*runs, 1);
    EXPECT_TRUE(refresh.refreshing());
    // The second pull is as long as the one that worked, so the running refresh is the one thing
    // that can hold it back.
    wheelUp(area->viewport(), 80);  // while it runs, a second pull starts nothing
    EXPECT_EQ(*runs, 1);
    done.complete();
    // Completing lets the held coroutine run to its end, and the spinner state clears after that.
    // Waiting here also means that the last pull below is refused because of the scroll position
    // and not because a refresh is still running.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !refresh.refreshing(); }));

    // Below the top the wheel scrolls the page instead.
    area->verticalScrollBar()->setValue(300);
    wheelUp(area->viewport(), 80);
    EXPECT_EQ(*runs, 1);
}

TEST(GiftPager, KeysStepAPageAndAFlickSnapsToTheNext) {
    QWidget screen;
    screen.resize(400, 300);
    QList<QWidget *> pages{new QWidget, new QWidget, new QWidget};
    auto *pager = new GiftPager(pages, &screen);
    pager->setGeometry(screen.rect());
    screen.show();
    KeyScrollable *scrollable = pager->keyScrollable(Qt::Horizontal);
    ASSERT_NE(scrollable, nullptr);
    EXPECT_TRUE(scrollable->paged());
    EXPECT_EQ(pager->keyScrollable(Qt::Vertical), nullptr);
    // Three pages of 400 make 1200, and the furthest offset leaves one page in view: 1200 − 400 =
    // 800.
    EXPECT_EQ(scrollable->maxExtent(), 800);

    // The step is asked of the screen, not of the pager, so it has to find the horizontal
    // scrollable beneath it. Because that one is paged, the step covers a full page of 400.
    ASSERT_TRUE(stepHorizontal(&screen, true));
    ASSERT_TRUE(testing_support::waitUntil([&] { return pager->offset() == 400; }));
    EXPECT_EQ(pager->page(), 1);
    EXPECT_EQ(pages[1]->geometry(), QRect(0, 0, 400, 300));

    // A slow short drag falls back; a fast one of the same length goes on.
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(300, 150));
    // Both drags cover 40 pixels, a tenth of the page. Here the delay of 400 ms makes it about 0.1
    // pixel per millisecond, too slow to turn the page; the drag below has no delay, so speed
    // alone decides the outcome.
    QTest::mouseMove(pager, QPoint(260, 150), 400);
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(260, 150));
    ASSERT_TRUE(testing_support::waitUntil([&] { return pager->offset() == 400; })) << pager->offset();
    QTest::mousePress(pager, Qt::LeftButton, {}, QPoint(300, 150));
    QTest::mouseMove(pager, QPoint(260, 150));
    QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(260, 150));
    ASSERT_TRUE(testing_support::waitUntil([&] { return pager->offset() == 800; }));
    // The last page is the end.
    stepHorizontal(&screen, true);
    // A wait for offset 800 would succeed at once, since the pager is already there. Pumping for a
    // fixed time gives a wrong move past the end the time to appear.
    testing_support::pump(std::chrono::milliseconds(350));
    EXPECT_EQ(pager->offset(), 800);
}

}  // namespace gift_look_test

// The sticker cell offscreen: hover fill and animation, the hold preview in the window's root
// overlay (its side for three window sizes, gone at once on release and with the cell), and a
// tap without hold.

#include "features/stickers/stickers.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/root_overlay.h"

#include <gtest/gtest.h>

#include <QTest>

namespace sticker_cell_test {

using namespace Qt::StringLiterals;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

CustomSticker svg() {
    return CustomSticker{.id = u"st_1"_s, .format = u"svg"_s, .data = u"<svg xmlns='http://www.w3.org/2000/svg'/>"_s};
}

struct CellWindow {
    CellWindow() {
        state = new AppState(&window);
        state->settings.reduceMotion = false;
        window.resize(600, 500);
        cell = new StickerCell(
            svg(), 64, QColor(255, 255, 255, 40), [this] { ++taps; }, *state, &window);
        cell->move(20, 20);
        window.show();
        pump();
    }
    ~CellWindow() {
        delete cell;
        state->dispose();
    }
    QWidget window;
    AppState *state = nullptr;
    QPointer<StickerCell> cell;
    int taps = 0;
};

}  // namespace

TEST(StickerCellTest, HoverFillsAndAnimatesOnlyTheCellUnderThePointer) {
    CellWindow w;
    EXPECT_EQ(w.cell->size(), QSize(76, 76));
    EXPECT_FALSE(w.cell->stickerAnimates());
    QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(w.cell, &enter);
    EXPECT_TRUE(w.cell->stickerAnimates());
    EXPECT_TRUE(
        waitUntil([&] { return w.cell->behaviour().hoverAmount(u"cell"_s) >= 1.0; }, std::chrono::milliseconds(400)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.cell, &leave);
    EXPECT_FALSE(w.cell->stickerAnimates());
    EXPECT_TRUE(waitUntil([&] { return w.cell->behaviour().hoverAmount(u"cell"_s) == 0; }));
}

TEST(StickerCellTest, PreviewSideFollowsTheWindow) {
    const struct { double shortest, side; } cases[] = {{1000, 320}, {400, 248}, {200, 160}, {258.06, 160}, {600, 320}};
    for (const auto &c : cases) EXPECT_NEAR(stickerPreviewSide(c.shortest), c.side, 0.01) << c.shortest;
}

TEST(StickerCellTest, HoldShowsThePreviewUntilReleaseAndATapShowsNone) {
    CellWindow w;
    // A tap without hold.
    QTest::mouseClick(w.cell, Qt::LeftButton);
    EXPECT_EQ(w.taps, 1);
    EXPECT_FALSE(w.cell->behaviour().previewing());

    // Hold: the preview covers the window, takes no pointer events, and the cell stands still.
    QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
    QApplication::sendEvent(w.cell, &enter);
    QTest::mousePress(w.cell, Qt::LeftButton);
    w.cell->behaviour().fireHoldForTests();
    QWidget *preview = w.cell->behaviour().preview();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(RootOverlay::of(&w.window).contains(preview));
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(preview->geometry(), w.window.rect());
    EXPECT_FALSE(w.cell->stickerAnimates());
    QPointer<QWidget> gone(preview);
    QTest::mouseRelease(w.cell, Qt::LeftButton);
    EXPECT_FALSE(w.cell->behaviour().previewing());
    EXPECT_FALSE(RootOverlay::of(&w.window).contains(preview));
    EXPECT_EQ(w.taps, 1);  // the hold ran no tap

    // A cell destroyed while previewing takes its preview along.
    QTest::mousePress(w.cell, Qt::LeftButton);
    w.cell->behaviour().fireHoldForTests();
    QPointer<QWidget> held(w.cell->behaviour().preview());
    ASSERT_TRUE(held);
    delete w.cell;
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->isHidden());  // at once
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(held);
    EXPECT_TRUE(RootOverlay::of(&w.window).entries().isEmpty());
}

}  // namespace sticker_cell_test

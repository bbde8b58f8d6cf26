#include "counting_rows.h"
#include "fake_tokens.h"
#include "support/ui_test.h"
#include "widgets/virtual_list.h"

#include "support/image_difference.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace virtual_list_test {

namespace {

using testing_support::pump;
using testing_support::waitUntil;

constexpr QSize kSize(400, 300);

// A shown list over a CountingRows source; the viewport is about 385 x 300.
struct ListFixture {
    explicit ListFixture(VirtualList::Mode mode, int count = 1000, double height = 50)
        : rows(count, height) {
        list = std::make_unique<VirtualList>(rows, tokens, mode);
        list->resize(kSize);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    double viewportHeight() const { return list->viewport()->height(); }
    /// The viewport top of the row with `key`.
    double topOf(const QString &key) const { return list->rowRect(rows.indexOf(key)).top(); }
    /// The key of the row at the viewport's top.
    QString readingKey() const { return rows.rows[list->rowAt(0)].key; }

    FakeTokens tokens;
    CountingRows rows;
    std::unique_ptr<VirtualList> list;
};

TEST(VirtualList, MeasuresOnlyRowsInOrNearTheViewport) {
    ListFixture f(VirtualList::Mode::Top, 100000);
    // 300 px of 50 px rows plus half a viewport of margin below: at most a dozen rows.
    EXPECT_GT(f.rows.totalLayouts(), 5);
    EXPECT_LE(f.rows.totalLayouts(), 12);
    f.rows.resetCounts();

    f.list->scrollTo(f.list->scrollPosition() + f.list->rowRect(50000).top());
    EXPECT_LE(f.rows.totalLayouts(), 16);  // the rows around row 50000 and nothing in between
    for (auto it = f.rows.layouts.cbegin(); it != f.rows.layouts.cend(); ++it) {
        const int row = f.rows.indexOf(it.key());
        EXPECT_NEAR(row, 50000, 16) << it.key().toStdString();
    }
    EXPECT_FALSE(f.list->isMeasured(20000));
}

TEST(VirtualList, OpensAndTakesChangesWithoutReadingEveryRow) {
    // Opening and every change of rows read only the rows near the view, whatever the count.
    for (const VirtualList::Mode mode : {VirtualList::Mode::Bottom, VirtualList::Mode::Top}) {
        SCOPED_TRACE(int(mode));
        ListFixture f(mode, 100000);
        EXPECT_LT(f.rows.reads, 200);
        f.list->scrollTo(f.list->scrollPosition() + (mode == VirtualList::Mode::Bottom ? -5000 : 5000));
        const QString reading = f.readingKey();
        const double top = f.topOf(reading);
        const std::function<void()> changes[] = {
            [&] { f.rows.prepend(50); },
            [&] { f.rows.append(1); },
            [&] { f.rows.rows.last().version++; },
        };
        for (const auto &change : changes) {
            change();
            f.rows.resetCounts();
            f.list->rowsChanged();
            EXPECT_LT(f.rows.reads, 200);
            EXPECT_EQ(f.readingKey(), reading);
            EXPECT_NEAR(f.topOf(reading), top, 0.5);
        }
    }
}

TEST(VirtualList, PaintsRowsAgainAfterTheirLayoutsWereDropped) {
    // Scrolling far enough drops the layouts of the rows left behind; back there, they are laid
    // out again and painted, not left blank.
    ListFixture f(VirtualList::Mode::Top, 2000);
    for (int y = 0; y < 40000; y += 250) f.list->scrollTo(y);
    f.list->scrollTo(0);
    f.rows.resetCounts();
    f.list->viewport()->repaint();
    EXPECT_EQ(f.rows.paints.value("r0"), 1);
    EXPECT_EQ(f.rows.paints.value("r3"), 1);
}

TEST(VirtualList, ItsOwnPaintDrawsAFrameOnlyWhenItHasOne) {
    // The list skips its own paint when there is neither a frame nor a corner between two bars:
    // a list given a frame still draws it, around the rows.
    ListFixture f(VirtualList::Mode::Top, 0);
    const auto edge = [&] {
        QImage picture(f.list->size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        f.list->render(&picture, {}, {}, QWidget::DrawChildren);
        return picture.pixel(0, f.list->height() / 2);
    };
    EXPECT_EQ(edge(), QRgb(0));
    f.list->setFrameStyle(QFrame::Box | QFrame::Plain);
    f.list->setLineWidth(2);
    EXPECT_NE(edge(), QRgb(0));
}

TEST(VirtualList, MeasuresAgainOnlyForANewVersionOrWidth) {
    ListFixture f(VirtualList::Mode::Top);
    EXPECT_EQ(f.rows.layouts.value("r2"), 1);

    // Scrolling away and back, an unchanged row and a taller viewport measure nothing seen before.
    f.list->scrollTo(2000);
    f.list->scrollTo(0);
    f.list->rowChanged("r2");
    EXPECT_EQ(f.rows.layouts.value("r2"), 1);
    f.list->resize(kSize.width(), kSize.height() + 100);
    EXPECT_EQ(f.rows.layouts.value("r2"), 1);

    // A new version measures that row once, and only it.
    f.rows.resetCounts();
    f.rows.rows[2].version = 2;
    f.list->rowChanged("r2");
    EXPECT_EQ(f.rows.layouts, (QHash<QString, int>{{"r2", 1}}));

    // A new width measures each row in view once again.
    f.rows.resetCounts();
    f.list->resize(kSize.width() - 20, kSize.height() + 100);
    EXPECT_EQ(f.rows.layouts.value("r0"), 1);
    EXPECT_EQ(f.rows.layouts.value("r2"), 1);
    for (int v : f.rows.layouts) EXPECT_EQ(v, 1);
}

TEST(VirtualList, HoldsTheAnchorAcrossInsertsAndResizes) {
    struct Case {
        const char *name;
        VirtualList::Mode mode;
        double scrollFromEnd;  // where the user reads, from the anchored edge; 0 = at the edge
        std::function<void(ListFixture &)> change;
        bool keepsReadingRow;  // otherwise the view stays at its edge
    };
    auto prepend500 = [](ListFixture &f) {
        f.rows.prepend(500, 70);  // estimated at 40, measured at 70 as they come into view
        f.list->rowsChanged();
    };
    auto append20 = [](ListFixture &f) {
        f.rows.append(20);
        f.list->rowsChanged();
    };
    auto narrow = [](ListFixture &f) { f.list->resize(CountingRows::kNarrow - 40, kSize.height()); };
    const std::vector<Case> cases = {
        {"bottom, reading older, 500 prepended", VirtualList::Mode::Bottom, 3000, prepend500, true},
        {"bottom, reading older, 20 appended", VirtualList::Mode::Bottom, 3000, append20, true},
        {"bottom, reading older, narrower", VirtualList::Mode::Bottom, 3000, narrow, true},
        {"bottom, reading older, one removed above and one appended", VirtualList::Mode::Bottom, 3000,
         [](ListFixture &f) {
             f.rows.rows.removeAt(5);
             f.rows.append(1);
             f.list->rowsChanged();
         },
         true},
        {"bottom, at the bottom, 20 appended", VirtualList::Mode::Bottom, 0, append20, false},
        {"bottom, at the bottom, narrower", VirtualList::Mode::Bottom, 0, narrow, false},
        {"top, reading, 500 prepended", VirtualList::Mode::Top, 3000, prepend500, true},
        {"top, at the top, 500 prepended", VirtualList::Mode::Top, 0, prepend500, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(c.mode, 200);
        const bool bottom = c.mode == VirtualList::Mode::Bottom;
        f.list->scrollTo(bottom ? f.list->maxScroll() - c.scrollFromEnd : c.scrollFromEnd);
        const QString reading = f.readingKey();
        const double top = f.topOf(reading);
        c.change(f);
        if (c.keepsReadingRow) {
            EXPECT_EQ(f.readingKey(), reading);
            EXPECT_NEAR(f.topOf(reading), top, 0.5);
        } else {
            EXPECT_NEAR(f.list->scrollPosition(), bottom ? f.list->maxScroll() : 0.0, 0.5);
        }
        // Scrolling up over the prepended rows measures them; what is read stays put meanwhile.
        if (c.keepsReadingRow) {
            f.list->scrollTo(f.list->scrollPosition() - 200);
            const QString next = f.readingKey();
            const double nextTop = f.topOf(next);
            f.list->scrollTo(f.list->scrollPosition() - 400);
            EXPECT_NEAR(f.topOf(next), nextTop + 400, 0.5);
        }
    }
}

TEST(VirtualList, TheScrollBarReachesItsEndAtAFractionalEnd) {
    // Rows of a fractional height end the content between two pixels.
    ListFixture f(VirtualList::Mode::Bottom, 100, 50.3);
    ASSERT_NE(f.list->maxScroll(), std::floor(f.list->maxScroll()));
    QScrollBar *bar = f.list->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the end";
    f.list->scrollTo(0);
    EXPECT_EQ(bar->value(), 0);
    f.list->scrollToEdge(VirtualList::Edge::End);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The bar moved to its end by hand leaves the view at its end too.
    f.list->scrollTo(100);
    bar->setValue(bar->maximum());
    EXPECT_DOUBLE_EQ(f.list->scrollPosition(), f.list->maxScroll());
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(VirtualList, HitTestsRowsAndTheirElements) {
    // Bottom mode with three rows: they sit at the bottom of the viewport under empty space.
    ListFixture f(VirtualList::Mode::Bottom, 3);
    const double vh = f.viewportHeight();
    struct Case {
        QPointF point;
        int row;
        int element;
    };
    const Case cases[] = {
        {{20, vh - 150 + 20}, 0, CountingRows::kAvatar},  // the first row's avatar
        {{200, vh - 150 + 20}, 0, 0},                     // elsewhere in the first row
        {{20, vh - 1}, 2, 0},                             // the last row's bottom pixel line, below its avatar
        {{20, vh - 50 + 5}, 2, CountingRows::kAvatar},
        {{20, vh - 151}, -1, 0},  // the empty space above the rows
        {{-1, vh - 10}, -1, 0},   // left of the list
        {{20, vh + 10}, -1, 0},   // below the viewport
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        const VirtualList::Hit hit = f.list->hitTest(c.point);
        EXPECT_EQ(hit.row, c.row);
        EXPECT_EQ(hit.element, c.element);
        if (c.row >= 0) {
            EXPECT_EQ(hit.key, f.rows.rows[c.row].key);
        }
    }
}

TEST(VirtualList, MovesTheCurrentRowByKeyboardAndActivatesIt) {
    ListFixture f(VirtualList::Mode::Top, 100);
    QSignalSpy activated(f.list.get(), &VirtualList::rowActivated);
    f.list->setFocus();
    EXPECT_EQ(f.list->currentRow(), -1);

    struct Step {
        Qt::Key key;
        int current;
    };
    const int perPage = int(f.viewportHeight()) / 50;
    const Step steps[] = {
        {Qt::Key_Down, 0},                                                // from none: the first visible row
        {Qt::Key_Down, 1},           {Qt::Key_Up, 0},   {Qt::Key_Up, 0},  // stays at the first row
        {Qt::Key_PageDown, perPage}, {Qt::Key_End, 99}, {Qt::Key_Home, 0},
    };
    for (const Step &s : steps) {
        QTest::keyClick(f.list.get(), s.key);
        EXPECT_EQ(f.list->currentRow(), s.current) << QTest::toString(s.key);
        const QRectF box = f.list->rowRect(f.list->currentRow());
        EXPECT_GE(box.top(), -0.5);  // kept in view
        EXPECT_LE(box.bottom(), f.viewportHeight() + 0.5);
    }
    // The current row follows its key when rows are inserted above it.
    f.rows.prepend(3);
    f.list->rowsChanged();
    EXPECT_EQ(f.list->currentRow(), 3);

    QTest::keyClick(f.list.get(), Qt::Key_Return);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][1].toString(), "r0");
}

TEST(VirtualList, ActivatesARowClickedAndReleasedOnItAndTracksHover) {
    ListFixture f(VirtualList::Mode::Top, 20);
    QSignalSpy activated(f.list.get(), &VirtualList::rowActivated);
    QWidget *vp = f.list->viewport();

    QTest::mouseMove(vp, QPoint(20, 120));  // row 2's avatar
    EXPECT_EQ(f.list->hoveredKey(), "r2");
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(20, 120));
    EXPECT_EQ(f.list->pressedKey(), "r2");
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(20, 120));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][1].toString(), "r2");
    EXPECT_EQ(activated[0][2].toInt(), CountingRows::kAvatar);
    EXPECT_EQ(f.list->currentRow(), 2);

    // Pressed on one row and released on another: nothing is activated.
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(200, 120));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(200, 220));
    EXPECT_EQ(activated.size(), 1);
    EXPECT_TRUE(f.list->pressedKey().isEmpty());
}

TEST(VirtualList, RepaintsOnlyTheChangedRowAndIsIdleOtherwise) {
    ListFixture f(VirtualList::Mode::Top);
    ASSERT_TRUE(waitUntil([&] { return f.rows.paints.value("r0") > 0; }));
    pump(std::chrono::milliseconds(50));
    f.rows.resetCounts();
    const int frames = f.list->paintCount();

    // Idle: a visible list paints nothing by itself.
    pump(std::chrono::milliseconds(300));
    EXPECT_EQ(f.list->paintCount(), frames);

    // Changes of the token source that leave the theme as it was: the same set, or an equal one.
    Q_EMIT f.tokens.changed();
    f.tokens.set(AppTheme::dark);
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(f.list->paintCount(), frames);
    f.tokens.set(AppTheme::light);
    ASSERT_TRUE(waitUntil([&] { return f.list->paintCount() > frames; }));
    pump(std::chrono::milliseconds(20));
    const int themed = f.list->paintCount();
    f.rows.resetCounts();

    f.list->rowChanged("r3");         // a row in view
    f.list->rowChanged("r900");       // a row far out of view
    f.list->rowChanged("elsewhere");  // no row of this list
    ASSERT_TRUE(waitUntil([&] { return f.list->paintCount() > themed; }));
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(f.rows.paints, (QHash<QString, int>{{"r3", 1}}));
}

TEST(VirtualList, ACheckOfARowLeftToMeasureReadsNoVersion) {
    // Checks come after every change of the state: a row out of view whose version moved is
    // measured when it comes into view again, so later checks do not read its version.
    ListFixture f(VirtualList::Mode::Top);
    f.list->scrollTo(2000);
    f.rows.rows[2].version++;
    f.rows.resetCounts();
    f.list->rowMayHaveChanged("r2");
    EXPECT_EQ(f.rows.reads, 1);
    f.list->rowMayHaveChanged("r2");
    EXPECT_EQ(f.rows.reads, 1);
    f.list->scrollTo(0);
    EXPECT_EQ(f.rows.layouts.value("r2"), 1);  // measured again, once
}

TEST(VirtualList, AHiddenListOnlyMarksItselfDirty) {
    FakeTokens tokens;
    CountingRows rows(100);
    VirtualList list(rows, tokens, VirtualList::Mode::Bottom);
    list.resize(kSize);
    rows.append(50);
    list.rowsChanged();
    list.rowChanged("r3");
    EXPECT_TRUE(list.isDirty());
    EXPECT_EQ(rows.totalLayouts(), 0);

    list.show();
    EXPECT_FALSE(list.isDirty());
    EXPECT_GT(rows.totalLayouts(), 0);
    EXPECT_TRUE(list.isMeasured(149));  // opened at the newest row
    EXPECT_NEAR(list.scrollPosition(), list.maxScroll(), 0.5);
}

TEST(VirtualList, AsksForMoreOncePerEdgeWithinTwoViewports) {
    ListFixture f(VirtualList::Mode::Bottom, 200);
    QSignalSpy more(f.list.get(), &VirtualList::moreWanted);
    // Opened at the newest row: the end is near, the start is 9,700 px away.
    f.list->scrollTo(f.list->maxScroll() - 10);
    f.list->scrollTo(f.list->maxScroll());
    EXPECT_EQ(more.size(), 0);  // asked for the end at show, before the spy

    f.list->scrollTo(3 * f.viewportHeight());
    EXPECT_EQ(more.size(), 0);
    f.list->scrollTo(1.5 * f.viewportHeight());
    ASSERT_EQ(more.size(), 1);
    EXPECT_EQ(more[0][0].value<VirtualList::Edge>(), VirtualList::Edge::Start);
    f.list->scrollTo(0);
    EXPECT_EQ(more.size(), 1);

    f.rows.prepend(50);
    f.list->rowsChanged();  // the page arrived above: the start is asked for again once near
    EXPECT_EQ(more.size(), 1);
    f.list->scrollTo(0);
    ASSERT_EQ(more.size(), 2);
    EXPECT_EQ(more[1][0].value<VirtualList::Edge>(), VirtualList::Edge::Start);
}

TEST(VirtualList, ScrollsByWheelSmoothlyOrAtOnceWithReducedMotion) {
    ListFixture f(VirtualList::Mode::Top, 200);
    QWidget *vp = f.list->viewport();
    auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent e(QPointF(50, 50), vp->mapToGlobal(QPointF(50, 50)), pixels, angle, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &e);
    };
    wheel(QPoint(0, -37), QPoint(0, -37));  // a touchpad: exact pixels at once
    EXPECT_DOUBLE_EQ(f.list->scrollPosition(), 37);

    f.tokens.reduced = true;
    wheel(QPoint(), QPoint(0, -120));  // one notch
    EXPECT_DOUBLE_EQ(f.list->scrollPosition(), 37 + 96);

    f.tokens.reduced = false;
    wheel(QPoint(), QPoint(0, -240));
    EXPECT_LT(f.list->scrollPosition(), 37 + 96 + 192);  // moving, not there yet
    EXPECT_TRUE(waitUntil([&] { return std::abs(f.list->scrollPosition() - (37 + 96 + 192)) < 0.5; }));
}

TEST(VirtualList, ExposesEachVisibleRowToAccessibility) {
    ListFixture f(VirtualList::Mode::Top, 100);
    f.list->scrollTo(500);  // rows 10..16 in view
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.list.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    const auto [first, last] = f.list->visibleRows();
    ASSERT_EQ(iface->childCount(), last - first + 1);
    QAccessibleInterface *row = iface->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "Name r10");
    EXPECT_EQ(row->text(QAccessible::Description), "Text r10");
    EXPECT_EQ(iface->indexOfChild(row), 0);
    EXPECT_EQ(row->parent(), iface);
}

// Rows drawn from kept pictures look as rows painted in place, at fractional positions too; a
// row that grows moves the rows above it (the bottom stays) without their being painted again;
// a new stamp or a change of the row paints it afresh.
TEST(VirtualList, KeptRowPicturesLookAsPaintingInPlaceAndSpareMovedRows) {
    ListFixture kept(VirtualList::Mode::Bottom, 300, 41.3);
    ListFixture plain(VirtualList::Mode::Bottom, 300, 41.3);
    kept.rows.stamped = true;
    for (ListFixture *f : {&kept, &plain}) {
        f->rows.detailed = true;
        f->list->viewport()->repaint();
        pump(std::chrono::milliseconds(20));
    }
    const auto same = [&](const char *when) {
        const QImage a = kept.list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage b = plain.list->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), b.size()) << when;
        EXPECT_LE(testing_support::largestChannelDifference(a, b), 2) << when;
    };
    same("at rest");

    const QString newest = kept.rows.rows.last().key;
    const auto [first, last] = kept.list->visibleRows();
    ASSERT_GT(last - first, 4);
    const double above = kept.topOf(kept.rows.rows[last - 2].key);
    for (ListFixture *f : {&kept, &plain}) {
        f->rows.resetCounts();
        f->rows.rows.last().height += 12;
        f->rows.rows.last().version++;
        f->list->rowChanged(newest);
        f->list->viewport()->repaint();
    }
    EXPECT_NEAR(kept.topOf(kept.rows.rows[last - 2].key), above - 12, 0.01) << "the rows above moved up";
    EXPECT_EQ(kept.rows.paints, (QHash<QString, int>{{newest, 1}})) << "only the grown row was painted";
    EXPECT_GT(plain.rows.paints.size(), 4);
    same("after the newest row grew");

    const QString middle = kept.rows.rows[last - 3].key;
    kept.rows.resetCounts();
    kept.rows.stamps[middle] = 7;
    kept.list->viewport()->repaint();
    EXPECT_EQ(kept.rows.paints, (QHash<QString, int>{{middle, 1}})) << "a new stamp paints the row again";
    kept.rows.resetCounts();
    kept.list->rowChanged(middle);
    kept.list->viewport()->repaint();
    EXPECT_EQ(kept.rows.paints, (QHash<QString, int>{{middle, 1}})) << "so does a change of the row";
}

// More rows in view than pictures are kept past: a row that grows pushes the top rows out of the
// view, and shrinking back brings them in again from their pictures.
TEST(VirtualList, RowsPushedJustOutOfTheViewComeBackFromTheirPictures) {
    ListFixture f(VirtualList::Mode::Bottom, 300, 12);
    f.rows.stamped = true;
    f.list->viewport()->repaint();
    const auto [first, last] = f.list->visibleRows();
    ASSERT_GT(last - first, 20);
    const QString newest = f.rows.rows.last().key;
    const QString top = f.rows.rows[first].key;
    for (const double by : {30.0, -30.0}) {
        f.rows.resetCounts();
        f.rows.rows.last().height += by;
        f.rows.rows.last().version++;
        f.list->rowChanged(newest);
        f.list->viewport()->repaint();
        EXPECT_EQ(f.rows.paints, (QHash<QString, int>{{newest, 1}})) << by;
    }
    EXPECT_EQ(f.list->visibleRows().first, first) << top.toStdString() << " is in view again";
}

}  // namespace

}  // namespace virtual_list_test

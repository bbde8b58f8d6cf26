// The sidebar's story strip on a real widget: what a tap on each target opens, the order and
// rings of the items, the compact measures, a late photo repainting its own item, and that only
// a change of the stories rebuilds the items.

#include "features/chat/sidebar/sidebar.h"
#include "features/chat/sidebar/sidebar_metrics.h"
#include "features/chat/sidebar/story_strip.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "support/paint_spy.h"
#include "support/ui_test.h"

#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace story_strip_test {

using namespace std::chrono_literals;
using testing_support::pump;

// One id serves as the signed-in user's and, in author(), as a story author's, which is how a test
// gives the user stories of their own.
const QString kMe = QStringLiteral("u_me");
// picture() fills the image with this colour first, so a pixel that still equals it is one the
// strip did not paint.
const QColor kBackdrop(1, 2, 3);

// Builds an author with exactly one slide, so `seen` settles the state of the whole author. The
// slide's id is derived from the author's: "u_mira" gives "u_mira-s".
StoryAuthor author(const QString &id, const QString &name, bool seen) {
    StoryAuthor a;
    a.id = id;
    a.name = name;
    a.initials = name.left(1);
    StorySlide s;
    s.id = id + QStringLiteral("-s");
    s.seen = seen;
    a.slides = {s};
    return a;
}

using testing_support::PaintSpy;

// The window owns the strip and is declared after the state. Members are destroyed in reverse
// order, so the strip goes while the state it refers to still exists.
class StoryStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.settings.reduceMotion = true;
        AuthUser me;
        me.id = kMe;
        // The user is set before the strip is built, so its first items already belong to a
        // signed-in user.
        state.auth().user = me;
        strip = new StoryStrip(state, &window);
        strip->setGeometry(0, 0, 332, 78);
        window.resize(332, 78);
        window.show();
        pump(10ms);
    }
    // The list and its revision both change before notify(), so a listener that compares revisions
    // finds the new authors already in place.
    void setAuthors(QList<StoryAuthor> authors) {
        state.stories().storyAuthors = std::move(authors);
        ++state.stories().storiesRevision;
        state.notify();
    }
    // Item rectangles are in the coordinates of the unscrolled strip, while clicks are in those of
    // the widget. A centre at x = 100 with a scroll of 30 is clicked at x = 70.
    QPoint centreOf(const QRectF &r) const { return (r.center() - QPointF(strip->scroll(), 0)).toPoint(); }
    QImage picture() {
        QImage image(strip->size(), QImage::Format_ARGB32);
        image.fill(kBackdrop);
        // DrawChildren without DrawWindowBackground keeps Qt from filling the widget's background,
        // which would cover the backdrop that the pixel checks rely on.
        strip->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Puts the story view back to its defaults, so what one click opened cannot satisfy the checks
    // after the next.
    void closeAll() {
        state.storyView = appstate::StoryFields();
        pump(1ms);
    }

    AppState state;
    QWidget window;
    StoryStrip *strip = nullptr;
};

TEST_F(StoryStripTest, EachTargetOpensWhatItShould) {
    ASSERT_EQ(strip->items().size(), 1);
    // A copy, so the rectangles stay valid in the loop even if the strip rebuilds its items
    // meanwhile.
    const StoryStrip::Item own = strip->items()[0];
    EXPECT_EQ(own.item.id, QStringLiteral("add"));
    EXPECT_EQ(own.item.label, QStringLiteral("Моя история"));
    // Without own stories both the avatar and the badge open the creator.
    for (const QRectF &target : {own.ring, own.badge}) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(target));
        pump(1ms);
        EXPECT_TRUE(state.storyView.storyCreateOpen);
        EXPECT_FALSE(state.storyView.storyAuthorId);
        closeAll();
    }

    setAuthors(
        {author(kMe, QStringLiteral("Я"), false), author(QStringLiteral("u_mira"), QStringLiteral("Мира"), false)});
    // Two authors give two items, not three: the user's own stories go into the first item instead
    // of adding one.
    ASSERT_EQ(strip->items().size(), 2);
    const StoryStrip::Item mine = strip->items()[0];
    EXPECT_TRUE(mine.item.hasStory);
    // Pulling the right and bottom edges in by 20 moves the click 10 pixels up and to the left of
    // the ring's centre, where it must open the stories and not the creator.
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(mine.ring.adjusted(0, 0, -20, -20)));
    EXPECT_EQ(state.storyView.storyAuthorId, kMe);
    EXPECT_FALSE(state.storyView.storyCreateOpen);
    closeAll();
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(mine.badge));
    pump(1ms);
    EXPECT_TRUE(state.storyView.storyCreateOpen);
    EXPECT_FALSE(state.storyView.storyAuthorId);
    closeAll();
    QTest::mouseClick(strip, Qt::LeftButton, {}, centreOf(strip->items()[1].box));
    EXPECT_EQ(state.storyView.storyAuthorId, QStringLiteral("u_mira"));
}

TEST_F(StoryStripTest, UnseenAuthorsComeFirstAndOnlyTheyAndOwnStoriesHaveARing) {
    // The seen author is given first, so the expected order can come only from the strip's own
    // sorting. The user has no stories here, yet their item still leads.
    setAuthors({author(QStringLiteral("u_lev"), QStringLiteral("Лев"), true),
                author(QStringLiteral("u_mira"), QStringLiteral("Мира"), false)});
    QStringList ids;
    for (const StoryStrip::Item &item : strip->items()) ids << item.item.id;
    EXPECT_EQ(ids, QStringList({"add", "u_mira", "u_lev"}));

    const QImage image = picture();
    // The ring's band lies between the ring's edge and the avatar inside it.
    const auto ringPixel = [&](const StoryStrip::Item &item) {
        // Samples 1.2 pixels inside the left edge at mid height. A ring starting at x = 10 is read
        // at 11.2, which toPoint() rounds to 11.
        return image.pixelColor(QPointF(item.ring.left() + 1.2, item.ring.center().y()).toPoint());
    };
    EXPECT_EQ(ringPixel(strip->items()[0]), kBackdrop) << "\"transparent\" draws nothing";
    EXPECT_NE(ringPixel(strip->items()[1]), kBackdrop);
    EXPECT_NE(ringPixel(strip->items()[2]), kBackdrop) << "seen authors keep a grey ring";
    // Checks the gradient apart from the widget: with alpha 0 in its middle, painting with it
    // leaves the backdrop as it was.
    EXPECT_EQ(storyRingGradient(QString(kStoryRingNone)).colorAt(0.5).alpha(), 0);
}

TEST_F(StoryStripTest, TheCompactStripHasSmallerItemsAndNoLabels) {
    setAuthors({author(QStringLiteral("u_mira"), QStringLiteral("Мира"), false),
                author(QStringLiteral("u_oleg"), QStringLiteral("Олег"), false)});
    // Taken before the switch to compact, for the comparison with the full strip at the end.
    const QImage full = picture();
    strip->setCompact(true);
    // picture() takes its size from the widget, so the strip must first get its compact height for
    // the image to match.
    strip->resize(332, strip->stripHeight());
    EXPECT_EQ(strip->stripHeight(), 52);
    const QList<StoryStrip::Item> &items = strip->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].box.width(), 42);
    // QRectF's right() is left() plus the width, so this is the true gap: an item starting at x is
    // followed by one at x + 42 + 8.
    EXPECT_EQ(items[1].box.left() - items[0].box.right(), 8);
    EXPECT_EQ(items[1].ring.size(), QSizeF(42, 42));
    // Nothing is drawn below the rings, where the full strip writes its labels.
    const auto inkBelow = [](const QImage &image, const StoryStrip::Item &item, double from) {
        int ink = 0;
        for (int y = int(from) + 1; y < image.height(); ++y)
            for (int x = int(item.box.left()); x < int(item.box.right()); ++x)
                if (image.pixelColor(x, y) != kBackdrop) ++ink;
        return ink;
    };
    EXPECT_EQ(inkBelow(picture(), items[1], items[1].ring.bottom()), 0);
    // The items must have their full measures again, because the next check applies their
    // rectangles to the picture of the full strip.
    strip->setCompact(false);
    EXPECT_GT(inkBelow(full, strip->items()[1], strip->items()[1].ring.bottom() + 1), 0) << "the full strip has labels";
}

TEST_F(StoryStripTest, ALatePhotoRepaintsItsOwnItemAlone) {
    UserResult mira;
    mira.id = QStringLiteral("u_mira");
    mira.avatarUrl = QStringLiteral("/media/mira.jpg");
    // The story author carries no photo address. It comes from the user stored here under the same
    // id.
    state.paging.users.insert(mira.id, mira);
    QHash<QString, QImage> photos;
    // The lambda holds the map by reference, so a photo inserted later is found on the next call.
    // Until then value() returns a null image, which stands for a photo still loading.
    strip->setPhotoOf([&photos](const QString &url, double) { return photos.value(url); });
    setAuthors({author(QStringLiteral("u_oleg"), QStringLiteral("Олег"), false),
                author(mira.id, QStringLiteral("Мира"), false)});
    // Lets the repaint caused by the new authors finish before the spy starts, or it would be
    // counted with the photo's.
    pump(5ms);
    // Both authors are unseen and keep their given order, so Мира comes third, after the user's
    // own item and Олег.
    const StoryStrip::Item item = strip->items()[2];
    ASSERT_EQ(item.item.id, mira.id);

    PaintSpy spy(strip);
    QImage photo(64, 64, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    photos.insert(mira.avatarUrl, photo);
    // The photo goes into the map before this call, since the repaint it causes asks for the photo
    // again.
    strip->photoArrived(mira.avatarUrl);
    pump(5ms);
    ASSERT_EQ(spy.regions.size(), 1);
    // The item's box may have fractional edges. toAlignedRect() gives the smallest whole-pixel
    // rectangle around it, the region expected to be repainted.
    EXPECT_EQ(spy.regions.front(), item.box.toAlignedRect());
    EXPECT_EQ(picture().pixelColor(item.ring.center().toPoint()), QColor(Qt::red));
}

TEST_F(StoryStripTest, OnlyAStoryOrOwnProfileChangeRebuildsTheItems) {
    // Building the strip may already have counted, so the checks compare with this number and not
    // with zero.
    const int before = strip->rebuilds();
    state.chats = {Chat{}};
    state._bumpChats();
    state.notify();
    state.composer.toast = QStringLiteral("toast");
    state.notify();
    EXPECT_EQ(strip->rebuilds(), before);

    state.openStory(QStringLiteral("nobody"));  // a story change, however small
    // The count has risen with no notify() or pump() in the test, so openStory() notifies by
    // itself and the rebuild happens within the call.
    EXPECT_EQ(strip->rebuilds(), before + 1);
    state.overlays.own.initials = QStringLiteral("Я");
    state.notify();
    EXPECT_EQ(strip->rebuilds(), before + 2);
    EXPECT_EQ(strip->items()[0].item.initials, QStringLiteral("Я"));
}

// In the sidebar: under the chips with the header grown by it, and under the bar when compact.
TEST_F(StoryStripTest, TheSidebarPlacesTheStripInEitherLayout) {
    QWidget host;
    host.resize(332, 600);
    state.openChat.sidebarWidth = 332;
    auto *sidebar = new Sidebar(state, &host);
    sidebar->setGeometry(0, 0, 332, 600);
    host.show();
    pump(20ms);
    // The pointer is kept through the change of layout below, which shows that the same strip is
    // moved and not replaced.
    StoryStrip *s = sidebar->storyStrip();
    ASSERT_TRUE(s->isVisible());
    const QRect chips = sidebar->filterChips()->geometry();
    EXPECT_GE(s->geometry().top(), chips.bottom());
    EXPECT_EQ(s->height(), 78);
    ASSERT_TRUE(sidebar->headerInset());
    // The strip's bottom edge is mapped into the sidebar's coordinates, because its parent in the
    // wide layout may be another widget.
    EXPECT_GT(*sidebar->headerInset(), s->mapTo(sidebar, QPoint(0, s->height())).y());

    state.openChat.sidebarWidth = 100;  // not stored: the process's preferences outlive a test
    state.notify();
    // The sidebar is placed by hand here, so its real width has to follow the width in the state.
    sidebar->setGeometry(0, 0, 100, 600);
    pump(20ms);
    ASSERT_TRUE(sidebar->isCompact());
    EXPECT_TRUE(s->isCompact());
    EXPECT_EQ(s->parentWidget(), sidebar);
    EXPECT_EQ(s->height(), 52);
    // QRect's bottom() is the last row inside. A strip at y = 60 with height 52 ends at 111, so
    // the list must start at 112.
    EXPECT_EQ(sidebar->list()->geometry().top(), s->geometry().bottom() + 1);
}

}  // namespace story_strip_test

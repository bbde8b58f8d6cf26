// The story viewer offscreen on the in-memory facade and the scripted media engine: the pure
// rules of its card, gestures and areas; what the card shows for the state's slide and clock;
// the header, areas and links; the footers, the reply bar, the menu and the viewers sheet; and
// deletion, whose confirmation belongs to the slide it was armed on.

#include "app/view_table.h"
#include "features/stories/stories.h"
#include "features/stories/text/story_text_placement.h"
#include "features/stories/viewer/story_footers.h"
#include "features/stories/viewer/story_menu.h"
#include "features/stories/viewer/story_viewer.h"
#include "features/stories/viewer/story_viewer_layout.h"
#include "features/stories/viewer/story_viewer_parts.h"
#include "features/stories/viewer/story_viewers_sheet.h"
#include "models/chat.h"
#include "models/message.h"
#include "platform/url_launcher/recording_url_launcher.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "support/toast_log.h"
#include "story_view_fixture.h"
#include "support/ui_test.h"
#include "widgets/hover_button.h"
#include "widgets/svg_icon.h"
#include "widgets/virtual_list.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace story_viewer_test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

using story_view_fixture::kChannel;
using story_view_fixture::kMe;
const QString kFire = u"\U0001F525"_s;
// Includes the variation selector U+FE0F. Reactions are compared as exact strings, so a heart
// without it would be a different reaction.
const QString kHeart = u"\u2764\uFE0F"_s;

// ---- The pure rules -------------------------------------------------------------------------

TEST(StoryViewerLayout, TheCardIsCompactBelow700AndKeepsNineBySixteenWithinTheWindow) {
    struct Case {
        QSizeF window;
        QRectF card;
        double radius;
        bool compact;
    };
    // Width is 9/16 of the height, and whichever side runs out first sets the size. 699 wide needs
    // 1242.67 of height, which 1400 has, so the rest is split above and below; with 800 of height
    // the width becomes 450. From 700 on the height stops at 760, giving 427.5, and a 500 px
    // window gives 281.25.
    const Case cases[] = {
        {{699, 1400}, {0, (1400 - 699 / 0.5625) / 2, 699, 699 / 0.5625}, 0, true},  // full width on a tall window
        {{699, 800}, {(699 - 450) / 2.0, 0, 450, 800}, 0, true},
        {{700, 900}, {(700 - 427.5) / 2, 70, 427.5, 760}, 22, false},
        {{1280, 800}, {(1280 - 427.5) / 2, 20, 427.5, 760}, 22, false},
        // A short wide window: the card never grows past the window, so header and footer show.
        {{1280, 500}, {(1280 - 281.25) / 2, 0, 281.25, 500}, 22, false},
    };
    for (const Case &c : cases) {
        const StoryCardGeometry g = storyCardGeometry(c.window);
        EXPECT_EQ(g.compact, c.compact) << c.window.width() << "x" << c.window.height();
        EXPECT_DOUBLE_EQ(g.radius, c.radius) << c.window.width() << "x" << c.window.height();
        EXPECT_NEAR(g.card.x(), c.card.x(), 1e-9) << c.window.width() << "x" << c.window.height();
        EXPECT_NEAR(g.card.y(), c.card.y(), 1e-9) << c.window.width() << "x" << c.window.height();
        EXPECT_NEAR(g.card.width(), c.card.width(), 1e-9) << c.window.width() << "x" << c.window.height();
        EXPECT_NEAR(g.card.height(), c.card.height(), 1e-9) << c.window.width() << "x" << c.window.height();
    }
    // A keyboard inset: the card sits in the room above it.
    const StoryCardGeometry phone = storyCardGeometry({390, 844}, 300);
    // 844 - 300 = 544, and 544 * 0.5625 = 306 fits into 390, so the card takes the whole height
    // left above the keyboard.
    EXPECT_NEAR(phone.card.height(), 544, 1e-9);
    EXPECT_NEAR(phone.card.bottom(), 544, 1e-9);
}

TEST(StoryViewerLayout, TapsAndFlingsAreJudgedOnExclusiveThresholds) {
    const double width = 400;
    // The border between back and forward is at 0.35 * 400 = 140: 139 still goes back and 140
    // itself already goes forward.
    EXPECT_EQ(classifyStoryTap(0.35 * width - 1, width), StoryTap::Back);
    EXPECT_EQ(classifyStoryTap(0.35 * width, width), StoryTap::Forward);

    struct Case {
        QPointF velocity;
        bool vertical;
        StoryFling fling;
    };
    // The drag's direction picks the axis that is judged, so 5000 down in a horizontal drag counts
    // for nothing. The limits themselves, 180 sideways and 700 down, do not trigger yet, and an
    // upward fling is ignored at any speed.
    const Case cases[] = {
        {{180, 0}, false, StoryFling::None},   {{-180, 0}, false, StoryFling::None},
        {{180.1, 0}, false, StoryFling::Back}, {{-180.1, 0}, false, StoryFling::Forward},
        {{0, 700}, true, StoryFling::None},    {{0, 700.1}, true, StoryFling::Close},
        {{0, -5000}, true, StoryFling::None},  {{5000, 5000}, true, StoryFling::Close},
        {{0, 5000}, false, StoryFling::None},  // a horizontal drag never closes
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyStoryFling(c.velocity, c.vertical), c.fling)
            << c.velocity.x() << "," << c.velocity.y() << (c.vertical ? " vertical" : " horizontal");
}

TEST(StoryViewerLayout, AreaChipsAreLabelledAndPlacedByTheirRelativePosition) {
    struct Case {
        StoryArea area;
        QString label;
    };
    // A given label comes first, then the address's host. An address that does not parse is shown
    // as it stands, while "mailto:" parses with an empty host and leaves just the icon and a
    // space.
    const Case cases[] = {
        {{.kind = u"mention"_s, .userId = u"u1"_s, .label = u"Мира"_s}, u"Мира"_s},
        {{.kind = u"link"_s, .url = u"https://example.com/a?b=1"_s}, u"🔗 example.com"_s},
        {{.kind = u"link"_s, .url = u"https://x.org"_s, .label = u"Сайт"_s}, u"🔗 Сайт"_s},
        {{.kind = u"link"_s, .url = u"http://[bad"_s}, u"🔗 http://[bad"_s},
        {{.kind = u"link"_s, .url = u"mailto:"_s}, u"🔗 "_s},
        {{.kind = u"mention"_s}, u"@"_s},
    };
    for (const Case &c : cases) EXPECT_EQ(storyAreaLabel(c.area), c.label) << c.area.url.toStdString();

    // The relative position spreads over the room the chip leaves free, 400 - 100 = 300 and 700 -
    // 30 = 670. So 0.5 gives (150, 335), and at 1 the chip touches the far edges without leaving
    // the card.
    const QSizeF card(400, 700);
    const QSizeF chip(100, 30);
    EXPECT_EQ(storyAreaPlacement({.x = 0, .y = 0}, card, chip), QPointF(0, 0));
    EXPECT_EQ(storyAreaPlacement({.x = 0.5, .y = 0.5}, card, chip), QPointF(150, 335));
    EXPECT_EQ(storyAreaPlacement({.x = 1, .y = 1}, card, chip), QPointF(300, 670));
}

// ---- The viewer on the state ----------------------------------------------------------------

StorySlide slide(const QString &id, const QString &bg = u"linear-gradient(160deg, #112233, #445566)"_s) {
    StorySlide s;
    s.id = id;
    s.bg = bg;
    return s;
}

// An empty name falls back to the id, so tests that do not look at names can leave it out.
StoryAuthor author(const QString &id, QList<StorySlide> slides, const QString &name = {}) {
    StoryAuthor a;
    a.id = id;
    a.name = name.isEmpty() ? id : name;
    a.slides = std::move(slides);
    return a;
}

// Runs the viewer on the fixture's state. A test fills in authors through open(), acts on the
// widgets, then compares the state with what the viewer shows.
class StoryViewerTest : public story_view_fixture::StoryViewFixture {
protected:
    StoryViewerTest() {
        // Fixes the state's time to `now`, so nothing computed from it depends on when the test
        // runs.
        state->setClock([this] { return now; });
        toasts.watch(*state);
        // Waits for the first load to finish, so that its answer cannot arrive later and replace
        // the authors a test has set.
        QCoro::waitFor(stories().loadStories());
    }
    // The viewer holds a reference to the state, which the base fixture disposes afterwards, so
    // the viewer has to go first.
    ~StoryViewerTest() override { viewer.reset(); }

    // The order matters: the authors must be in place before openStory() looks for one, and the
    // story is open before the viewer is built on it. The returned reference is good until the
    // next open().
    StoryViewer &open(QList<StoryAuthor> authors, const QString &authorId, QSize size = {1280, 800}) {
        stories().storyAuthors = std::move(authors);
        state->openStory(authorId);
        // The slide clock runs on real time: a slow run must not step on by itself.
        stories().storyTimer()->stop();
        // On a repeated open() the new viewer is built before the assignment destroys the old one,
        // so for a moment both exist on the same state.
        viewer = std::make_unique<StoryViewer>(*state, StoryViewerArgs{.media = media});
        viewer->resize(size);
        viewer->show();
        pump();
        return *viewer;
    }
    template <class W = QWidget>
    W *named(const QString &name) {
        // Returns null when there is no such child. click() checks for that; a caller that uses
        // the result directly has to check it itself.
        return viewer->findChild<W *>(name);
    }
    // A null point stands for the centre of the widget, so the exact corner (0, 0) cannot be
    // clicked through this helper. A failed assertion leaves the helper only, and the calling test
    // goes on.
    void click(QWidget *widget, QPoint at = {}) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        pump();
    }
    // The slide the state is on. StoryViewer::shownSlideId() tells what the viewer draws, and the
    // two can differ when the index is out of range.
    QString shown() {
        const StorySlide *s = stories()._curSlide();
        return s ? s->id : QString();
    }

    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    testing_support::ToastLog toasts;
    std::unique_ptr<StoryViewer> viewer;
};

TEST_F(StoryViewerTest, TheTopBandReachesTheHeaderAndTheMiddleStepsThroughSlides) {
    StoryViewer &v = open({author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s), slide(u"a3"_s)})}, u"a"_s);
    QWidget *card = v.card();
    // Above the gesture layer's band the header takes the press.
    const QPoint closeAt = v.closeButton()->mapTo(card, v.closeButton()->rect().center());
    // The tap layer starts at y = 100, so a close button above that line is not covered by it.
    ASSERT_LT(closeAt.y(), 100);
    QWidget *hit = card->childAt(closeAt);
    ASSERT_NE(hit, nullptr);
    // childAt() returns the innermost widget, which may be the icon inside the button.
    EXPECT_TRUE(hit == v.closeButton() || v.closeButton()->isAncestorOf(hit));

    StoryFlip *flip = v.flip();
    // The layer leaves 100 px free at the top for the header and 96 at the bottom for the footer,
    // 196 together.
    EXPECT_EQ(flip->geometry(), QRect(0, 100, card->width(), card->height() - 196));
    // Ten pixels from either edge are well on each side of the 35 percent border, so the first
    // click steps forward and the second back.
    click(flip, {flip->width() - 10, flip->height() / 2});
    EXPECT_EQ(shown(), u"a2"_s);
    click(flip, {10, flip->height() / 2});
    EXPECT_EQ(shown(), u"a1"_s);
    click(v.closeButton());
    EXPECT_FALSE(state->storyView.storyAuthorId);
}

TEST_F(StoryViewerTest, AHoldStopsTheFillWhereItStandsAndTheReleaseGoesOn) {
    StoryViewer &v = open({author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)})}, u"a"_s);
    StoryFlip *flip = v.flip();
    ASSERT_TRUE(v.segments()->fill());
    EXPECT_TRUE(v.segments()->fill()->running());
    QTest::mousePress(flip, Qt::LeftButton, {}, flip->rect().center());
    // The button stays down and no release is sent, so the pause can come from the hold alone.
    ASSERT_TRUE(waitUntil([&] { return stories().storyPaused; }, 2s));
    StoryFillBar *fill = v.segments()->fill();
    EXPECT_FALSE(fill->running());
    const double held = fill->value();
    // Reading the value once would not show a stop. After 200 ms a fill that was still running
    // would have moved.
    pump(200ms);
    EXPECT_EQ(fill->value(), held);
    QTest::mouseRelease(flip, Qt::LeftButton, {}, flip->rect().center());
    pump();
    EXPECT_FALSE(stories().storyPaused);
    // A fill bar built anew on resuming would start from the beginning, so the object itself is
    // compared and not just its value.
    EXPECT_EQ(v.segments()->fill(), fill) << "the same fill goes on";
    EXPECT_TRUE(fill->running());
    // The release is at half the width, which as a tap would step forward to a2.
    EXPECT_EQ(shown(), u"a1"_s) << "a hold is no tap";
    pump(60ms);
    EXPECT_GT(fill->value(), held);
}

// Times are passed in with each point, so the speed does not depend on how fast the test runs.
TEST_F(StoryViewerTest, AFastDragDownClosesAndSidewaysSteps) {
    StoryViewer &v = open({author(u"a"_s, {slide(u"a1"_s), slide(u"a2"_s)})}, u"a"_s);
    StoryFlip *flip = v.flip();
    // 60 px across in 50 ms: 1200 px/s to the left.
    flip->press({300, 200}, 1000);
    flip->move({270, 200}, 1025);
    flip->release({240, 200}, 1050);
    EXPECT_EQ(shown(), u"a2"_s);
    // Slowly down (over a second): nothing; fast down: closes.
    flip->press({200, 100}, 2000);
    // 100 px in 1000 ms is 100 px/s, far below the 700 needed to close.
    flip->move({200, 150}, 2500);
    flip->release({200, 200}, 3000);
    EXPECT_TRUE(state->storyView.storyAuthorId);
    flip->press({200, 100}, 4000);
    // 120 px in 80 ms is 1500 px/s, so this one closes.
    flip->move({200, 160}, 4040);
    flip->release({200, 220}, 4080);
    EXPECT_FALSE(state->storyView.storyAuthorId);
}

TEST_F(StoryViewerTest, TheShownSlideIsClampedAndAVideoNeedsItsAddress) {
    // Marked as a video but without an address, so there is nothing to play and no player may be
    // made for it.
    StorySlide bare = slide(u"v0"_s, u"#334455"_s);
    bare.isVideo = true;
    StorySlide clip = slide(u"v1"_s);
    clip.isVideo = true;
    clip.mediaUrl = u"/media/v1.mp4"_s;
    StoryViewer &v = open({author(u"a"_s, {bare, clip})}, u"a"_s);
    EXPECT_EQ(v.shownSlideId(), u"v0"_s);
    EXPECT_EQ(qobject_cast<StoryVideo *>(v.mediaView()), nullptr) << "no address: the background shows";

    // Written straight into the state, past its own stepping, to get an index beyond the two
    // slides. A plain field tells nobody of the change, hence the notify() below.
    stories().storyIndex = 7;
    state->notify();
    EXPECT_EQ(v.shownSlideId(), u"v1"_s) << "past the end: the last slide";
    auto *video = qobject_cast<StoryVideo *>(v.mediaView());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->objectName(), u"story-video-v1"_s);
}

TEST_F(StoryViewerTest, OnlyTheShownVideosEndMovesOn) {
    StorySlide first = slide(u"v1"_s);
    first.isVideo = true;
    first.mediaUrl = u"/media/v1.mp4"_s;
    // A copy with the same address. If players were kept by address, the second slide would go on
    // using the first one's, and the check below would catch it.
    StorySlide second = first;
    second.id = u"v2"_s;
    StoryViewer &v = open({author(u"a"_s, {first, second, slide(u"g"_s)})}, u"a"_s);
    // A QPointer turns null if the widget is deleted on advancing, so the comparison never works
    // with a dangling pointer.
    QPointer<QWidget> firstView = v.mediaView();
    state->advanceStory();
    EXPECT_EQ(v.shownSlideId(), u"v2"_s);
    EXPECT_NE(v.mediaView(), firstView.data()) << "every video slide gets a player of its own";
    // The first clip's end may be reported after the viewer has moved on. Acting on it would skip
    // v2 unseen, so the id has to match the shown slide.
    v.videoEnded(u"v1"_s);  // late
    EXPECT_EQ(shown(), u"v2"_s);
    v.videoEnded(u"v2"_s);
    EXPECT_EQ(shown(), u"g"_s);
}

TEST_F(StoryViewerTest, TextsAreScaledWithinTheViewersBounds) {
    StorySlide s = slide(u"t"_s);
    s.texts = {{.text = u"big"_s, .x = 0.2, .y = 0.3, .scale = 5}, {.text = u"small"_s, .scale = 0.1}};
    StoryViewer &v = open({author(u"a"_s, {s})}, u"a"_s);
    StoryTextLayer *layer = v.textLayer();
    ASSERT_EQ(layer->elements().size(), 2);
    // Without rotation m11 is the plain scale: 5 is cut to 3, and 0.1 is raised to 0.4.
    EXPECT_DOUBLE_EQ(layer->boxOf(0).transform.m11(), 3);
    EXPECT_DOUBLE_EQ(layer->boxOf(1).transform.m11(), 0.4);
    // The text lies over the tap layer and would otherwise swallow the taps meant for it.
    EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Drawn as an element of scale 3 is drawn.
    const auto picture = [&](double scale) {
        // The opaque background gives a solid box, so a difference in scale shows clearly in the
        // picture.
        layer->setElements({{.text = u"big"_s, .x = 0.2, .y = 0.3, .scale = scale, .bgColor = 0xFF000000}});
        return layer->grab().toImage();
    };
    EXPECT_EQ(picture(5), picture(3));
    // Shows that the picture does change with the scale below the limit; without this the equality
    // above could hold for a layer that draws nothing.
    EXPECT_NE(picture(2.5), picture(3));
}

TEST_F(StoryViewerTest, AMentionOpensTheProfileAndOnlyWebLinksLeaveForTheBrowser) {
    // Not handed to the viewer: it is enough that it exists while the chips are clicked for the
    // opened addresses to end up in `opened`.
    platform::RecordingUrlLauncher launcher;
    StorySlide s = slide(u"s"_s);
    s.areas = {{.kind = u"link"_s, .x = 0, .y = 0.2, .url = u"https://example.com/x"_s},
               {.kind = u"link"_s, .x = 0, .y = 0.3, .url = u"ftp://example.com/x"_s},
               {.kind = u"link"_s, .x = 0, .y = 0.4, .url = u"https:///nohost"_s},
               {.kind = u"link"_s, .x = 0, .y = 0.45, .url = u"mailto:a@example.com"_s},
               {.kind = u"mention"_s, .x = 0, .y = 0.5},
               {.kind = u"mention"_s, .x = 0, .y = 0.6, .userId = u"u_oleg"_s, .label = u"Олег"_s}};
    StoryViewer &v = open({author(u"a"_s, {s})}, u"a"_s);
    ASSERT_EQ(v.chips().size(), 6);
    // Just the first of these five has an effect. The others fail on the scheme (ftp, mailto), on
    // the missing host, or on the mention's missing user id.
    for (int i = 0; i < 5; ++i) click(v.chips().at(i));
    EXPECT_EQ(launcher.opened, QList<QUrl>{QUrl(u"https://example.com/x"_s)});
    EXPECT_TRUE(state->storyView.storyAuthorId) << "links keep the story open";
    EXPECT_FALSE(stories().storyPaused) << "and running";
    EXPECT_NE(state->overlays.modal, u"profile"_s);

    // Checked without pump(), so the story must be closed and the profile opened by the time the
    // click returns.
    QTest::mouseClick(v.chips().at(5), Qt::LeftButton);
    EXPECT_FALSE(state->storyView.storyAuthorId) << "closed first";
    EXPECT_EQ(state->overlays.modal, u"profile"_s);
    EXPECT_EQ(state->overlays.profileUserId, u"u_oleg"_s);
}

TEST_F(StoryViewerTest, EscapeWithTheMenuOpenClosesTheViewerAndTheNextStoryHasNoMenu) {
    stories().storyAuthors = {author(u"a"_s, {slide(u"a1"_s)}), author(u"b"_s, {slide(u"b1"_s)})};
    // Goes through the layer stack and not through open(), because what counts here is that the
    // layer is taken away and made afresh for the next story.
    LayerStack stack(*state, QList<const views::Entry *>{views::find("StoryViewer")});
    stack.resize(1280, 800);
    stack.show();
    state->openStory(u"a"_s);
    // Nothing connects this stack to the state's changes, so each change of the state needs a
    // refresh() by hand before the layers follow.
    stack.refresh();
    auto *first = dynamic_cast<StoryViewer *>(stack.layer("StoryViewer"));
    ASSERT_NE(first, nullptr);
    click(first->moreButton());
    ASSERT_NE(first->menu(), nullptr);
    EXPECT_TRUE(stories().storyPaused) << "the menu pauses the story";

    // One call closes the whole viewer and not just the menu. After the refresh the layer is gone,
    // and `first` and its menu must not be used any more.
    EXPECT_TRUE(state->closeTopOverlay());
    stack.refresh();
    EXPECT_FALSE(state->storyView.storyAuthorId);
    EXPECT_EQ(stack.layer("StoryViewer"), nullptr);

    state->openStory(u"b"_s);
    stack.refresh();
    auto *next = dynamic_cast<StoryViewer *>(stack.layer("StoryViewer"));
    ASSERT_NE(next, nullptr);
    // The open menu belongs to the viewer that was destroyed, so it must not carry over to the one
    // for the next author.
    EXPECT_FALSE(next->storyMenuOpen());
    EXPECT_EQ(next->menu(), nullptr);
}

// ---- Footers --------------------------------------------------------------------------------

TEST_F(StoryViewerTest, AReactionTapTakesTheCurrentOneBackAndTheHeartFollowsAnyReaction) {
    StorySlide s = slide(u"s1"_s);
    s.myReaction = kFire;
    StoryViewer &v = open({author(u"u_mira"_s, {s})}, u"u_mira"_s);
    // The author is neither the signed-in user nor a channel they publish as, which is what
    // selects this footer over the own one.
    ASSERT_NE(v.otherFooter(), nullptr);
    EXPECT_EQ(v.ownFooter(), nullptr);
    auto *fire = named<StoryReactionButton>(u"story-react-"_s + kFire);
    ASSERT_NE(fire, nullptr);
    EXPECT_TRUE(fire->lit());
    auto *like = named<HoverButton>(u"story-like"_s);
    // Asks the button for its icon on every call, so the answer is right even if the icon was
    // replaced after a reaction.
    auto heartFilled = [&] { return static_cast<SvgIcon *>(like->child())->args().fill; };
    EXPECT_TRUE(heartFilled()) << "any reaction fills the heart";

    // The answer has to be in place before the click, since the click itself sends the request.
    facade->reply(u"reactStory"_s, true);
    click(fire);
    // An empty reaction is how taking one back is sent.
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, QString()}));
    EXPECT_FALSE(fire->lit());
    EXPECT_FALSE(heartFilled());

    facade->reply(u"reactStory"_s, true);
    click(named(u"story-react-"_s + u"\U0001F602"_s));
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, u"\U0001F602"_s}));
    facade->reply(u"reactStory"_s, true);
    click(named(u"story-react-"_s + kFire));
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, kFire})) << "another replaces it";
    EXPECT_TRUE(heartFilled());
    facade->reply(u"reactStory"_s, true);
    // The heart is filled by the fire reaction here, so tapping it sends the empty string and not
    // a heart. With nothing set, the next tap sends kHeart.
    click(like);
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, QString()})) << "the heart takes it back";
    facade->reply(u"reactStory"_s, true);
    click(like);
    EXPECT_EQ(facade->calls(u"reactStory"_s).last(), (QVariantList{u"s1"_s, kHeart}));
}

TEST_F(StoryViewerTest, TheReplyBarSendsOneTrimmedReplyAtATimeAndKeepsAFailedOne) {
    StoryViewer &v = open({author(u"u_mira"_s, {slide(u"s1"_s)})}, u"u_mira"_s);
    StoryReplyBar *bar = v.otherFooter()->replyBar();
    QLineEdit *field = bar->field();
    EXPECT_EQ(field->placeholderText(), u"Ответить…"_s);
    field->setFocus();
    pump();
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(stories().storyPaused) << "focus pauses";

    // Spaces alone trim to nothing, so there is no send button and Enter makes no request.
    QTest::keyClicks(field, u"   "_s);
    EXPECT_FALSE(bar->sendButton()->isVisibleTo(bar));
    QTest::keyClick(field, Qt::Key_Return);
    pump();
    EXPECT_EQ(facade->callCount(u"createChat"_s), 0);

    // A reply goes out in two steps, createChat for the direct chat and then sendText into it.
    // Both need an answer for the reply to run through.
    Chat dm;
    dm.id = u"dm_mira"_s;
    facade->reply(u"createChat"_s, dm);
    facade->reply(u"sendText"_s, std::optional<Message>());  // refused
    field->setText(u"  ура  "_s);
    EXPECT_TRUE(bar->sendButton()->isVisibleTo(bar));
    // Holds the first request open, so the second Enter arrives while the reply is still under
    // way. Without the hold the first could be finished already, and the check would prove
    // nothing.
    facade->hold(u"createChat"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(bar->sending());
    facade->release(u"createChat"_s);
    ASSERT_TRUE(waitUntil([&] { return !bar->sending(); }));
    EXPECT_EQ(facade->callCount(u"createChat"_s), 1) << "two quick Enters send one reply";
    EXPECT_EQ(facade->calls(u"sendText"_s).size(), 1);
    // The spaces are cut from what is sent, while the field keeps them until the reply has gone
    // through.
    EXPECT_EQ(facade->calls(u"sendText"_s).first().at(1), u"ура"_s);
    EXPECT_EQ(field->text(), u"  ура  "_s) << "a failed reply keeps its text";
    EXPECT_TRUE(toasts.contains(u"Не удалось отправить"_s));

    Message sent;
    sent.id = u"m1"_s;
    sent.out = true;
    sent.text = u"ура"_s;
    // Answers for the second attempt, which sends the text still standing in the field.
    facade->reply(u"createChat"_s, dm);
    facade->reply(u"sendText"_s, std::optional<Message>(sent));
    click(bar->sendButton());
    ASSERT_TRUE(waitUntil([&] { return field->text().isEmpty(); }));
    EXPECT_TRUE(toasts.contains(u"Ответ отправлен"_s));
    // After a sent reply the bar gives up the focus by itself, and that is what sets the story
    // going again.
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(stories().storyPaused) << "losing the focus resumes";
}

TEST_F(StoryViewerTest, TheMenuOffersWhatTheStoryAllows) {
    StorySlide pinned = slide(u"p"_s);
    pinned.pinned = true;
    stories().storyAuthors = {author(kMe, {slide(u"m"_s)}), author(kChannel, {pinned}),
                              author(u"u_mira"_s, {slide(u"o"_s)})};
    struct Case {
        QString author;
        QStringList labels;
    };
    // The fixture's quota lists kChannel as a channel to publish as, so its story is treated as
    // the user's own. Its slide is pinned already, hence the row to unpin.
    const Case cases[] = {
        {kMe, {u"Закрепить в профиле"_s, u"Архив историй"_s, u"Отмена"_s}},
        {kChannel, {u"Открепить из профиля"_s, u"Отмена"_s}},  // a channel published as: no archive
        {u"u_mira"_s, {u"Пожаловаться"_s, u"Отмена"_s}},
    };
    for (const Case &c : cases) {
        // The list is passed by value, so a copy exists before open() overwrites the very field it
        // was taken from.
        open(stories().storyAuthors, c.author);
        viewer->openMenu();
        // Stops here when there is no menu, as the next line dereferences it. The loop ends on
        // u_mira's story, on which the reporting below relies.
        ASSERT_NE(viewer->menu(), nullptr) << c.author.toStdString();
        EXPECT_EQ(viewer->menu()->labels(), c.labels) << c.author.toStdString();
    }

    // Reporting keeps the menu open and asks for a reason; "Отмена" then resumes.
    StoryMenu *menu = viewer->menu();
    ASSERT_FALSE(menu->rows().isEmpty());
    EXPECT_TRUE(menu->rows().first()->danger());
    EXPECT_TRUE(stories().storyPaused);
    click(menu->rows().first());
    // The reasons replace the rows inside the same menu, so the pointer stays good and the story
    // stays paused in between.
    ASSERT_EQ(viewer->menu(), menu);
    EXPECT_EQ(menu->labels(),
              (QStringList{u"Что не так с историей?"_s, u"Спам"_s, u"Мошенничество"_s, u"Оскорбления или травля"_s,
                           u"Незаконный контент"_s, u"Выдаёт себя за другого"_s, u"Другое"_s, u"Отмена"_s}));
    // The last row cancels the report as a whole: the menu closes, the story goes on and nothing
    // is sent.
    click(menu->rows().last());
    EXPECT_EQ(viewer->menu(), nullptr);
    EXPECT_FALSE(viewer->storyMenuOpen());
    EXPECT_FALSE(stories().storyPaused);
    EXPECT_EQ(facade->callCount(u"reportStory"_s), 0);

    viewer->openMenu();
    // Opened anew, the menu starts from its first page again, so the first row is the report row
    // and not the question.
    click(viewer->menu()->rows().first());
    facade->reply(u"reportStory"_s, true);
    // The question takes row 0 and spam row 1, so this is the second reason. What is sent is its
    // code, "scam", and not the label.
    click(viewer->menu()->rows().at(2));  // "Мошенничество"
    EXPECT_EQ(facade->calls(u"reportStory"_s), (QList<QVariantList>{{u"o"_s, u"scam"_s}}));
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(u"Жалоба отправлена"_s); }));
}

TEST_F(StoryViewerTest, TheArchiveRowEndsTheViewerItLivesInAndOpensTheArchive) {
    // As in the window, the layer goes the moment the story closes, in the middle of the tap.
    stories().storyAuthors = {author(kMe, {slide(u"m"_s)})};
    LayerStack stack(*state, QList<const views::Entry *>{views::find("StoryViewer")});
    // Makes the stack refresh from inside the click, so the viewer goes while its own menu row is
    // still handling it. With the stack as context the connection ends when the stack does.
    QObject::connect(state.get(), &AppState::changed, &stack, [&stack] { stack.refresh(); });
    stack.resize(1280, 800);
    stack.show();
    state->openStory(kMe);
    auto *shown = dynamic_cast<StoryViewer *>(stack.layer("StoryViewer"));
    ASSERT_NE(shown, nullptr);
    shown->openMenu();
    ASSERT_EQ(shown->menu()->labels().at(1), u"Архив историй"_s);
    // Sent directly through QTest with no use of the row afterwards. From here on `shown` points
    // to a viewer that no longer exists.
    QTest::mouseClick(shown->menu()->rows().at(1), Qt::LeftButton);
    pump();
    EXPECT_EQ(stack.layer("StoryViewer"), nullptr);
    EXPECT_FALSE(state->storyView.storyAuthorId);
    EXPECT_TRUE(state->storyView.storyArchiveOpen);
    // The archive is requested once, although the viewer that asked for it has been removed.
    EXPECT_EQ(facade->callCount(u"getStoryArchive"_s), 1);
}

TEST_F(StoryViewerTest, TheViewersSheetTellsLoadingFailureAndEmptinessApart) {
    StorySlide mine = slide(u"m1"_s);
    mine.views = 3;
    StoryViewer &v = open({author(kMe, {mine})}, kMe);
    // Keeps the request open, so the loading note can be seen before any answer comes.
    facade->hold(u"getStoryViewers"_s);
    click(named(u"story-views"_s));
    ASSERT_NE(v.viewersSheet(), nullptr);
    EXPECT_EQ(v.viewersSheet()->note(), u"Загружаем…"_s);
    EXPECT_TRUE(stories().storyPaused);
    facade->release(u"getStoryViewers"_s);  // answers none: failed
    ASSERT_TRUE(waitUntil([&] { return v.viewersSheet()->note() == u"Не удалось загрузить"_s; }));

    // An empty list means loaded with no viewers, which differs from having no list at all, the
    // case that reads as a failure above. It is set directly, so notify() has to follow.
    stories().storyViewers = QList<StoryViewerInfo>{};
    state->notify();
    EXPECT_EQ(v.viewersSheet()->note(), u"Пока нет просмотров"_s);
    stories().storyViewers = QList<StoryViewerInfo>{{.id = u"u1"_s, .name = u"Мира"_s}};
    state->notify();
    EXPECT_EQ(v.viewersSheet()->note(), QString());
    EXPECT_TRUE(v.viewersSheet()->list()->isVisibleTo(v.viewersSheet()));
    // The sheet's height is limited to 420 px, even in a window 800 px high.
    EXPECT_LE(v.viewersSheet()->sheetRect().height(), 420);

    click(named(u"story-viewers-close"_s));
    EXPECT_EQ(v.viewersSheet(), nullptr);
    EXPECT_FALSE(stories().storyPaused);

    // A reaction goes before the heart: with both set the emoji alone is shown, and a plain like
    // gives the heart.
    EXPECT_EQ(storyViewerMark({.liked = true, .reaction = kFire}), (StoryViewerMark{.emoji = kFire}));
    EXPECT_EQ(storyViewerMark({.liked = true}), (StoryViewerMark{.heart = true}));
    EXPECT_EQ(storyViewerMark({}), StoryViewerMark{});
}

// ---- Deletion -------------------------------------------------------------------------------

TEST_F(StoryViewerTest, TheDeleteConfirmationBelongsToTheSlideItWasArmedOn) {
    StoryViewer &v = open({author(kMe, {slide(u"o1"_s), slide(u"o2"_s), slide(u"o3"_s)})}, kMe);
    // The footer and the confirm button are looked up once and used across slide changes, so the
    // test counts on both being kept and updated, not rebuilt.
    StoryOwnFooter *footer = v.ownFooter();
    ASSERT_NE(footer, nullptr);
    auto *confirm = named(u"story-delete-confirm"_s);

    // Armed, then the slide changes: the pill goes and deletes nothing.
    click(named(u"story-delete"_s));
    EXPECT_TRUE(footer->armed());
    EXPECT_TRUE(confirm->isVisibleTo(footer));
    EXPECT_TRUE(stories().storyPaused) << "arming pauses";
    // Steps on directly, as a tap would, while the question is still open. If it stayed armed, the
    // next confirm would delete o2, which nobody was asked about.
    state->advanceStory();
    EXPECT_EQ(shown(), u"o2"_s);
    EXPECT_FALSE(footer->armed());
    EXPECT_FALSE(confirm->isVisibleTo(footer));

    // Armed: the clock is paused, so its timer moves nothing.
    click(named(u"story-delete"_s));
    // The real timer was stopped in open(), so its action is called by hand. The pause from arming
    // must hold it back, or the slide would change under the open question.
    stories().fireStoryTimer();
    EXPECT_EQ(shown(), u"o2"_s);
    EXPECT_TRUE(footer->armed());
    EXPECT_EQ(facade->callCount(u"deleteStory"_s), 0);

    facade->reply(u"deleteStory"_s, true);
    click(confirm);
    // Names o2, the slide shown when it was armed the second time, and not o1, where it was armed
    // first.
    EXPECT_EQ(facade->calls(u"deleteStory"_s), (QList<QVariantList>{{u"o2"_s}}));
    ASSERT_TRUE(waitUntil([&] { return toasts.contains(u"История удалена"_s); }));
    // With o2 gone the viewer goes on to the slide after it instead of closing or going back to
    // o1.
    EXPECT_EQ(shown(), u"o3"_s);

    // The cross disarms and resumes.
    click(named(u"story-delete"_s));
    click(named(u"story-delete-cancel"_s));
    // Cancelling undoes both effects of arming, the open question and the pause.
    EXPECT_FALSE(footer->armed());
    EXPECT_FALSE(stories().storyPaused);
}

}  // namespace story_viewer_test

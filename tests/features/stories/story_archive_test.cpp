// The story archive panel on the in-memory facade: its notes while loading and for an empty or
// failed archive, the tiles' labels and pictures, tiles that play nothing, and a story played
// from the grid above the panel that gives the grid back, changed, when it closes.

#include "app/view_table.h"
#include "features/stories/archive/story_archive_panel.h"
#include "features/stories/viewer/story_viewer.h"
#include "features/stories/viewer/story_viewer_parts.h"
#include "state/app_state.h"
#include "state/story_state.h"
#include "support/ui_test.h"
#include "story_view_fixture.h"
#include "widgets/hover_button.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace story_archive_test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testing_support::pump;
using testing_support::waitUntil;

using story_view_fixture::kMe;

// Tests the archive at three levels: the label and picture of one slide, a panel built directly on
// the state, and a LayerStack in which the viewer opens above the panel. The fixture supplies the
// state, the facade, the media and the engine that counts players. Where the facade is used, its
// answer is held or set before the state asks for it. In the stack the state changes first and
// stack.refresh() then brings the layers into line, so the layers are read after a refresh. Slides
// made here have just an id and a background, which leaves them unpinned, active and with no
// views.
StorySlide slide(const QString &id, const QString &bg = u"#223344"_s) {
    StorySlide s;
    s.id = id;
    s.bg = bg;
    return s;
}

TEST(StoryArchiveTile, TheLabelJoinsItsPartsAndAVideoWithoutThumbnailShowsItsBackground) {
    // All marks at once fix their order: pin, video, state, views. The plain slide below shows
    // which parts are left out when unset, the pin and the video mark, and which stay, the state
    // and the views even at 0.
    StorySlide s = slide(u"a"_s);
    s.pinned = true;
    s.isVideo = true;
    s.expired = true;
    s.views = 12;
    EXPECT_EQ(storyArchiveLabel(s), u"📌 ▶ Истекла 👁 12"_s);
    EXPECT_EQ(storyArchiveLabel(slide(u"b"_s)), u"Активна 👁 0"_s);

    // The background of this video is the clip itself. It is the picture until a thumbnail is set,
    // and then the thumbnail takes its place.
    StorySlide video = slide(u"v"_s, u"/media/v.mp4"_s);
    video.isVideo = true;
    EXPECT_EQ(storyArchivePicture(video), u"/media/v.mp4"_s);
    video.thumbUrl = u"/media/v.jpg"_s;
    EXPECT_EQ(storyArchivePicture(video), u"/media/v.jpg"_s);
    StorySlide picture = slide(u"p"_s, u"/media/p.jpg"_s);
    picture.thumbUrl = u"/media/ignored.jpg"_s;
    EXPECT_EQ(storyArchivePicture(picture), u"/media/p.jpg"_s) << "only videos use the thumbnail";
}

class StoryArchiveTest : public story_view_fixture::StoryViewFixture {
protected:
    // The author carries the user's own id, which is what makes the viewer treat the slides as the
    // user's own and show the owner's footer.
    StoryAuthor archive(QList<StorySlide> slides) {
        StoryAuthor a;
        a.id = kMe;
        a.name = u"Я"_s;
        a.slides = std::move(slides);
        return a;
    }
};

TEST_F(StoryArchiveTest, ThePanelSaysLoadingUntilTheAnswerAndEmptyForAFailure) {
    // Held back so that the loading note can be seen; otherwise the answer might be there before
    // the first check.
    facade->hold(u"getStoryArchive"_s);
    state->openStoryArchive();
    StoryArchivePanel panel(*state, {.media = media});
    panel.resize(1280, 800);
    panel.show();
    EXPECT_EQ(panel.note(), u"Загружаем…"_s);
    EXPECT_TRUE(panel.tiles().isEmpty());
    facade->release(u"getStoryArchive"_s);  // answers none: the load failed
    // Waits for any change of the note, not for the expected text, so a wrong note is reported by
    // the comparison below instead of a timeout.
    ASSERT_TRUE(waitUntil([&] { return panel.note() != u"Загружаем…"_s; }));
    EXPECT_EQ(panel.note(), u"Здесь будут ваши истории"_s);

    facade->reply(u"getStoryArchive"_s, std::optional<StoryAuthor>(archive({slide(u"a"_s), slide(u"b"_s)})));
    // Opening again is what asks the facade a second time. The same panel has to follow, from the
    // empty note to the tiles.
    state->closeStoryArchive();
    state->openStoryArchive();
    ASSERT_TRUE(waitUntil([&] { return panel.tiles().size() == 2; }));
    EXPECT_EQ(panel.note(), QString());
    EXPECT_EQ(panel.tile(1)->objectName(), u"story-archive-1"_s);
    EXPECT_LE(panel.panelRect().width(), 520);
    EXPECT_LE(panel.panelRect().height(), 720);
    // Three columns of 9:16 tiles.
    const QRect tile = panel.tile(0)->geometry();
    // 9 / 16 = 0.5625, with some tolerance because tile sizes are whole pixels.
    EXPECT_NEAR(double(tile.width()) / tile.height(), 0.5625, 0.01);
    // Three tiles must leave some width over for the space around them.
    EXPECT_LT(tile.width() * 3, panel.panelRect().width());

    // A small window limits the panel.
    panel.resize(400, 500);
    EXPECT_LE(panel.panelRect().width(), 400);
    EXPECT_LE(panel.panelRect().height(), 500);
}

TEST_F(StoryArchiveTest, TilesOfClipsPlayNothing) {
    StorySlide audio = slide(u"au"_s, u"/media/song.mp3"_s);
    StorySlide video = slide(u"vi"_s, u"/media/walk.mp4"_s);
    video.isVideo = true;
    // Written straight into the state, past the facade, so the tiles are there as soon as the
    // panel is built and no wait is needed.
    state->storyView.storyArchiveOpen = true;
    state->stories().archiveAuthor = archive({audio, video});
    StoryArchivePanel panel(*state, {.media = media});
    panel.resize(1280, 800);
    panel.show();
    ASSERT_EQ(panel.tiles().size(), 2);
    // Gives a player that starts late the time to appear; a count taken at once could be zero for
    // the wrong reason.
    pump(200ms);
    EXPECT_EQ(engine.playersMade, 0);
}

TEST_F(StoryArchiveTest, ATilePlaysAboveTheGridAndClosingGivesTheChangedGridBack) {
    StorySlide second = slide(u"b"_s);
    second.views = 5;
    facade->reply(u"getStoryArchive"_s, std::optional<StoryAuthor>(archive({slide(u"a"_s), second})));
    // The panel comes first and the viewer second, which puts the viewer on top.
    LayerStack stack(*state, QList<const views::Entry *>{views::find("StoryArchivePanel"), views::find("StoryViewer")});
    stack.resize(1280, 800);
    stack.show();
    state->openStoryArchive();
    stack.refresh();
    // This pointer is used to the end of the case, which relies on the panel staying alive under
    // the viewer while that opens and closes.
    auto *panel = dynamic_cast<StoryArchivePanel *>(stack.layer("StoryArchivePanel"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return panel->tiles().size() == 2; }));

    // The click only changes the state; the refresh makes the viewer. The viewer is looked up anew
    // each time and is null if none opened, so the callers check it first.
    const auto play = [&](int i) {
        QTest::mouseClick(panel->tile(i), Qt::LeftButton);
        stack.refresh();
        return dynamic_cast<StoryViewer *>(stack.layer("StoryViewer"));
    };
    // The close button, after pinning the slide.
    StoryViewer *viewer = play(1);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(stack.visibleLayers(), (QStringList{u"StoryArchivePanel"_s, u"StoryViewer"_s}));
    EXPECT_EQ(viewer->shownSlideId(), u"b"_s);
    ASSERT_NE(viewer->ownFooter(), nullptr) << "the archive is the user's own";
    facade->reply(u"setStoryPinned"_s, true);
    // Runs the coroutine to its end, so the pin is set before the viewer closes.
    QCoro::waitFor(state->stories().toggleCurrentStoryPinned());
    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    stack.refresh();
    EXPECT_EQ(stack.visibleLayers(), QStringList{u"StoryArchivePanel"_s});
    ASSERT_EQ(panel->tiles().size(), 2);
    // The archive was loaded with this slide unpinned and is not asked for again, so the mark can
    // only come from the change made in the viewer.
    EXPECT_TRUE(panel->tile(1)->accessibleName().startsWith(u"📌"_s)) << panel->tile(1)->accessibleName().toStdString();

    // A swipe down.
    viewer = play(0);
    ASSERT_NE(viewer, nullptr);
    // 200 pixels straight down between press and release, with no sideways movement that could
    // count as turning to another story.
    viewer->flip()->press({100, 100}, 0);
    viewer->flip()->release({100, 300}, 50);
    stack.refresh();
    EXPECT_EQ(stack.visibleLayers(), QStringList{u"StoryArchivePanel"_s});

    // Past the last slide, after deleting the first.
    viewer = play(0);
    ASSERT_NE(viewer, nullptr);
    facade->reply(u"deleteStory"_s, true);
    QCoro::waitFor(state->stories().deleteCurrentStory());
    stack.refresh();
    // One of the two slides is left, so the viewer must stay open. Advancing from that last slide
    // is what closes it.
    ASSERT_NE(stack.layer("StoryViewer"), nullptr);
    state->advanceStory();
    stack.refresh();
    EXPECT_EQ(stack.visibleLayers(), QStringList{u"StoryArchivePanel"_s});
    ASSERT_EQ(panel->tiles().size(), 1) << "the deletion shows in the grid";

    // The backdrop closes the viewer too; the archive is not in the Escape chain.
    viewer = play(0);
    ASSERT_NE(viewer, nullptr);
    // A point near the corner, outside the story itself, so the click lands on the backdrop.
    QTest::mouseClick(viewer, Qt::LeftButton, {}, {5, 5});
    stack.refresh();
    EXPECT_EQ(stack.visibleLayers(), QStringList{u"StoryArchivePanel"_s});
    EXPECT_FALSE(state->closeTopOverlay());
    EXPECT_TRUE(state->storyView.storyArchiveOpen);
}

}  // namespace story_archive_test

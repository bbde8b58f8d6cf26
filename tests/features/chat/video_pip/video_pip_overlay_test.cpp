// The in-window picture-in-picture card on the scripted engine: its geometry rows, the resume,
// the gate dropping the picture and the restart from zero, the muted start, taps on the faded
// controls, the drag to the nearest corner and the end of the video.

#include "features/chat/video_pip/video_pip_overlay.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "support/ui_test.h"

#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace video_pip_overlay_test {

using testing_support::pump;
using namespace std::chrono;

namespace {

// Serves both as the prefix of signed addresses and as the service base given to the overlay.
constexpr char kBase[] = "https://svc.example";

// Never suspends, so the signed address is ready as soon as the task is called and no test has to
// wait for it.
QCoro::Task<QString> signNow(QString url) { co_return QString(kBase) + url + "?sig=1"; }

// The card is 300 px wide. An unknown size falls back to 16:9, 300 * 9 / 16 = 168.75; a 1080 by
// 1920 video would need 533 and is cut to 420; 400 by 100 would give 75 and is raised to 90.
TEST(VideoPipGeometry, Rows) {
    EXPECT_DOUBLE_EQ(video_pip::cardHeight(0, 0), 168.75);
    EXPECT_DOUBLE_EQ(video_pip::cardHeight(1080, 1920), 420);
    EXPECT_DOUBLE_EQ(video_pip::cardHeight(400, 100), 90);
    const QSizeF area(1000, 700);
    const double h = video_pip::cardHeight(1920, 1080);
    // Corners are numbered top left, top right, bottom left, bottom right. The last is 1000 - 300
    // - 14 = 686 across and 700 - 168.75 - 14 = 517.25 down.
    EXPECT_EQ(video_pip::restingPoints(area, h)[3], QPointF(686, 517.25));
    // Corners 0 and 2 are equally far across, but 300 is 246 px from the top rest at 54 and 217.25
    // px from the bottom one, so 2 wins.
    EXPECT_EQ(video_pip::nearestCorner(QPointF(300, 300), area, h), 2);
    EXPECT_EQ(video_pip::restingPoints(area, h)[2], QPointF(14, 517.25));
    // A drag lifts the card to 14 from the top; a top corner rests at 54.
    EXPECT_EQ(video_pip::clampPos(QPointF(400, -50), area, h), QPointF(400, 14));
    EXPECT_EQ(video_pip::restingPoints(area, h)[0].y(), 54);
    // Narrower than 328: x = 14 in every corner.
    for (const QPointF &p : video_pip::restingPoints(QSizeF(320, 700), h))
        EXPECT_EQ(video_pip::clampPos(p, QSizeF(320, 700), h).x(), 14);
    // Equally far from corners 1 and 3: 1.
    const QPointF mid(686, (54 + 517.25) / 2);
    EXPECT_EQ(video_pip::nearestCorner(mid, area, h), 1);
}

// Holds a fake engine, a real gate and a bare host widget. Tests call make() for an overlay, then
// play the engine's part through player().
struct OverlayFixture : ::testing::Test {
    OverlayFixture() { state = std::make_unique<AppState>(); }
    // The overlay works on the state, so it has to go before the state is disposed.
    ~OverlayFixture() override {
        overlay.reset();
        state->dispose();
    }
    // Drops the previous overlay first, so a test may call this repeatedly. The viewer's state,
    // videoMuted included, has to be set before the call, since the new overlay starts from it.
    VideoPipOverlay &make(VideoResume resume = {.position = seconds(42), .playing = true}) {
        overlay.reset();
        MediaFile file;
        file.name = "v.mp4";
        file.kind = "video";
        file.url = "/media/v.mp4";
        file.w = 1920;
        file.h = 1080;
        state->viewer.videoPip = VideoPipData{.file = file, .resume = resume};
        VideoMedia media{.engine = &engine, .gate = &gate, .playable = signNow, .serviceBase = kBase};
        media.yieldAudio = [this] { ++yields; };
        overlay = std::make_unique<VideoPipOverlay>(*state, &host, media);
        host.resize(1000, 700);
        // No layout sizes the overlay, so it gets the host's size by hand; the expected corner
        // positions are computed from this 1000 by 700 area.
        overlay->resize(1000, 700);
        host.show();
        pump();
        return *overlay;
    }
    // Gives the newest player, so the result changes after make() or after the gate is released.
    // Keep the pointer to compare an old player with a new one.
    platform::FakePlayer *player() const { return engine.last(); }

    platform::FakeMediaEngine engine;
    MediaGate gate;
    std::unique_ptr<AppState> state;
    QWidget host;
    std::unique_ptr<VideoPipOverlay> overlay;
    int yields = 0;
};

TEST_F(OverlayFixture, RestsBottomRightAndResumesOnce) {
    VideoPipOverlay &o = make({.position = seconds(42), .playing = false});
    EXPECT_EQ(o.cardRect().topLeft(), QPointF(686, 517.25));
    ASSERT_NE(player(), nullptr);
    EXPECT_FALSE(player()->calls.contains("playing"));
    player()->calls.clear();
    // The resume waits for the duration: 42 s becomes a seek in milliseconds, and the pause
    // follows because the video was not playing. A second duration must not seek again.
    player()->emitDuration(seconds(90));
    EXPECT_EQ(player()->calls, (QStringList{"seek:42000", "pause"}));
    player()->calls.clear();
    player()->emitDuration(seconds(91));
    EXPECT_TRUE(player()->calls.isEmpty());
}

TEST_F(OverlayFixture, TheGateDropsThePictureKeepsTheCardAndRestartsFromZero) {
    VideoPipOverlay &o = make();
    player()->emitDuration(seconds(90));
    // Read again after the gate has closed, to see that this very player was disposed.
    platform::FakePlayer *first = player();
    gate.hold();
    EXPECT_TRUE(first->disposed);
    EXPECT_FALSE(o.pictureShown());
    EXPECT_TRUE(o.card()->isVisible());
    gate.release();
    pump();
    ASSERT_NE(player(), first);
    EXPECT_TRUE(o.pictureShown());
    player()->emitDuration(seconds(90));
    // The resume was used up by the first player, so its replacement gets no seek and begins at
    // zero.
    EXPECT_FALSE(player()->calls.contains("seek:42000"));
    EXPECT_EQ(engine.alive(), 1);
}

TEST_F(OverlayFixture, AMutedStartDoesNotYield) {
    state->viewer.videoMuted = true;
    make();
    player()->emitPlaying(true);
    EXPECT_EQ(yields, 0);
    state->viewer.videoMuted = false;
    make();
    player()->emitPlaying(true);
    // make() does not reset the counter, so 1 is the total of both starts: none from the muted one
    // and one from the other.
    EXPECT_EQ(yields, 1);
}

TEST_F(OverlayFixture, FadedControlsStillTakeTaps) {
    VideoPipOverlay &o = make();
    EXPECT_EQ(o.controlsOpacity(), 0);
    player()->calls.clear();
    QTest::mouseClick(o.centreButton(), Qt::LeftButton);
    // The fake player only records the call. The tooltip therefore still offers to play until
    // emitPlaying() reports the change.
    EXPECT_EQ(player()->calls, QStringList{"playOrPause"});
    EXPECT_EQ(o.centreButton()->toolTip(), "Воспроизвести");
    player()->emitPlaying(true);
    player()->emitPosition(seconds(12));
    EXPECT_EQ(o.centreButton()->toolTip(), "Пауза") << "the label follows the playing state";
    EXPECT_EQ(o.centreButton()->accessibleName(), "Пауза");
    // Expanding closes the card and leaves the last reported position and playing state for the
    // viewer, here 12 s and playing.
    QTest::mouseClick(o.expandButton(), Qt::LeftButton);
    pump();
    EXPECT_FALSE(state->viewer.videoPip);
    ASSERT_TRUE(state->viewer.viewerResume);
    EXPECT_EQ(state->viewer.viewerResume->position, seconds(12));
    EXPECT_TRUE(state->viewer.viewerResume->playing);
    VideoPipOverlay &again = make();
    QTest::mouseClick(again.closeButton(), Qt::LeftButton);
    pump();
    EXPECT_FALSE(state->viewer.videoPip);
}

// Counts the paint events of the widget it is installed on, not those of its children. Returning
// false lets the event go on to the widget.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(OverlayFixture, AFrameAndThePositionRepaintNothingUnderTheCard) {
    // The host's content lies beside the overlay, under it: the chat pane.
    auto *pane = new QWidget(&host);
    pane->setAutoFillBackground(true);
    // make() shows the host and the pane with it; a child added to a visible parent would stay
    // hidden and receive no paint events.
    VideoPipOverlay &o = make();
    pane->setGeometry(host.rect());
    pane->lower();
    // Six seconds over 300 px: every 40 ms tick moves the progress line by 2 px.
    player()->emitDuration(seconds(6));
    player()->emitPlaying(true);
    player()->emitPosition(seconds(3));
    platform::FakeVideoSurface *surface = engine.surfaces.last();
    ASSERT_NE(surface, nullptr);
    // The card's height of 168.75 is rounded up to whole pixels.
    EXPECT_EQ(surface->target, QSize(300, 169));
    surface->pushFrame();
    // Lets the first frame's repaints finish before the filters are installed, so that they are
    // not counted.
    pump();
    PaintCount under, a, b, c;
    pane->installEventFilter(&under);
    host.installEventFilter(&a);
    o.installEventFilter(&b);
    o.card()->installEventFilter(&c);
    for (int i = 1; i <= 4; ++i) {
        surface->pushFrame();
        player()->emitPosition(seconds(3) + milliseconds(40 * i));
        // Pumping inside the loop lets each tick repaint separately instead of merging all four
        // into one.
        pump();
    }
    EXPECT_EQ(under.paints, 0);
    EXPECT_EQ(a.paints, 0);
    EXPECT_EQ(b.paints, 0);
    EXPECT_EQ(c.paints, 0);
    // The line followed the ticks: from 150 px at three seconds to 158 px.
    const QImage shown = o.card()->grab().toImage();
    const int line = shown.height() - 1;
    // The last position is 3.16 s, and 3.16 / 6 * 300 = 158. Pixel 154 is white only if the line
    // moved on from 150, and 162 lies beyond its end.
    EXPECT_EQ(shown.pixelColor(154, line), QColor(Qt::white));
    EXPECT_NE(shown.pixelColor(162, line), QColor(Qt::white));
    delete pane;
}

TEST_F(OverlayFixture, ADragSnapsToTheNearestCornerAndTheEndCloses) {
    VideoPipOverlay &o = make();
    o.dragStart();
    // dragUpdate() takes an offset, not a position, so subtracting the resting point puts the card
    // at exactly (300, 300).
    o.dragUpdate(QPointF(300, 300) - o.cardRect().topLeft());
    EXPECT_EQ(o.cardRect().topLeft(), QPointF(300, 300));
    o.dragEnd();
    EXPECT_EQ(o.corner(), 2);
    // Checks the destination and not the card's rectangle, which may still be on its way there.
    EXPECT_EQ(o.target(), QPointF(14, 517.25));
    o.dragStart();
    // Measured from the rest at corner 2 this reaches (514, 117.25), which is nearest to corner 1,
    // so the check below fails if a cancel is treated as a drop.
    o.dragUpdate(QPointF(500, -400));
    o.dragCancel();
    EXPECT_EQ(o.corner(), 2);
    player()->emitCompleted();
    pump();
    EXPECT_FALSE(state->viewer.videoPip);
}

}  // namespace

}  // namespace video_pip_overlay_test

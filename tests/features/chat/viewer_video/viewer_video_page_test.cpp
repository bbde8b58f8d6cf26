// The viewer's video page on the scripted engine: the resume, the end of the clip, the tap zones,
// the speed menu swallowing a tap, the gate and its restart from zero, the muted start, seeks,
// one player when the gate flips during the signing, a failed open that stops the spinner, and
// the control bar's rules (times, widths, presets, volume and mute, seek drags).

#include "features/chat/viewer_video/viewer_video_controls.h"
#include "features/chat/viewer_video/viewer_video_page.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/media_player/video_view.h"
#include "state/app_state.h"
#include "state/media_gate.h"
#include "support/ui_test.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QCoro/QCoroSignal>
#include <QTest>

#include <gtest/gtest.h>

namespace viewer_video_page_test {

using testing_support::pump;
using namespace std::chrono;

namespace {

// Both the prefix that the fake signings put before a path and the service base given to the page,
// so the addresses they make pass its check.
constexpr char kBase[] = "https://svc.example";

// Never suspends, and a QCoro task starts running when it is called, so the address is ready as
// soon as the call returns.
QCoro::Task<QString> signNow(QString url) { co_return QString(kBase) + url + "?sig=1"; }

// A signing that waits until the test releases it.
class HeldSigning : public QObject {
    Q_OBJECT
public:
    // Resumes every signing that waits at this moment, not just one; the gate test relies on that
    // to finish two starts together.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// Both parameters are taken by value because the coroutine outlives the call, and its frame must
// hold its own copies while it is suspended. With no object to wait for, it signs at once.
QCoro::Task<QString> signWhenReleased(QPointer<HeldSigning> held, QString url) {
    if (held) co_await qCoro(held.data(), &HeldSigning::released);
    co_return QString(kBase) + url + "?sig=1";
}

// The default is a 16:9 picture. A size of 0 × 0 stands for a file whose size is not known until
// the engine reports one.
MediaFile video(qint64 w = 640, qint64 h = 360) {
    MediaFile f;
    f.name = "v.mp4";
    f.kind = "video";
    f.url = "/media/v.mp4";
    f.w = w;
    f.h = h;
    return f;
}

struct PageFixture : ::testing::Test {
    PageFixture() { state = std::make_unique<AppState>(); }
    // The page goes first: it holds raw pointers to the state, the engine and the gate, and
    // callbacks that capture the fixture. Only then may the state be disposed.
    ~PageFixture() override {
        page.reset();
        state->dispose();
    }
    // Builds a page at 1000 × 500 and pumps, so the signing and the open have run by the time it
    // returns. An earlier page is destroyed first, which invalidates references to it. `playable`
    // and the state's video settings are read here or during the start, so a test changes them
    // before the call. The counters run on from page to page.
    ViewerVideoPage &make(MediaFile file = video(), std::optional<VideoResume> resume = std::nullopt,
                          QWidget *parent = nullptr) {
        page.reset();
        ViewerVideoPageArgs args;
        args.item = ViewerItem{.file = std::move(file)};
        args.resume = resume;
        args.state = state.get();
        args.media = VideoMedia{.engine = &engine, .gate = &gate, .playable = playable, .serviceBase = kBase};
        args.media.yieldAudio = [this] { ++yields; };
        args.onAttach = [this](ViewerVideoHandle *h) { attached = h; };
        args.onDetach = [this](ViewerVideoHandle *) { ++detaches; };
        args.onActivity = [this] { ++activity; };
        args.onClose = [this] { ++closes; };
        args.onToggleFullscreen = [this] { ++fullscreens; };
        page = std::make_unique<ViewerVideoPage>(std::move(args), parent);
        page->resize(1000, 500);
        pump();
        return *page;
    }
    // The player made last, possibly one already disposed; a test that needs an earlier player
    // keeps its pointer.
    platform::FakePlayer *player() const { return engine.last(); }

    platform::FakeMediaEngine engine;
    MediaGate gate;
    std::unique_ptr<AppState> state;
    std::function<QCoro::Task<QString>(QString)> playable = signNow;
    std::unique_ptr<ViewerVideoPage> page;
    ViewerVideoHandle *attached = nullptr;
    int detaches = 0, activity = 0, closes = 0, fullscreens = 0, yields = 0;
};

TEST_F(PageFixture, StartsOnTheSignedAddressAttachedAndBuffering) {
    ViewerVideoPage &p = make();
    EXPECT_EQ(attached, static_cast<ViewerVideoHandle *>(&p));
    ASSERT_NE(player(), nullptr);
    // Opening has to be the first call on the player, and the address must be the signed one
    // rather than the bare path in the file.
    EXPECT_EQ(player()->calls.value(0), "open:" + QString(kBase) + "/media/v.mp4?sig=1");
    EXPECT_TRUE(player()->calls.contains("playing"));
    EXPECT_TRUE(p.buffering());
    EXPECT_TRUE(p.spinner()->isVisibleTo(&p));
    page.reset();
    EXPECT_EQ(detaches, 1);
    // Destroying the page must also release its player, not only hand back the handle.
    EXPECT_EQ(engine.alive(), 0);
}

TEST_F(PageFixture, ResumeSeeksOnceAtTheFirstDurationAndKeepsItsPlayState) {
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        ViewerVideoPage &p = make(video(), VideoResume{.position = seconds(42), .playing = playing});
        platform::FakePlayer *fake = player();
        EXPECT_EQ(fake->calls.contains("playing"), playing);
        // Engines can report a zero duration before the real one is known. A seek at that point
        // would be lost, so the resume must not be used up on it.
        fake->emitDuration(seconds(0));
        EXPECT_FALSE(fake->calls.contains("seek:42000"));
        fake->calls.clear();
        // The first real duration triggers the seek to 42 s, and a clip that was paused is paused
        // again after it. The order is part of the check.
        fake->emitDuration(seconds(90));
        EXPECT_TRUE(p.resumeApplied());
        QStringList expected{"seek:42000"};
        if (!playing) expected << "pause";
        EXPECT_EQ(fake->calls, expected);
        fake->calls.clear();
        // A later correction of the duration must not throw the viewer back to the resume
        // position.
        fake->emitDuration(seconds(91));
        EXPECT_TRUE(fake->calls.isEmpty());
    }
}

TEST_F(PageFixture, TheEndBringsTheBarBackAndToggleRestartsFromZero) {
    ViewerVideoPage &p = make();
    p.setChrome(false, false, 12);
    player()->emitPlaying(true);
    EXPECT_FALSE(p.controlsShown());
    const int before = activity;
    // The clip ends with playing turning false and then the completed signal, and the page has to
    // show the bar again although the chrome is still set hidden.
    player()->emitPlaying(false);
    player()->emitCompleted();
    EXPECT_GT(activity, before);
    EXPECT_TRUE(p.controlsShown());
    player()->calls.clear();
    p.toggle();
    pump();
    // After the end, a toggle rewinds before it plays. A plain playOrPause would leave the clip
    // standing at its last frame.
    EXPECT_EQ(player()->calls, (QStringList{"seek:0", "play"}));
    player()->emitPlaying(true);
    player()->calls.clear();
    p.toggle();
    pump();
    // Once the clip plays again the end is forgotten, so the toggle is an ordinary playOrPause.
    EXPECT_EQ(player()->calls, QStringList{"playOrPause"});
}

TEST_F(PageFixture, TheBarFollowsThePositionWhileItShowsAndCatchesUpWhenItShowsAgain) {
    ViewerVideoPage &p = make();
    p.setChrome(true, false, 12);
    player()->emitBuffering(false);
    player()->emitPlaying(true);
    player()->emitDuration(seconds(100));
    player()->emitPosition(seconds(25));
    viewer_video::SeekBar *bar = p.controls()->seekBar();
    EXPECT_DOUBLE_EQ(bar->value(), 0.25);
    // Hidden while the video plays, the bar skips the ticks and takes the position on showing.
    p.setChrome(false, false, 12);
    // Long enough for the bar to fade out, so the next position arrives while it is really hidden.
    pump(milliseconds(300));
    player()->emitPosition(seconds(50));
    p.setChrome(true, false, 12);
    EXPECT_DOUBLE_EQ(bar->value(), 0.5);
    player()->emitPosition(seconds(75));
    EXPECT_DOUBLE_EQ(bar->value(), 0.75);
}

struct PaintCount : QObject {
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not change what is
    // painted.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What lies under the viewer: a pane that paints.
class PaintedPane : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::blue); }
};

TEST_F(PageFixture, APlayingFrameRepaintsThePictureAloneNotThePaneUnderItNorTheChromeBesideIt) {
    PaintedPane window;
    window.resize(1000, 500);
    // The class declares no constructor that takes a parent, so the parent is set in a separate
    // step.
    auto *pane = new PaintedPane;
    pane->setParent(&window);
    pane->setGeometry(window.rect());
    auto *viewer = new QWidget(&window);  // the viewer's layer, over the pane
    viewer->setGeometry(window.rect());
    ViewerVideoPage &p = make(video(), std::nullopt, viewer);
    p.setGeometry(viewer->rect());
    auto *chrome = new PaintedPane;  // a bar of the viewer's chrome in the band beside the picture
    chrome->setParent(&window);
    // The picture is 889 wide in a page of 1000, which leaves a band of about 55 on each side. A
    // bar 40 wide at the left edge therefore never overlaps the picture.
    chrome->setGeometry(0, 0, 40, 500);
    window.show();
    p.setChrome(false, false, 12);
    player()->emitBuffering(false);
    player()->emitPlaying(true);
    player()->emitDuration(seconds(90));
    platform::FakeVideoSurface *surface = engine.surfaces.last();
    ASSERT_NE(surface, nullptr);
    // The page is 500 high, and 500 × 16 / 9 is about 889, so the engine is asked to render at
    // that size.
    EXPECT_EQ(surface->target, QSize(889, 500)) << "frames at the 16:9 picture's size, not the page's";
    surface->pushFrame();
    // The bar fades out while the video plays.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !p.controls()->isVisible(); }));
    pump();
    PaintCount under, beside, picture;
    pane->installEventFilter(&under);
    // The pane and the window share one counter, since a paint of either means that the frame
    // spread beyond the picture.
    window.installEventFilter(&under);
    chrome->installEventFilter(&beside);
    p.videoView()->installEventFilter(&picture);
    // Every frame comes with a position tick, as in real playback, and gets its own pump. Without
    // the pump Qt would merge the repaints and four frames could not be told from one.
    for (int i = 1; i <= 4; ++i) {
        surface->pushFrame();
        player()->emitPosition(milliseconds(40 * i));
        pump();
    }
    EXPECT_EQ(picture.paints, 4);
    EXPECT_EQ(under.paints, 0);
    EXPECT_EQ(beside.paints, 0);
    // The page is also a child of `viewer`, inside a window that lives on this stack. It must go
    // before that window does, or both the window and the unique_ptr would delete it.
    page.reset();
}

TEST_F(PageFixture, AnInactivePageShowsItsPosterAndPlaysNothingUntilItComesOnScreen) {
    // Built by hand because `make` always creates an active page.
    ViewerVideoPageArgs args;
    args.item = ViewerItem{.file = video()};
    args.active = false;
    args.state = state.get();
    args.media = VideoMedia{.engine = &engine, .gate = &gate, .playable = playable, .serviceBase = kBase};
    args.onAttach = [this](ViewerVideoHandle *h) { attached = h; };
    args.onDetach = [this](ViewerVideoHandle *) { ++detaches; };
    page = std::make_unique<ViewerVideoPage>(std::move(args));
    pump();
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_EQ(attached, nullptr);
    // For an active page a release starts the player again; a page that is off screen has to
    // ignore it.
    gate.hold();
    gate.release();
    pump();
    EXPECT_EQ(engine.playersMade, 0) << "a released gate starts no neighbour";
    page->setActive(true);
    pump();
    EXPECT_EQ(attached, static_cast<ViewerVideoHandle *>(page.get()));
    ASSERT_NE(player(), nullptr);
    player()->emitPlaying(true);
    // Leaving the screen drops the player and gives the handle back at once, without a pump.
    page->setActive(false);
    EXPECT_TRUE(player()->disposed);
    EXPECT_FALSE(page->playing());
    EXPECT_EQ(detaches, 1);
    page.reset();
    EXPECT_EQ(detaches, 1) << "an inactive page has no handle to take back";
}

TEST_F(PageFixture, TapZones) {
    // A portrait 9:16 picture in a 1000 × 500 page: the picture is 281.25 wide in the middle.
    struct Row {
        const char *name;
        qint64 w, h;
        bool reportSize;
        QPointF at;
        int toggles, closes;
    };
    // The picture spans x from about 359 to 641 (500 × 9 / 16 = 281.25, centred), so 500 lies on
    // it and 100 in the band. Without a size the whole page counts as picture, until the engine
    // reports one and the same tap at 100 closes.
    const Row rows[] = {
        {"picture toggles", 1080, 1920, false, {500, 250}, 1, 0},
        {"band closes", 1080, 1920, false, {100, 250}, 0, 1},
        {"no size: every tap toggles", 0, 0, false, {20, 20}, 1, 0},
        {"no size, measured: the band closes", 0, 0, true, {100, 250}, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row because the counter belongs to the fixture; the player's calls start
        // afresh with each new page.
        closes = 0;
        ViewerVideoPage &p = make(video(row.w, row.h));
        if (row.reportSize) player()->emitSize(1080, 1920);
        player()->calls.clear();
        p._onTapUp(row.at);
        pump();
        EXPECT_EQ(player()->calls.count("playOrPause"), row.toggles);
        EXPECT_EQ(closes, row.closes);
    }
}

TEST_F(PageFixture, AnOpenSpeedMenuOnlyClosesOnATap) {
    ViewerVideoPage &p = make();
    p._setSpeedMenuOpen(true);
    EXPECT_TRUE(p.controls()->menuRect().isValid());
    player()->calls.clear();
    // The same point would toggle playback if the menu were closed, as the first row of the tap
    // zones shows.
    p._onTapUp(QPointF(500, 250));
    pump();
    EXPECT_FALSE(p.speedMenuOpen());
    EXPECT_TRUE(player()->calls.isEmpty());
    EXPECT_EQ(closes, 0);
}

TEST_F(PageFixture, TwoQuickTapsAreADoubleTap) {
    ViewerVideoPage &p = make();
    player()->calls.clear();
    // Goes through the tap recognition, unlike `_onTapUp`, which is the outcome of one finished
    // tap.
    p.tapAt(QPointF(500, 250));
    p.tapAt(QPointF(500, 250));
    // Waits past the double-click interval, so a single tap left pending by mistake would have
    // fired by now.
    pump(milliseconds(QApplication::doubleClickInterval() + 50));
    EXPECT_EQ(fullscreens, 1);
    EXPECT_FALSE(player()->calls.contains("playOrPause"));
}

TEST_F(PageFixture, TheGateDropsThePlayerAndTheReleaseStartsFromZero) {
    ViewerVideoPage &p = make(video(), VideoResume{.position = seconds(42), .playing = true});
    player()->emitDuration(seconds(90));
    player()->emitPlaying(true);
    player()->emitBuffering(false);
    platform::FakePlayer *first = player();
    // No pump follows: the player has to be gone by the time `hold()` returns.
    gate.hold();
    EXPECT_TRUE(first->disposed);
    EXPECT_EQ(p.player(), nullptr);
    EXPECT_FALSE(p.videoView()->isVisibleTo(&p));
    gate.release();
    pump();
    ASSERT_NE(player(), first);
    EXPECT_TRUE(player()->calls.contains("playing"));
    player()->emitDuration(seconds(90));
    // The resume belongs to the first start only. After a release the page plays from the
    // beginning, although it was created with 42 s.
    EXPECT_FALSE(player()->calls.contains("seek:42000"));
    EXPECT_EQ(engine.alive(), 1);
}

TEST_F(PageFixture, AGateFlippedWhileTheAddressIsSignedLeavesOnePlayer) {
    HeldSigning held;
    playable = [h = QPointer<HeldSigning>(&held)](QString url) { return signWhenReleased(h, std::move(url)); };
    // Held before the page exists, so the page does not begin a signing of its own and the two
    // releases below are the only starts.
    gate.hold();
    make();
    gate.release();  // a start that waits for its address
    gate.hold();
    gate.release();  // and a second one
    held.release();
    pump();
    // Counting the players made, not just those alive, shows that the overtaken start gave up
    // before it created one, rather than creating one and dropping it.
    EXPECT_EQ(engine.playersMade, 1);
    EXPECT_EQ(engine.alive(), 1);
}

TEST_F(PageFixture, AFailedOpenOrAnEngineErrorStopsTheSpinner) {
    // Makes every open fail until it is cleared further down, so the first page covers a failed
    // open and the second an error after a good one.
    engine.openError = [](const platform::MediaSource &) { return QStringLiteral("no such file"); };
    ViewerVideoPage &p = make();
    EXPECT_FALSE(p.buffering());
    EXPECT_TRUE(p.playDisc()->isVisibleTo(&p));
    engine.openError = {};
    // Destroys the page that `p` refers to, so only `q` may be used from here on.
    ViewerVideoPage &q = make();
    ASSERT_TRUE(q.buffering());
    player()->emitError("decoder failed");
    EXPECT_FALSE(q.buffering());
    EXPECT_TRUE(q.playDisc()->isVisibleTo(&q));
}

TEST_F(PageFixture, AMutedStartDoesNotYieldTheAppPlayer) {
    // Set on the application state before the page is made, since a page takes its mute from there
    // when it starts.
    state->viewer.videoMuted = true;
    make();
    EXPECT_TRUE(player()->calls.contains("volume:0"));
    player()->emitPlaying(true);
    EXPECT_EQ(yields, 0);
    state->viewer.videoMuted = false;
    make();
    player()->emitPlaying(true);
    // Only a page that can be heard takes the sound from the application's player. The muted one
    // above added nothing, so the count is exactly 1.
    EXPECT_EQ(yields, 1);
}

TEST_F(PageFixture, SeekFraction) {
    ViewerVideoPage &p = make();
    player()->calls.clear();
    // Without a duration a fraction has no position to stand for, so nothing is sent.
    p._seekFraction(0.5);
    EXPECT_TRUE(player()->calls.isEmpty());
    // Chosen to leave a fraction of a millisecond: a quarter of it is 2500.175 ms, and both the
    // seek and the position must be cut to 2500.
    player()->emitDuration(microseconds(10'000'700));
    p._seekFraction(0.25);
    pump();
    EXPECT_EQ(player()->calls, QStringList{"seek:2500"});
    // The page moves its own position at once, without waiting for the engine to report it.
    EXPECT_EQ(p.position(), milliseconds(2500));
    // Fractions above 1 are clamped to the end, 10000.7 ms, which is again cut to whole
    // milliseconds.
    p._seekFraction(7);
    EXPECT_EQ(p.position(), milliseconds(10000));
}

TEST_F(PageFixture, AForeignAddressMakesNoPlayer) {
    // The signing succeeds but answers with another host than the page's service base, so the page
    // must refuse to open it.
    playable = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("https://elsewhere.example/v.mp4"); };
    ViewerVideoPage &p = make();
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_EQ(p.player(), nullptr);
}

// ---- The control bar ---------------------------------------------------------------------------

TEST(ViewerVideoRules, TimesWidthsAndPresets) {
    EXPECT_EQ(ViewerVideoPage::_fmt(seconds(7)), "00:07");
    EXPECT_EQ(ViewerVideoPage::_fmt(seconds(65)), "01:05");
    // Hours appear only when there are any, and without a leading zero: 3723 s is 1 h, 2 min and 3
    // s.
    EXPECT_EQ(ViewerVideoPage::_fmt(seconds(3723)), "1:02:03");
    EXPECT_EQ(ViewerVideoPage::_fmt(milliseconds(-500)), "00:00");
    // The bar is 48 narrower than the page, as 500 giving 452 shows, but stays between 280 and
    // 560. A page of 300 would leave 252 and gets 280.
    EXPECT_EQ(ViewerVideoPage::_controlsWidth(300), 280);
    EXPECT_EQ(ViewerVideoPage::_controlsWidth(1920), 560);
    EXPECT_EQ(ViewerVideoPage::_controlsWidth(500), 452);
    EXPECT_EQ(ViewerVideoPage::_trimSpeed(0.5), "0.5");
    EXPECT_EQ(ViewerVideoPage::_trimSpeed(1.0), "1");
    EXPECT_EQ(ViewerVideoPage::_trimSpeed(1.37), "1.4");
    EXPECT_EQ(ViewerVideoPage::_trimSpeed(2.0), "2");
}

TEST_F(PageFixture, TheTimesNeverGoBelowZero) {
    ViewerVideoPage &p = make();
    player()->emitDuration(seconds(5400));
    player()->emitPosition(seconds(3723));
    EXPECT_EQ(p.controls()->elapsedText(), "1:02:03");
    // 5400 − 3723 = 1677 s, which is 27 min 57 s. A position past the end, as below, stops at zero
    // instead of counting up.
    EXPECT_EQ(p.controls()->remainingText(), "-27:57");
    player()->emitPosition(seconds(5500));
    EXPECT_EQ(p.controls()->remainingText(), "-00:00");
}

TEST_F(PageFixture, PresetsLightWithinAHairAndTheSliderCoversTheRange) {
    ViewerVideoPage &p = make();
    // Collects the labels of all lit rows, so a test sees both a missing highlight and a second
    // one.
    const auto lit = [&] {
        QStringList on;
        for (viewer_video::SpeedRow *row : p.controls()->speedRows())
            if (row->active()) on << ViewerVideoPage::_trimSpeed(row->value());
        return on;
    };
    // 1.19 is 0.01 away from the preset and lights it; 1.26 is 0.06 away from 1.2 and lights none.
    p._setRate(1.19);
    EXPECT_EQ(lit(), QStringList{"1.2"});
    p._setRate(1.26);
    EXPECT_TRUE(lit().isEmpty());
    p._setSpeedMenuOpen(true);
    viewer_video::MiniSlider *slider = p.controls()->rateSlider();
    // A point beyond the right edge is clamped to the slider's maximum, which has to reach both
    // the state and the player.
    slider->_set(slider->width() + 10);
    EXPECT_DOUBLE_EQ(state->viewer.videoRate, 2.0);
    EXPECT_EQ(player()->rate, 2.0);
    p._setRate(0.1);
    EXPECT_DOUBLE_EQ(state->viewer.videoRate, 0.5);
    // A preset row sets its rate and closes the menu; the next page starts at it.
    p._setSpeedMenuOpen(true);
    viewer_video::SpeedRow *fast = p.controls()->speedRows().at(3);
    QTest::mouseClick(fast, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(state->viewer.videoRate, 1.5);
    EXPECT_FALSE(p.speedMenuOpen());
    // The rate is kept in the application state, so a page created later starts with it.
    make();
    EXPECT_TRUE(player()->calls.contains("rate:1.5"));
}

TEST_F(PageFixture, VolumeZeroIsNotMuteAndRaisingItUnmutes) {
    ViewerVideoPage &p = make();
    // Volume and mute are separate: silence by volume leaves the flag alone, so the tooltip below
    // still offers to mute while the icon already changes.
    p._setVolume(0);
    EXPECT_FALSE(state->viewer.videoMuted);
    EXPECT_EQ(player()->volume, 0);
    // 21 is the exact length of the expected beginning of the path, so this compares a full
    // prefix.
    EXPECT_EQ(p.controls()->muteButton()->icon().left(21), "M11 5 6 9H2v6h4l5 4V5");
    EXPECT_TRUE(p.controls()->muteButton()->icon().contains("M23 9l-6 6"));
    EXPECT_EQ(p.controls()->muteButton()->toolTip(), "Без звука");
    p._setVolume(0.6);
    p._toggleMuted();
    EXPECT_TRUE(state->viewer.videoMuted);
    EXPECT_EQ(p.controls()->muteButton()->toolTip(), "Включить звук");
    // While muted, both the player and the slider show 0, although the volume was set to 0.6 just
    // before.
    EXPECT_EQ(player()->volume, 0);
    EXPECT_EQ(p.controls()->volumeSlider()->value(), 0);
    // Moving the volume up clears the mute, and the player gets 0.3 on its scale of 0 to 100.
    p._setVolume(0.3);
    EXPECT_FALSE(state->viewer.videoMuted);
    EXPECT_DOUBLE_EQ(player()->volume, 30);
}

TEST_F(PageFixture, ASeekDragSeeksOnEveryMoveAndOnceOnRelease) {
    ViewerVideoPage &p = make();
    player()->emitDuration(seconds(100));
    viewer_video::SeekBar *bar = p.controls()->seekBar();
    // The bar's real width, so a fraction of it maps to the same fraction of the 100 s clip: 0.2
    // of the width is 20000 ms.
    const double w = bar->width();
    player()->calls.clear();
    bar->dragStart(w * 0.1);
    EXPECT_TRUE(player()->calls.isEmpty());
    bar->dragUpdate(w * 0.2);
    bar->dragUpdate(w * 0.3);
    // The release seeks once more to the last dragged point, hence 30000 twice. The press alone
    // sends nothing.
    bar->dragEnd();
    pump();
    EXPECT_EQ(player()->calls, (QStringList{"seek:20000", "seek:30000", "seek:30000"}));
    player()->calls.clear();
    bar->dragStart(w * 0.5);
    bar->dragUpdate(w * 0.6);
    // A cancel ends the drag without a seek of its own and does not take back the one already
    // sent. The `dragEnd` after it finds no drag and stays silent.
    bar->dragCancel();
    bar->dragEnd();
    pump();
    EXPECT_EQ(player()->calls, QStringList{"seek:60000"});
}

}  // namespace

}  // namespace viewer_video_page_test

#include "viewer_video_page_test.moc"

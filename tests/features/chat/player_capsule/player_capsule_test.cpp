// The player capsule's views over a PlaybackService with the scripted engine, in both themes:
// when it shows and enters, the seek strip and bar, the volume region and slider, the speed
// label and its menu (desktop hover, phone taps), the equaliser panel (off, presets, sharing,
// a refused filter) and where it stands while settings or the viewer cover the chat.

#include "app/view_table.h"
#include "fakes/fake_tolvar_families.h"
#include "features/chat/pane/chat_panel.h"
#include "features/chat/player_capsule/capsule_controls.h"
#include "features/chat/player_capsule/capsule_popup.h"
#include "features/chat/player_capsule/eq_control.h"
#include "features/chat/player_capsule/player_capsule.h"
#include "features/chat/player_capsule/player_capsule_metrics.h"
#include "features/chat/player_capsule/speed_control.h"
#include "platform/media_player/fake_media_engine.h"
#include "state/app_state.h"
#include "state/call_engine.h"
#include "state/app_state_env.h"
#include "state/playback_service.h"
#include "support/audio_clip_writer.h"
#include "support/ui_test.h"

#include <QCoro/QCoroTask>
#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>

namespace player_capsule_test {

using namespace std::chrono;
using namespace capsule;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// Drives the real capsule widget over a playback service whose media engine is a fake. A test
// builds a message, starts it through the fixture's play helpers, presses or hovers the capsule's
// controls, and reads the result back from the player, the engine's recorded calls or the widget.
// The desktop and phone suites share one fixture and run once for each theme. The last test builds
// its own state to compare the chat panel's capsule with the floating one. In every test the
// widgets go before the state is disposed.
Message voice(const QString &id) {
    Message m;
    m.id = id;
    m.time = "14:10";
    VoiceData v;
    v.path = "/tmp/" + id + ".ogg";
    m.voice = v;
    return m;
}

// The path is only a name derived from the id; no clip is written there, since the fake engine
// stands in for real playback.
Message roundNote(const QString &id) {
    Message m;
    m.id = id;
    m.time = "14:11";
    CircleVideo c;
    c.path = "/tmp/" + id + ".mp4";
    m.circle = c;
    return m;
}

// Encodes a plain picture in memory, so that a test can choose the cover's pixel size without a
// file on disk.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The bytes hold ID3 tags in front of a short tone, so title "T" and artist "A" have to be read
// from the data, while "f.mp3" comes from the message. An empty cover is the default for tests
// that need no picture.
Message song(const QString &id, const QByteArray &cover = {}) {
    Message m;
    m.id = id;
    m.time = "14:12";
    MediaFile f;
    f.name = "f.mp3";
    f.kind = "audio";
    f.mime = QString("audio/mpeg");
    f.bytes = clipwriter::taggedAudio(clipwriter::id3Tags("T", "A", cover), clipwriter::wavTone(200));
    f.path = "/tmp/" + id + ".mp3";
    m.media = {f};
    return m;
}

// Holds a desktop capsule in a 900 × 700 window with chat "c1" open, the same id that the play
// helpers pass. The state uses the engine and the facade by pointer, so both are declared before
// it and outlive it.
class CapsuleTest : public ::testing::TestWithParam<AppTheme> {
protected:
    CapsuleTest() {
        AppStateEnv env;
        // The engine has to be in the environment before that is moved into the AppState.
        env.mediaEngine = &engine;
        state = std::make_unique<AppState>(std::move(env));
        state->appearance.theme = GetParam();
        state->appearance.themeMode = GetParam() == AppTheme::dark ? "dark" : "light";
        state->service = &facade;
        Chat chat;
        chat.id = "c1";
        chat.name = "Лев";
        state->chats = {chat};
        state->openChat.activeChatId = "c1";
        window.resize(900, 700);
        makeCapsule(false);
        window.show();
    }
    void makeCapsule(bool mobile) {
        // May be called again to swap the capsule for another kind: the old one is deleted first,
        // and on the first call the pointer is null, which delete ignores.
        delete capsule;
        capsule = new PlayerCapsule(*state, mobile, &window);
        capsule->setGeometry(20, 300, 860, 0);
        // Takes the place of a layout. The capsule starts with no height, and this callback gives
        // it the height it asks for while the width stays at 860.
        capsule->onHeightChanged = [this] { capsule->resize(860, capsule->sizeHint().height()); };
        capsule->show();
    }
    ~CapsuleTest() override {
        // The capsule refers to the state, so it goes first, ahead of dispose() and of the window
        // that is its parent.
        delete capsule;
        state->dispose();
    }
    PlaybackService &player() { return state->playback(); }
    void play(const Message &m) {
        QCoro::waitFor(player().playVoice("c1", m, QString("Лев")));
        pump();
    }
    void playRound(const Message &m) {
        QCoro::waitFor(player().playCircle("c1", m, QString("Лев")));
        pump();
    }
    void playSong(const Message &m) {
        QCoro::waitFor(player().playMusic("c1", m, 0, "/tmp/f.mp3", QString("Лев")));
        // The tags can reach the row after playback has started, so this waits for the title "T".
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return capsule->row().texts.main == "T"; }));
    }
    // Sends a press with no release, so the controls tested through it must act on the press
    // itself.
    void press(QWidget *w, QPoint at) { QTest::mousePress(w, Qt::LeftButton, {}, at); }
    void press(QWidget *w, QPointF at) { press(w, at.toPoint()); }

    platform::FakeMediaEngine engine;
    fakes::FakeTolvarService facade;
    std::unique_ptr<AppState> state;
    QWidget window;
    PlayerCapsule *capsule = nullptr;
};

TEST_P(CapsuleTest, IdleTakesNoSpaceAndAVoiceNoteSeeksThroughTheStrip) {
    EXPECT_EQ(capsule->sizeHint().height(), 0);
    play(voice("v1"));
    EXPECT_GT(capsule->sizeHint().height(), 0);
    EXPECT_EQ(capsule->row().texts.main, "Лев");
    // A voice note gets the thin seek strip and no equaliser; a song gets the seek bar and the
    // equaliser button instead.
    EXPECT_FALSE(capsule->eqControl()->isVisibleTo(capsule));
    EXPECT_TRUE(capsule->seekStrip()->isVisibleTo(capsule));
    EXPECT_FALSE(capsule->seekBar()->isVisibleTo(capsule));
    // The seek target is a share of the duration, so the engine has to report one first. The call
    // log is cleared so that a seek found in it can only come from the press.
    engine.last()->emitDuration(seconds(20));
    engine.last()->calls.clear();
    press(capsule->seekStrip(), QPoint(capsule->seekStrip()->width() / 4, 5));
    pump();
    // A press at a quarter of the strip on a 20 s clip seeks to 5 s, recorded in milliseconds.
    EXPECT_TRUE(engine.last()->calls.contains("seek:5000")) << engine.last()->calls.join(",").toStdString();
    testing_support::savePicture(*capsule, QString("capsule_voice_%1").arg(int(GetParam())));
    QCoro::waitFor(player().stop());
    pump();
    EXPECT_EQ(capsule->sizeHint().height(), 0);
}

TEST_P(CapsuleTest, ARoundVideoShowsOnceItsBubbleIsGoneWithOneEntrance) {
    const Message clip = roundNote("r1");
    // Mounted before playback starts, so the capsule has to stay hidden from the first moment.
    player().mountCircle(clip);
    playRound(clip);
    EXPECT_FALSE(capsule->row().shown) << "the mounted bubble is the player";
    EXPECT_EQ(capsule->sizeHint().height(), 0);
    player().unmountCircle(clip);
    pump();
    EXPECT_TRUE(capsule->row().shown);
    EXPECT_TRUE(capsule->eqControl()->isVisibleTo(capsule));
    EXPECT_EQ(capsule->entrances(), 1);
    EXPECT_TRUE(capsule->entranceRunning());
    // The entrance is counted per message: replaying "r1" leaves the count at 1, and the voice
    // note "v2" below raises it to 2.
    playRound(clip);  // a new clip of the same message
    EXPECT_EQ(capsule->entrances(), 1);
    ASSERT_TRUE(waitUntil([&] { return !capsule->entranceRunning(); }));
    // Once the entrance has ended the body has to rest at the top of the capsule, with no offset
    // left over.
    EXPECT_EQ(capsule->body()->y(), 0);
    play(voice("v2"));
    EXPECT_EQ(capsule->entrances(), 2);
}

TEST_P(CapsuleTest, VolumeRegionOpensAndTheSliderNeverMutes) {
    play(voice("v1"));
    EXPECT_EQ(capsule->volumeWidth(), 0);
    capsule->setVolumeHover(true);
    // The region reaches its full width over time, so the test waits for the final value before it
    // presses the slider.
    ASSERT_TRUE(waitUntil([&] { return capsule->volumeWidth() == kVolumeOpen; }));
    HSlider *slider = capsule->volumeSlider();
    ASSERT_TRUE(slider->isVisible());
    press(slider, QPoint(0, 11));
    EXPECT_EQ(player().volume, 0);
    EXPECT_FALSE(player().muted) << "the slider at 0 does not mute";
    // Volume and mute are separate: this mutes while the volume is already 0, so that the next
    // press has a mute to lift.
    player().toggleMuted();
    pump();
    EXPECT_EQ(slider->value(), 0);
    press(slider, QPoint(slider->width() / 2, 11));
    EXPECT_FALSE(player().muted) << "above 0 unmutes";
    // The thumb's geometry and whole pixels keep the middle from being exactly 0.5, hence the
    // tolerance.
    EXPECT_NEAR(player().volume, 0.5, 0.05);
    capsule->setVolumeHover(false);
    ASSERT_TRUE(waitUntil([&] { return capsule->volumeWidth() == 0; }));
}

TEST_P(CapsuleTest, SpeedLabelToggleAndMenu) {
    play(voice("v1"));
    SpeedControl *speed = capsule->speedControl();
    EXPECT_EQ(speed->text(), "1X");
    EXPECT_FALSE(speed->isAccent());
    // A press on the label switches between 1X and the last other rate. That is 2X at the start
    // and becomes whatever the menu sets later.
    press(speed, QPoint(2, 2));
    EXPECT_EQ(speed->text(), "2X");
    EXPECT_TRUE(speed->isAccent());
    press(speed, QPoint(2, 2));
    EXPECT_EQ(speed->text(), "1X");
    EXPECT_FALSE(speed->menuShown()) << "a tap leaves the menu as it was";

    // The hover handlers are called directly, so the test does not depend on where the real
    // pointer is.
    speed->labelHover(true);
    ASSERT_TRUE(speed->menuShown());
    SpeedMenu *menu = speed->menu();
    press(menu, menu->rowRect(3).center());
    EXPECT_DOUBLE_EQ(player().speed, 1.5);
    EXPECT_TRUE(speed->menuShown()) << "on desktop choosing a rate keeps the menu";
    // After 1.5 was chosen from the menu, the first press returns to 1X and the second brings back
    // 1.5X rather than 2X.
    press(speed, QPoint(2, 2));
    EXPECT_EQ(speed->text(), "1X");
    press(speed, QPoint(2, 2));
    EXPECT_EQ(speed->text(), "1.5X");

    // The middle of the slider gives 1.25, which no row offers. The nearest row, 1.2, is too far
    // away to count, so no row is selected (-1) until row 2 is pressed.
    press(menu->slider(), QPoint(menu->slider()->width() / 2, 11));
    EXPECT_DOUBLE_EQ(player().speed, 1.25);
    EXPECT_EQ(speed->text(), "1.25X");
    EXPECT_EQ(menu->headerText(), "1.25x");
    EXPECT_EQ(menu->selectedRow(), -1);
    press(menu, menu->rowRect(2).center());
    EXPECT_EQ(menu->selectedRow(), 2);
    EXPECT_EQ(menu->headerText(), "1.2x");
    testing_support::savePicture(*menu, QString("speed_menu_%1").arg(int(GetParam())));
}

TEST_P(CapsuleTest, SpeedMenuHoverHandOff) {
    play(voice("v1"));
    SpeedControl *speed = capsule->speedControl();
    // A reference to the control's own timer, so that arming and disarming can be checked without
    // waiting for it.
    const QTimer &timer = speed->closeTimer();
    speed->labelHover(true);
    ASSERT_TRUE(speed->menuShown());
    EXPECT_FALSE(timer.isActive());
    // Label to menu: leaving arms the 250 ms close, entering the menu before it fires disarms it.
    speed->labelHover(false);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), kSpeedCloseMs);
    speed->menuHover(true);
    EXPECT_FALSE(timer.isActive());
    // Menu back to the label: the same hand-off the other way.
    speed->menuHover(false);
    EXPECT_TRUE(timer.isActive());
    speed->labelHover(true);
    EXPECT_FALSE(timer.isActive());
    // The handler has to check the hover state itself: a timeout already on its way when the
    // pointer returns must not close the menu.
    speed->closeTimerFired();  // a late firing while the pointer is back on the label
    EXPECT_TRUE(speed->menuShown());
    // Leaving both: the close fires once the last exit is 250 ms old.
    speed->labelHover(false);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(speed->menuShown());
    // Called by hand in place of the wait; with the pointer on neither the label nor the menu it
    // closes the menu.
    speed->closeTimerFired();
    EXPECT_FALSE(speed->menuShown());
    // And by the real timer, after the pointer crossed the menu.
    speed->labelHover(true);
    speed->labelHover(false);
    speed->menuHover(true);
    speed->menuHover(false);
    ASSERT_TRUE(speed->menuShown());
    // The only step that relies on real time: leaving the menu last must have armed the timer, or
    // this wait would run out.
    ASSERT_TRUE(waitUntil([&] { return !speed->menuShown(); }));
}

TEST_P(CapsuleTest, APressOutsideTheControlAndMenuClosesIt) {
    play(voice("v1"));
    SpeedControl *speed = capsule->speedControl();
    speed->labelHover(true);
    ASSERT_TRUE(speed->menuShown());
    press(speed->menu(), speed->menu()->rowRect(0).center());
    EXPECT_TRUE(speed->menuShown());
    // This point is above the capsule, which starts at (20, 300), so it belongs to neither the
    // label nor the menu.
    press(&window, QPoint(5, 5));
    EXPECT_FALSE(speed->menuShown());
}

TEST_P(CapsuleTest, EqualiserPanel) {
    playSong(song("s1"));
    EXPECT_EQ(capsule->row().texts.secondary, "A · f.mp3");
    EXPECT_TRUE(capsule->seekBar()->isVisibleTo(capsule));
    EqControl *eq = capsule->eqControl();
    ASSERT_TRUE(eq->isVisibleTo(capsule));
    // The same button opens and closes the panel; the last press of this test hides it again.
    press(eq, QPoint(5, 5));
    ASSERT_TRUE(eq->panelShown());
    EqPanel *panel = eq->panel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->panelWidth(), 336);
    EXPECT_FALSE(eq->portal().placed().catcher) << "900 wide: under the button";
    EXPECT_FALSE(panel->bandsRow()->isEnabled());
    // The top of a band means the highest gain, so a press let through by mistake would show up as
    // 12 instead of 0.
    press(panel->band(0), QPoint(13, 0));
    EXPECT_EQ(player().eqGains[0], 0) << "off: the bands take no input";

    // Choosing a preset also turns the equaliser on, which is what makes the bands take presses
    // from here on.
    press(panel, panel->chipRects()[3].center());  // "Рок"
    EXPECT_TRUE(player().eqEnabled);
    EXPECT_TRUE(panel->toggle()->value());
    EXPECT_EQ(panel->gainLabels().join(' '), "+5 +4 +2 +0 -1 +0 +2 +3 +4 +4");
    // On a band the top is +12 and the middle, y = 44, is 0: the fill and the gain both start from
    // the centre.
    press(panel->band(1), QPoint(13, 0));
    EXPECT_EQ(player().eqGains[1], 12);
    press(panel->band(1), QPoint(13, 44));
    EXPECT_EQ(player().eqGains[1], 0);
    testing_support::savePicture(*panel, QString("eq_panel_%1").arg(int(GetParam())));

    // This chip shares the settings instead of applying a preset. It sends one text message, whose
    // body is the second argument of the recorded call.
    press(panel, panel->chipRects()[5].center());
    pump();
    ASSERT_EQ(facade.callCount("sendText"), 1);
    EXPECT_EQ(facade.calls("sendText")[0][1].toString(), player().eqShareText());

    press(panel->toggle(), QPoint(5, 5));
    EXPECT_FALSE(player().eqEnabled);
    press(eq, QPoint(5, 5));
    EXPECT_FALSE(eq->panelShown());
}

TEST_P(CapsuleTest, ARefusedFilterShowsTheWarning) {
    // Makes the engine refuse every filter. It is set before the song starts, so no filter can get
    // through earlier.
    engine.refuseFilter = [](const QString &) { return true; };
    playSong(song("s1"));
    EqControl *eq = capsule->eqControl();
    press(eq, QPoint(5, 5));
    EqPanel *panel = eq->panel();
    EXPECT_FALSE(panel->warningShown());
    // Taken before the refusal, to show that the warning adds to the panel's height instead of
    // covering its content.
    const double before = panel->naturalHeight();
    press(panel, panel->chipRects()[1].center());  // "Бас"
    ASSERT_TRUE(waitUntil([&] { return !player().eqSupported; }));
    pump();
    EXPECT_TRUE(panel->warningShown());
    EXPECT_GT(panel->naturalHeight(), before);
    testing_support::savePicture(*panel, QString("eq_unsupported_%1").arg(int(GetParam())));
    engine.refuseFilter = {};
    // Once the engine accepts filters again, a change of gain gives the player a new filter to
    // try, and its success takes the warning away.
    player().setEqGain(0, 3);
    ASSERT_TRUE(waitUntil([&] { return player().eqSupported; }));
    pump();
    EXPECT_FALSE(panel->warningShown());
}

TEST_P(CapsuleTest, NarrowWindowCentresThePanelOverACatcher) {
    // At 500 wide the window has no room for the panel under the button. The capsule is narrowed
    // to 460 so that it still fits with its 20 on the left.
    window.resize(500, 700);
    capsule->resize(460, capsule->height());
    playSong(song("s1"));
    press(capsule->eqControl(), QPoint(5, 5));
    CapsulePopup &portal = capsule->eqControl()->portal();
    ASSERT_TRUE(portal.isShown());
    EXPECT_TRUE(portal.placed().catcher);
    EXPECT_EQ(portal.placed().panel.width(), 336);
    EXPECT_EQ(portal.placed().panel.x(), (500 - 336) / 2);
    // The panel starts at x = (500 − 336) / 2 = 82, so (3, 3) hits the catcher and not the panel.
    press(portal.layer(), QPoint(3, 3));
    EXPECT_FALSE(portal.isShown()) << "the catcher's tap hides the panel";
}

TEST_P(CapsuleTest, CoverIsDecodedSmallAndARefusedPictureShowsNone) {
    playSong(song("s1", png({300, 200})));
    ASSERT_TRUE(waitUntil([&] { return capsule->hasCoverPicture(); }));
    // The expected side in device pixels, rounded up, so the check also holds on a scaled display.
    // The 300 × 200 source has to come out square.
    const int side = int(std::ceil(kCoverSize * capsule->devicePixelRatioF()));
    EXPECT_EQ(capsule->coverPixels(), QSize(side, side)) << "decoded at the size it is shown, not whole";
    EXPECT_FALSE(capsule->coverRect().isEmpty());
    press(capsule->body(), capsule->coverRect().center());
    pump();
    ASSERT_TRUE(state->viewer.viewerItems.has_value());
    // Closes the viewer that the press on the cover opened, so the second song starts with the
    // chat in front again.
    state->viewer.viewerItems.reset();
    // A picture whose header claims far more pixels than the decoder allows.
    QByteArray huge = png({8, 8});
    const QByteArray ihdr("IHDR");
    // In a PNG the IHDR chunk's data follows its four-letter type: the width first, then the
    // height, four bytes each. That puts the width at +4 and the height at +8.
    const qsizetype at = huge.indexOf(ihdr) + 4;
    const auto putBE = [&huge](qsizetype i, quint32 v) {
        // Writes the highest byte first, as PNG requires: 60000 becomes 00 00 EA 60.
        for (int b = 0; b < 4; ++b) huge[i + b] = char((v >> (24 - 8 * b)) & 0xFF);
    };
    putBE(at, 60000);
    putBE(at + 4, 60000);
    playSong(song("s2", huge));
    EXPECT_FALSE(capsule->row().coverKey.isEmpty()) << "the tags carry the picture";
    // Before decoding ends there is no picture either, so the test must wait for the attempt to
    // finish; only then does a missing cover mean that it was refused.
    ASSERT_TRUE(waitUntil([&] { return !capsule->coverPending(); }));
    EXPECT_FALSE(capsule->hasCoverPicture());
    EXPECT_TRUE(capsule->coverRect().isEmpty());
}

// Runs each test of the suite once per theme; the theme's number in the picture names keeps the
// two runs from overwriting each other.
INSTANTIATE_TEST_SUITE_P(Themes, CapsuleTest, ::testing::Values(AppTheme::dark, AppTheme::light));

class PhoneCapsuleTest : public CapsuleTest {
protected:
    // The base constructor has already built a desktop capsule, and this replaces it with the
    // phone's. All else in the fixture is shared.
    PhoneCapsuleTest() { makeCapsule(true); }
};

TEST_P(PhoneCapsuleTest, TapsOpenTheMenuAndNeverChangeTheRate) {
    play(voice("v1"));
    EXPECT_FALSE(capsule->volumeSlider()) << "the phone's volume control is the mute button";
    SpeedControl *speed = capsule->speedControl();
    speed->labelHover(true);
    EXPECT_FALSE(speed->menuShown()) << "no hover on the phone";
    // On the phone a press on the label only opens or closes the menu, where on the desktop it
    // would change the rate. The rate is checked after both presses for that reason.
    press(speed, QPoint(2, 2));
    EXPECT_TRUE(speed->menuShown());
    EXPECT_DOUBLE_EQ(player().speed, 1.0);
    press(speed, QPoint(2, 2));
    EXPECT_FALSE(speed->menuShown());
    EXPECT_DOUBLE_EQ(player().speed, 1.0);
    press(speed, QPoint(2, 2));
    press(speed->menu(), speed->menu()->rowRect(4).center());
    EXPECT_DOUBLE_EQ(player().speed, 1.7);
    EXPECT_FALSE(speed->menuShown()) << "choosing a rate closes the phone's menu";
}

// A derived fixture is a suite of its own for GoogleTest, so it needs its own instantiation; the
// one above does not cover it.
INSTANTIATE_TEST_SUITE_P(Themes, PhoneCapsuleTest, ::testing::Values(AppTheme::dark, AppTheme::light));

// Where the capsule stands: the chat panel's own while nothing covers the chat, the shell's
// floating one over settings, neither floating one while the viewer is open as well.
TEST(CapsuleHosts, SettingsFloatTheCapsuleAndTheViewerKeepsItInThePane) {
    platform::FakeMediaEngine engine;
    AppStateEnv env;
    env.mediaEngine = &engine;
    AppState state(std::move(env));
    {
        // The inner scope destroys the panel and the shell, with their capsules, before the state
        // they use is disposed.
        ChatPanel panel(state);
        panel.resize(800, 600);
        panel.show();
        QCoro::waitFor(state.playback().playVoice("c1", voice("v1"), QString("Лев")));
        pump();
        PlayerCapsule *own = panel.playerCapsule();
        // The floating capsule is looked up by name in the view table, so the test goes through
        // the table's own condition and factory.
        const views::Entry *floating = views::find("PlayerCapsule");
        ASSERT_TRUE(floating && floating->factory);
        EXPECT_TRUE(own->isVisible());
        EXPECT_GT(own->height(), 0);
        EXPECT_FALSE(floating->condition(state));

        state.screens.settingsOpen = true;
        // The state's fields are plain values, so setting one tells nobody; the views follow only
        // after notify().
        state.notify();
        EXPECT_FALSE(own->isVisible());
        EXPECT_TRUE(floating->condition(state));
        QWidget shell;
        shell.resize(1000, 700);
        shell.show();
        // The factory returns a general widget pointer; the cast relies on this entry building a
        // FloatingPlayerCapsule.
        auto *made = static_cast<FloatingPlayerCapsule *>(floating->factory(state, &shell));
        made->setGeometry(shell.rect());
        made->show();
        pump();
        EXPECT_EQ(made->capsule()->geometry().topLeft(), QPoint(16, 42));
        // The capsule keeps 16 free on the left and on the right: 1000 − 32 = 968.
        EXPECT_EQ(made->capsule()->width(), 1000 - 32);
        EXPECT_EQ(made->mask().boundingRect(), made->capsule()->geometry()) << "the settings keep every other press";

        // The settings stay open for the whole loop, so each surface is laid over them in turn.
        // Closing it must bring the floating capsule back and hide the pane's own again, which
        // also sets up the next case.
        for (const auto &[name, immerse, leave] :
             std::vector<std::tuple<const char *, std::function<void()>, std::function<void()>>>{
                 {"viewer", [&] { state.viewer.viewerItems = QList<ViewerItem>{}; },
                  [&] { state.viewer.viewerItems.reset(); }},
                 {"call",
                  [&] { state.calls().call = std::make_shared<CallState>(CallState{.phase = QString("active")}); },
                  [&] { state.calls().call.reset(); }},
                 {"story", [&] { state.storyView.storyAuthorId = QString("u1"); },
                  [&] { state.storyView.storyAuthorId.reset(); }},
             }) {
            immerse();
            state.notify();
            EXPECT_FALSE(floating->condition(state)) << name;
            EXPECT_TRUE(own->isVisible()) << name << ": the pane keeps its own under the settings";
            leave();
            state.notify();
            EXPECT_TRUE(floating->condition(state)) << name;
            EXPECT_FALSE(own->isVisible()) << name;
        }
    }
    state.dispose();
}

}  // namespace

}  // namespace player_capsule_test

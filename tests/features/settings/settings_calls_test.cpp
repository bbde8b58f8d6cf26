// The calls section and its echo test: the switches over a real preferences file, and the echo
// machine over the fake recorder and the fake media engine, its timers fired by hand.

#include "features/settings/calls_section.h"
#include "features/settings/echo_test.h"
#include "features/settings/settings_internal.h"
#include "platform/audio_recorder/fake_audio_recorder.h"
#include "platform/media_player/fake_media_engine.h"
#include "platform/preferences/preferences_store.h"
#include "services/files_in_use.h"
#include "state/app_state.h"
#include "support/ui_test.h"
#include "widgets/kit_choice.h"
#include "widgets/kit_rows.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace settings_calls_test {

namespace {

using namespace Qt::StringLiterals;
using platform::FakeAudioRecorder;
using platform::FakePlayer;

// The echo machine over fakes: the recorder's script, the engine's players, a gate to hold.
class EchoFixture : public ::testing::Test {
public:
    // The recorder's script is captured as a shared pointer, while the gate and the engine are
    // reached through the fixture, so an echo built from this must not outlive the test. gateHeld
    // is read at the moment the echo asks, not when env() is called.
    EchoTestEnv env() {
        EchoTestEnv e;
        auto shared = recorder;
        e.makeRecorder = [shared] { return std::make_unique<FakeAudioRecorder>(shared); };
        e.gateHeld = [this] { return gateHeld; };
        e.makePlayer = [this] { return engine.createPlayer({.video = false}); };
        const QString folder = dir.path();
        e.tempFolder = [folder] { return folder; };
        return e;
    }
    // Needs a recorder script without holdStart, since recording is expected as soon as the tap
    // returns.
    void startRecording(EchoTest &echo) {
        echo._echoTest();
        ASSERT_EQ(echo.state(), EchoState::recording);
        ASSERT_EQ(echo.timer().interval(), EchoTest::kRecordMs);
    }
    FakePlayer *player() { return engine.last(); }

    QTemporaryDir dir;
    std::shared_ptr<FakeAudioRecorder::Shared> recorder = std::make_shared<FakeAudioRecorder::Shared>();
    platform::FakeMediaEngine engine;
    bool gateHeld = false;
};

// Walks the whole cycle: idle to recording by the tap, recording to playing by the first fired
// timer, playing to idle by the second. The taps in between must leave the count of starts at 1.
TEST_F(EchoFixture, RecordsFiveSecondsUnprocessedIntoOurFolderThenPlaysForTheDurationAndAFifth) {
    EchoTest echo(env());
    EXPECT_EQ(echo.rowValue(), u"Начать"_s);
    startRecording(echo);
    EXPECT_EQ(echo.rowValue(), u"Запись…"_s);
    EXPECT_TRUE(recorder->calls.contains(u"start 128000 44100 2"_s));
    EXPECT_EQ(recorder->path, dir.filePath(u"tolvar_echo_test.m4a"_s));
    EXPECT_TRUE(files_in_use::isHeld(recorder->path)) << "clearing the cache keeps it meanwhile";
    echo._echoTest();
    EXPECT_EQ(recorder->starts, 1) << "a tap while recording changes nothing";

    // Stands in for the end of kRecordMs. This one call has to stop the recorder, make the player
    // and open the recorded file.
    echo.fireTimer();
    ASSERT_EQ(echo.state(), EchoState::playing);
    EXPECT_EQ(echo.rowValue(), u"Воспроизведение…"_s);
    EXPECT_TRUE(recorder->calls.contains(u"stop"_s));
    ASSERT_TRUE(player());
    EXPECT_FALSE(player()->config.video);
    EXPECT_TRUE(player()->calls.contains(u"open:"_s + recorder->path));
    echo._echoTest();
    EXPECT_EQ(recorder->starts, 1) << "a tap while playing changes nothing";

    // One timer serves both stages. On entering playback it holds the wait for a duration; the
    // report then sets it anew, here 4200 + 300 = 4500, without leaving the playing state.
    EXPECT_EQ(echo.timer().interval(), EchoTest::kDurationWaitMs);
    player()->emitDuration(std::chrono::milliseconds(4200));
    EXPECT_EQ(echo.timer().interval(), 4500) << "the duration and 300 ms";
    EXPECT_EQ(echo.state(), EchoState::playing);
    echo.fireTimer();
    EXPECT_EQ(echo.state(), EchoState::idle);
    EXPECT_TRUE(player()->disposed);
    EXPECT_FALSE(files_in_use::isHeld(recorder->path));
}

TEST_F(EchoFixture, ADoubleTapWhileTheTestStartsStartsOneTest) {
    // Keeps the first start pending, so the second tap falls into the gap before the state becomes
    // recording. A guard that looked only for recording would let it through and ask for the
    // permission twice.
    recorder->script.holdStart = true;
    EchoTest echo(env());
    echo._echoTest();
    echo._echoTest();
    EXPECT_EQ(echo.rowValue(), u"Начать"_s) << "starting still reads idle";
    recorder->live->releaseStart();
    EXPECT_TRUE(testing_support::waitUntil([&] { return echo.state() == EchoState::recording; }));
    EXPECT_EQ(recorder->starts, 1);
    EXPECT_EQ(recorder->calls.count(u"permission"_s), 1);
}

// Takes three firings: the recording ends, the wait for a duration runs out and becomes
// kNoDurationMs with the state still playing, and then the playback ends.
TEST_F(EchoFixture, WithoutADurationPlayingLastsTwoAndSixSeconds) {
    EchoTest echo(env());
    startRecording(echo);
    echo.fireTimer();
    EXPECT_EQ(echo.timer().interval(), EchoTest::kDurationWaitMs);
    echo.fireTimer();
    EXPECT_EQ(echo.state(), EchoState::playing);
    EXPECT_EQ(echo.timer().interval(), EchoTest::kNoDurationMs);
    echo.fireTimer();
    EXPECT_EQ(echo.state(), EchoState::idle);
    EXPECT_TRUE(player()->disposed);
}

TEST_F(EchoFixture, AHeldGateRecordsButNeverPlays) {
    // Held before the tap, and recording starts all the same: the gate takes effect when the
    // recording ends. The timer has to be stopped then, or a later firing would act on an idle
    // test.
    gateHeld = true;
    EchoTest echo(env());
    startRecording(echo);
    echo.fireTimer();
    EXPECT_EQ(echo.state(), EchoState::idle);
    EXPECT_EQ(engine.playersMade, 0);
    EXPECT_FALSE(echo.timer().isActive());
}

TEST_F(EchoFixture, FailuresReturnToStart) {
    struct Case {
        const char *name;
        std::function<void(EchoFixture &)> script;
    };
    const Case cases[] = {
        {"permission refused", [](EchoFixture &f) { f.recorder->script.permission = false; }},
        {"permission throws", [](EchoFixture &f) { f.recorder->script.permissionThrows = true; }},
        {"the recorder fails", [](EchoFixture &f) { f.recorder->script.startFails = true; }},
    };
    for (const Case &c : cases) {
        // The script is shared by the recorders of the fixture. Without the reset the refused
        // permission of the first case would still hold in the third and end it before its failing
        // start.
        recorder->script = {};
        c.script(*this);
        EchoTest echo(env());
        echo._echoTest();
        EXPECT_EQ(echo.state(), EchoState::idle) << c.name;
        EXPECT_EQ(echo.rowValue(), u"Начать"_s) << c.name;
        EXPECT_FALSE(echo.timer().isActive()) << c.name;
    }
    // A player that cannot open the file: back at once.
    recorder->script = {};
    // The error comes from opening, after the player is made, so player() is valid below and the
    // failed player still has to be disposed.
    engine.openError = [](const platform::MediaSource &) { return u"broken"_s; };
    EchoTest echo(env());
    startRecording(echo);
    echo.fireTimer();
    EXPECT_EQ(echo.state(), EchoState::idle);
    EXPECT_TRUE(player()->disposed);
}

// Each inner block ends with the destructor of the echo, which is what leaving means here: once
// while recording, once while playing.
TEST_F(EchoFixture, LeavingEndsTheTestWithoutPlaying) {
    {
        EchoTest echo(env());
        startRecording(echo);
    }
    EXPECT_TRUE(recorder->calls.contains(u"release"_s));
    EXPECT_EQ(engine.playersMade, 0);

    // Lives outside the block and turns null if the player is deleted, so it tells a disposed
    // player from a deleted one after the echo is gone.
    QPointer<FakePlayer> playing;
    {
        EchoTest echo(env());
        startRecording(echo);
        echo.fireTimer();
        playing = player();
        ASSERT_TRUE(playing);
    }
    ASSERT_TRUE(playing);
    EXPECT_TRUE(playing->disposed);
    EXPECT_EQ(playing->calls.count(u"dispose"_s), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(engine.alive(), 0);
}

// The section over a real preferences file, offscreen in both themes.
class CallsSectionTest : public ::testing::TestWithParam<AppTheme> {
protected:
    CallsSectionTest() {
        window.resize(700, 800);
        state = new AppState(AppStateEnv{.preferences = prefs.get()}, &window);
        state->appearance.theme = GetParam();
        state->settings.reduceMotion = true;
    }
    // The section belongs to the window unless the test deletes it first. Deferred deletions are
    // run before it is returned, so that later searches don't find widgets already on their way
    // out.
    settings::CallsSection *open() {
        auto *body = new settings::CallsSection(*state, prefs.get());
        body->setParent(&window);
        body->resize(640, 760);
        window.show();
        // Setting a parent hides a widget, and a window that is already visible, as at the second
        // opening, doesn't show a new child by itself.
        body->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return body;
    }
    KitToggle *toggle(QWidget *root, const QString &title) const {
        for (QWidget *w : root->findChildren<QWidget *>())
            if (auto *t = dynamic_cast<KitToggle *>(w); t && !t->isHidden() && t->args().title == title) return t;
        return nullptr;
    }
    // A missing toggle leaves its title out of the map, so comparing with the expected map catches
    // an absent row as well as a wrong value.
    QMap<QString, bool> shown(QWidget *root) const {
        QMap<QString, bool> values;
        for (const QString &title :
             {u"Шумоподавление"_s, u"Эхоподавление"_s, u"Автоусиление громкости"_s, u"Режим рации"_s})
            if (KitToggle *t = toggle(root, title)) values.insert(title, t->value());
        return values;
    }

    // The order matters: members are destroyed from the last to the first, so the window takes its
    // child state down while the store and its folder still exist.
    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> prefs =
        std::make_unique<platform::PreferencesStore>(dir.filePath(u"prefs.json"_s));
    QWidget window;
    AppState *state = nullptr;
};

TEST_P(CallsSectionTest, AnEmptyStoreShowsTheDefaultsAndASwitchIsKeptAfterReopening) {
    QWidget *body = open();
    const QMap<QString, bool> defaults{{u"Шумоподавление"_s, true},
                                       {u"Эхоподавление"_s, true},
                                       {u"Автоусиление громкости"_s, true},
                                       {u"Режим рации"_s, false}};
    EXPECT_EQ(shown(body), defaults);
    testing_support::savePicture(*body,
                                 GetParam() == AppTheme::dark ? u"calls_section_dark"_s : u"calls_section_light"_s);

    KitToggle *ptt = toggle(body, u"Режим рации"_s);
    QWidget *target = ptt->pressable() ? static_cast<QWidget *>(ptt->pressable()) : ptt;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    EXPECT_EQ(prefs->getBool(u"call_ptt"_s), true);
    delete body;

    // Another window's store over the same file: what was written is what shows.
    prefs = std::make_unique<platform::PreferencesStore>(dir.filePath(u"prefs.json"_s));
    delete state;
    state = new AppState(AppStateEnv{.preferences = prefs.get()}, &window);
    QMap<QString, bool> stored = defaults;
    stored[u"Режим рации"_s] = true;
    EXPECT_EQ(shown(open()), stored);
}

INSTANTIATE_TEST_SUITE_P(BothThemes, CallsSectionTest, ::testing::Values(AppTheme::dark, AppTheme::light));

}  // namespace

}  // namespace settings_calls_test

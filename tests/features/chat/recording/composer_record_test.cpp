// Hold to record in the desktop composer, with synthetic pointer events on the record button, the
// hold timer fired by hand, a scripted microphone and a hand-driven clock: taps toggle the mode,
// holds record, slides lock or discard, the rows and the rail follow, chat actions pair up, and
// a note goes to the chat where it was recorded.

#include "features/chat/composer/composer.h"
#include "features/chat/composer/composer_bars.h"
#include "features/chat/composer/composer_record.h"
#include "platform/audio_recorder/fake_audio_recorder.h"
#include "platform/camera/media_wait.h"
#include "state/app_state.h"

#include "fakes/fake_tolvar_families.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace composer_record_test {

namespace {

using platform::FakeAudioRecorder;
using testing_support::pump;
using testing_support::waitUntil;

Chat group(const QString &id) {
    Chat c;
    c.id = id;
    c.name = id;
    c.group = true;
    c.kind = QStringLiteral("group");
    return c;
}

// The parameter is copied into the coroutine frame, so the SettleOnce stays alive while this
// waits, even if the fixture later puts a new one into closed.
QCoro::Task<> waitForClose(std::shared_ptr<platform::SettleOnce> closed) { co_await closed->wait(); }

// Puts a real Composer in a shown window and swaps in a fake recorder, a clock read from now and a
// fake circle opener. The member order matters: window is declared after mic, now and state, so it
// is destroyed before them, and the composer it owns goes while what it refers to still exists.
class RecordTest : public ::testing::Test {
public:
    RecordTest() {
        state.chats = {group("g"), group("g2")};
        state.active(QStringLiteral("g"));
        window.resize(700, 700);
        auto *column = new QVBoxLayout(&window);
        column->addStretch();
        composer = new Composer(state, &window);
        column->addWidget(composer);
        window.show();
        QApplication::setActiveWindow(&window);
        // The pointer helpers and sendRect clicks need real geometry, so the window has to be laid
        // out and exposed before a test computes a position.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The clock lambda reads now through this, so a test that adds to now changes the recorded
        // time at once without sleeping.
        rec().replaceRecorder(std::make_unique<FakeAudioRecorder>(mic), [this] { return now; });
        rec().recorder().stopTailMs = 1;
        // Keeps the hold controller for the test and returns a task that stays pending until the
        // test settles closed. Until then the composer sees the round recording as still open.
        rec().openCircle = [this](QWidget *, CircleHoldController *hold, QString, std::optional<int>, int, int) {
            openedHold = hold;
            closed = std::make_shared<platform::SettleOnce>();
            return waitForClose(closed);
        };
        toasts.watch(state);
    }

    ComposerRecording &rec() const { return *composer->recording(); }
    QWidget *button() const { return composer->findChild<QWidget *>(QStringLiteral("recordButton")); }
    QPointF centre() const { return button()->mapToGlobal(QPointF(button()->rect().center())); }
    // Takes a global point and derives the local one, so a slide is measured on the screen. The
    // event goes straight to the button, with no hit testing, and therefore arrives even when the
    // point lies far outside it.
    void send(QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
        const QPointF local = button()->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, {});
        QApplication::sendEvent(button(), &event);
    }
    // Remembers the global start point. Offsets given to move and release count from here, not
    // from the previous event, so two moves of -35 and -70 end 70 px up, not 105.
    void press() {
        pressedAt = centre();
        send(QEvent::MouseButtonPress, pressedAt, Qt::LeftButton);
    }
    void move(QPointF by) {
        EXPECT_EQ(centre(), pressedAt) << "the record button stays under the pointer";
        send(QEvent::MouseMove, pressedAt + by, Qt::LeftButton);
    }
    // Pumps the event loop afterwards, so that work queued by the release has run before the test
    // looks at the result.
    void release(QPointF by = {}) {
        send(QEvent::MouseButtonRelease, pressedAt + by, Qt::NoButton);
        pump();
    }
    /// Press and hold past 260 ms (the timer fired by hand) until recording runs.
    void hold() {
        press();
        rec()._onHoldTimer();
        // Starting is asynchronous, so the phase is awaited. A failed ASSERT here leaves this
        // helper alone; the calling test goes on with its next line.
        ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::recording; }));
    }
    QList<Message> voices(const QString &chat = "g") const {
        QList<Message> out;
        for (const Message &m : state.msgs.value(chat))
            if (m.voice) out.append(m);
        return out;
    }
    bool actionActive() const { return !state.composer._chatAction.isEmpty(); }

    std::shared_ptr<FakeAudioRecorder::Shared> mic = std::make_shared<FakeAudioRecorder::Shared>();
    qint64 now = 5000;
    AppState state;
    QWidget window;
    Composer *composer = nullptr;
    testing_support::ToastLog toasts;
    // A QPointer turns null when the controller is destroyed, so it does not dangle between holds.
    // If it is still null after the taps, no circle was opened.
    QPointer<CircleHoldController> openedHold;
    std::shared_ptr<platform::SettleOnce> closed;
    QPointF pressedAt;
};

TEST_F(RecordTest, ShortTapsToggleTheModeAndRecordNothing) {
    EXPECT_FALSE(rec().roundMode());
    press();
    release();
    EXPECT_TRUE(rec().roundMode());
    EXPECT_EQ(button()->accessibleName(), "Записать видеосообщение");
    press();
    release();
    EXPECT_FALSE(rec().roundMode());
    EXPECT_EQ(mic->starts, 0);
    EXPECT_FALSE(openedHold);
    // The hold timer is started by a press and has to be stopped by a quick release; left running,
    // it would begin a recording with no finger down.
    EXPECT_FALSE(rec().holdTimer()->isActive());
}

TEST_F(RecordTest, AShortHoldIsDiscardedWithAHint) {
    hold();
    EXPECT_TRUE(rec().rowShown());
    EXPECT_TRUE(actionActive());
    // With 300 ms on the clock the release counts as too short: the recording ends idle, with a
    // hint and no message. The next test's 2500 ms is enough to send.
    now += 300;
    release();
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
    EXPECT_TRUE(toasts.contains("Удерживайте, чтобы записать"));
    EXPECT_TRUE(voices().isEmpty());
    EXPECT_FALSE(actionActive());
}

TEST_F(RecordTest, ReleaseAfterTwoAndAHalfSecondsSends) {
    hold();
    now += 2500;
    release();
    ASSERT_TRUE(waitUntil([&] { return voices().size() == 1; }));
    // Whole seconds are cut, not rounded: 2500 ms reads 0:02.
    EXPECT_EQ(voices()[0].voice->dur, "0:02");
    EXPECT_EQ(voices()[0].voice->wave->size(), 34);
    EXPECT_FALSE(actionActive());
    EXPECT_FALSE(rec().rowShown());
}

TEST_F(RecordTest, SlideUpLocksAndTheSendButtonSends) {
    hold();
    move({0, -35});
    EXPECT_TRUE(rec().railShown());
    // Locking takes 70 px upwards, so 35 px is 35 / 70 = 0.5 of the way. The next move reaches the
    // full 70 and locks without waiting for the release.
    EXPECT_DOUBLE_EQ(rec().lockProgress(), 0.5);
    move({0, -70});
    EXPECT_EQ(rec().recorder().phase(), VoicePhase::locked);
    pump();
    EXPECT_FALSE(rec().railShown()) << "the rail goes once locked";
    EXPECT_EQ(rec().row()->kind(), RecordRow::Kind::locked);
    now += 3000;
    release({0, -70});
    EXPECT_EQ(rec().recorder().phase(), VoicePhase::locked) << "the release changes nothing";
    rec().togglePause();
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().paused(); }));
    // The clock reads 3000 ms of recording, then 10000 ms of pause. Each toggle is awaited before
    // the clock moves, so the ten seconds fall wholly inside the pause.
    now += 10000;
    rec().togglePause();
    ASSERT_TRUE(waitUntil([&] { return !rec().recorder().paused(); }));
    QTest::mouseClick(rec().row(), Qt::LeftButton, {}, rec().row()->sendRect().center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return voices().size() == 1; }));
    EXPECT_EQ(voices()[0].voice->dur, "0:03") << "the paused ten seconds do not count";
    EXPECT_FALSE(actionActive());
}

TEST_F(RecordTest, SlidesLeftDiscard) {
    // 95 px left discards at once, before the release and without a toast.
    hold();
    now += 2000;
    move({-95, 0});
    // Waiting for idle before the release shows that the move alone discarded the note. The late
    // release must then do nothing: no message, no toast.
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
    release({-95, 0});
    EXPECT_TRUE(voices().isEmpty());
    EXPECT_TRUE(toasts.texts().isEmpty());
    EXPECT_FALSE(actionActive());
    // 50 px shows the hint; releasing then discards.
    hold();
    now += 2000;
    // Half-way left, the recording goes on and the row warns; the discard waits for the release.
    // The 2000 ms before it rule out the short-hold path as the reason.
    move({-50, 0});
    EXPECT_EQ(rec().row()->kind(), RecordRow::Kind::discardHint);
    release({-50, 0});
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
    EXPECT_TRUE(voices().isEmpty());
    EXPECT_FALSE(actionActive());
}

TEST_F(RecordTest, PointerCancelDiscardsAVoiceHold) {
    hold();
    now += 2000;
    rec()._onRecPointerCancel();
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
    EXPECT_TRUE(voices().isEmpty());
    EXPECT_FALSE(actionActive());
}

TEST_F(RecordTest, ChatActionsStartOncePerHoldAndStopOnEveryExit) {
    fakes::FakeTolvarService service;
    state.service = &service;
    // Counts sendTyping calls whose second argument is record_voice, so other chat actions do not
    // disturb the figure. The list grows over the whole loop, which is why each pass compares with
    // its own before.
    const auto started = [&] {
        int n = 0;
        for (const QVariantList &args : service.calls("sendTyping"))
            if (args.value(1).toString() == "record_voice") ++n;
        return n;
    };
    struct Exit {
        const char *name;
        std::function<void()> run;
    };
    // Four ways out of a hold that must all reach idle and clear the chat action. The clock stands
    // still during the loop, so the plain release comes after 0 ms and is discarded as too short.
    const Exit exits[] = {
        {"short release", [&] { release(); }},
        {"slide left",
         [&] {
             move({-95, 0});
         }},
        {"pointer cancel", [&] { rec()._onRecPointerCancel(); }},
        {"locked discard",
         [&] {
             move({0, -70});
             release({0, -70});
             rec().discardLocked();
         }},
    };
    for (const Exit &e : exits) {
        SCOPED_TRACE(e.name);
        const int before = started();
        hold();
        EXPECT_EQ(started() - before, 1);
        e.run();
        ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
        EXPECT_FALSE(actionActive());
    }
    // The fixture's state outlives this local service, so the pointer is cleared before the
    // service goes.
    state.service = nullptr;
}

TEST_F(RecordTest, ALockedNoteFinishedInAnotherChatGoesToTheFirst) {
    state.active(QStringLiteral("g2"));
    // The reply is set while g2 is active, then the test returns to g to record. It must be back
    // once g2 is opened again, or the later checks would prove nothing.
    state.replyTo(ReplyQuote{"Анна", "вопрос", "m1"});
    state.active(QStringLiteral("g"));
    hold();
    move({0, -70});
    release({0, -70});
    state.active(QStringLiteral("g2"));
    pump();
    ASSERT_TRUE(state.replyTo());
    now += 2000;
    rec().sendLocked();
    ASSERT_TRUE(waitUntil([&] { return voices("g").size() == 1; }));
    EXPECT_TRUE(voices("g2").isEmpty());
    EXPECT_FALSE(voices("g")[0].reply) << "the open chat's reply does not travel";
    EXPECT_TRUE(state.replyTo()) << "and stays where it was";
}

TEST_F(RecordTest, ReducedMotionMakesNoMorph) {
    state.settings.reduceMotion = true;
    // The composer learns of the changed setting through notify, so this has to come before the
    // hold whose morph is checked.
    state.notify();
    hold();
    EXPECT_NE(rec().morph().state(), QAbstractAnimation::Running);
    EXPECT_EQ(rec().morph().duration(), 0);
    rec()._onRecPointerCancel();
    ASSERT_TRUE(waitUntil([&] { return rec().recorder().phase() == VoicePhase::idle; }));
    EXPECT_NE(rec().morph().state(), QAbstractAnimation::Running);
    state.settings.reduceMotion = false;
    state.notify();
    hold();
    EXPECT_EQ(rec().morph().duration(), 420);
    rec()._onRecPointerCancel();
}

TEST_F(RecordTest, RoundHoldFinishesOverTheComposerAndCancelsAbove) {
    // Each pass taps into round mode and, at its end, taps back, so the second one starts from
    // voice mode like the first.
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        press();
        release();
        ASSERT_TRUE(rec().roundMode());
        press();
        rec()._onHoldTimer();
        pump();
        ASSERT_TRUE(openedHold);
        EXPECT_TRUE(rec().roundHoldInProgress());
        EXPECT_EQ(rec().row()->kind(), RecordRow::Kind::circleHolding);
        EXPECT_EQ(state.composer._chatAction, "record_video");
        const double composerTop = composer->mapToGlobal(QPoint(0, 0)).y();
        // The offset is relative to the press, so the outside release lands at composerTop - 30.
        // With the top at 600 and the press at 640 it is -70, giving y = 570.
        release(inside ? QPointF() : QPointF(0, composerTop - pressedAt.y() - 30));
        EXPECT_EQ(openedHold->finished(), inside);
        EXPECT_EQ(openedHold->cancelled(), !inside);
        // Settling ends the task returned by openCircle. After a pump the composer has dropped its
        // hold and its chat action.
        closed->settler()();
        pump();
        EXPECT_FALSE(rec().roundHold());
        EXPECT_FALSE(actionActive());
        press();
        release();  // back to voice mode
    }
}

TEST_F(RecordTest, APointerCancelLocksARoundHold) {
    press();
    release();
    press();
    rec()._onHoldTimer();
    pump();
    ASSERT_TRUE(openedHold);
    // Unlike a voice hold, which a pointer cancel discards, a round hold is locked and goes on, so
    // it can still be finished from the row's send button.
    rec()._onRecPointerCancel();
    EXPECT_TRUE(openedHold->locked());
    EXPECT_EQ(rec().row()->kind(), RecordRow::Kind::circleLocked);
    QTest::mouseClick(rec().row(), Qt::LeftButton, {}, rec().row()->sendRect().center().toPoint());
    EXPECT_TRUE(openedHold->finished());
    closed->settler()();
    pump();
}

}  // namespace

}  // namespace composer_record_test

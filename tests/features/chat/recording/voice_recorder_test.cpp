// The voice recorder on a scripted audio recorder and a hand-driven clock: labels, pauses, the
// reduction to bars, level reports, stop with and without discard, refused starts and the files
// it leaves; the live waveform's bars; the round-video hold controller.

#include "features/chat/circle_hold_controller.h"
#include "features/chat/voice_recorder.h"
#include "platform/audio_recorder/fake_audio_recorder.h"
#include "platform/files/app_folders.h"

#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <cmath>

namespace voice_recorder_test {

namespace {

using platform::FakeAudioRecorder;
using testing_support::waitUntil;

// A controller on a fake recorder, with blocking versions of start and stop. The clock captures
// this, so a Rig must stay where it was built; rec is declared last and so is destroyed before the
// clock it reads.
struct Rig {
    std::shared_ptr<FakeAudioRecorder::Shared> shared = std::make_shared<FakeAudioRecorder::Shared>();
    qint64 now = 1000;
    std::unique_ptr<VoiceRecorderController> rec;

    explicit Rig(platform::FakeAudioScript script = {}) {
        shared->script = script;
        rec = std::make_unique<VoiceRecorderController>(std::make_unique<FakeAudioRecorder>(shared),
                                                        [this] { return now; });
        rec->stopTailMs = 1;
    }
    // The fake itself was handed over to the controller, so tests reach it through the shared
    // block, and may use it while rec lives.
    FakeAudioRecorder &fake() { return *shared->live; }
    bool start() { return QCoro::waitFor(rec->start()); }
    std::optional<VoiceResult> stop(bool discard) { return QCoro::waitFor(rec->stop(discard)); }
};

TEST(VoiceRecorder, LabelsCountRecordedTimeWithOneSecondAtLeast) {
    struct Case {
        qint64 ms;
        const char *label;
    };
    // 400 ms would be zero seconds and is raised to 0:01. 65000 ms is 60 + 5 seconds, 2500 ms is
    // cut to 2, and 720000 ms is 12 full minutes, with no padding of the minutes.
    for (const Case c : {Case{400, "0:01"}, Case{65000, "1:05"}, Case{2500, "0:02"}, Case{720000, "12:00"}}) {
        Rig r;
        ASSERT_TRUE(r.start());
        r.now += c.ms;
        const auto result = r.stop(false);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->label, QString::fromLatin1(c.label)) << c.ms;
        EXPECT_EQ(result->bars.size(), 34);
    }
    EXPECT_EQ(voiceDurLabel(7), "0:07");
    EXPECT_EQ(voicePhaseText(VoicePhase::locked), "VoicePhase.locked");
}

TEST(VoiceRecorder, PausedTimeAndWaveformStandStill) {
    Rig r;
    ASSERT_TRUE(r.start());
    r.now += 3200;
    // Pausing works for a locked recording alone, so without this line the pause below would be
    // ignored.
    r.rec->lock();
    QCoro::waitFor(r.rec->pause());
    ASSERT_TRUE(r.rec->paused());
    EXPECT_FALSE(r.shared->subscribed) << "no level reports while paused";
    const qsizetype levels = r.rec->levels().size();
    r.now += 10000;
    // A report arriving in the pause must not add a bar; the size is compared with the one taken
    // just before.
    r.fake().emitLevel(-10);
    EXPECT_EQ(r.rec->durLabel(), "0:03");
    EXPECT_EQ(r.rec->levels().size(), levels);
    QCoro::waitFor(r.rec->resume());
    r.now += 1000;
    EXPECT_EQ(r.rec->durLabel(), "0:04") << "continues from the paused value";
    // 3200 ms before the pause plus 1000 ms after it; the 10000 ms between are left out.
    EXPECT_EQ(r.rec->elapsed(), 4200);
}

TEST(VoiceRecorder, PauseOnlyForALockedRecordingAndAFailedPauseChangesNothing) {
    Rig r;
    ASSERT_TRUE(r.start());
    QCoro::waitFor(r.rec->pause());
    EXPECT_FALSE(r.rec->paused()) << "a held recording does not pause";
    r.rec->lock();
    // The script can be changed while the recorder is in use. After the failed pause the
    // controller must still be subscribed, or the waveform would freeze while the recording went
    // on.
    r.shared->script.pauseFails = true;
    QCoro::waitFor(r.rec->pause());
    EXPECT_FALSE(r.rec->paused());
    EXPECT_TRUE(r.shared->subscribed);
}

TEST(VoiceRecorder, DownsampleBucketsAndFloors) {
    QList<double> ten;
    // Ten levels, 0.05, 0.15 and so on up to 0.95, are spread over 34 bars, so neighbouring bars
    // share levels.
    for (int i = 0; i < 10; ++i) ten.append(0.05 + 0.1 * i);
    const QList<double> bars = VoiceRecorderController::_downsample(ten);
    ASSERT_EQ(bars.size(), 34);
    EXPECT_DOUBLE_EQ(bars[0], 0.12) << "the first bucket holds level 0 alone (0.05), raised to 0.12";
    // Bar 3 spans 3 * 10 / 34 = 0.88 to 4 * 10 / 34 = 1.18 and so touches levels 0 and 1. The
    // result is the larger, 0.15; their mean of 0.10 would have been raised to 0.12.
    EXPECT_DOUBLE_EQ(bars[3], 0.15) << "the fourth holds levels 0 and 1";
    EXPECT_DOUBLE_EQ(bars[33], ten[9]);
    for (double b : bars) EXPECT_GE(b, 0.12);
    // With no levels there is nothing to reduce, and each bar gets 0.18, a different value from
    // the 0.12 floor used for quiet levels.
    const QList<double> empty = VoiceRecorderController::_downsample({});
    ASSERT_EQ(empty.size(), 34);
    for (double b : empty) EXPECT_DOUBLE_EQ(b, 0.18);
}

TEST(VoiceRecorder, LevelReportsMapDecibelsToZeroToOne) {
    Rig r;
    ASSERT_TRUE(r.start());
    // The scale runs from -45 dB to 0 dB: -22.5 gives (-22.5 + 45) / 45 = 0.5. Values outside are
    // clamped, and minus infinity and NaN count as silence.
    for (double db : std::initializer_list<double>{-INFINITY, NAN, -60.0, -45.0, -22.5, 0.0, 6.0})
        r.fake().emitLevel(db);
    EXPECT_EQ(r.rec->levels(), (QList<double>{0, 0, 0, 0, 0.5, 1, 1}));
    // The fraction grows with the time since the last report: 35 ms gives 0.5, so 70 ms make a
    // full step. After 135 ms it is held at 1.
    r.now += 35;
    EXPECT_DOUBLE_EQ(r.rec->subFrac(), 0.5);
    r.now += 100;
    EXPECT_DOUBLE_EQ(r.rec->subFrac(), 1.0);
}

TEST(VoiceRecorder, NotifiesOnWholeSecondsOnly) {
    Rig r;
    ASSERT_TRUE(r.start());
    // Attached after the start, so the changes made by starting are not counted. The ticks at 400
    // ms and 1100 ms then give one signal, for the step from second 0 to 1.
    QSignalSpy spy(r.rec.get(), &VoiceRecorderController::changed);
    r.now += 400;
    r.rec->_tickNow();
    EXPECT_EQ(spy.count(), 0);
    r.now += 700;
    r.rec->_tickNow();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(r.rec->seconds(), 1);
}

TEST(VoiceRecorder, AKeptNoteGoesOnRecordingForItsTailAfterStop) {
    auto shared = std::make_shared<FakeAudioRecorder::Shared>();
    qint64 now = 1000;
    // The tail as shipped: the last words are still being spoken as the button is released.
    VoiceRecorderController rec(std::make_unique<FakeAudioRecorder>(shared), [&now] { return now; });
    ASSERT_TRUE(QCoro::waitFor(rec.start()));
    now += 3000;
    QCoro::Task<std::optional<VoiceResult>> stopping = rec.stop(false);
    // The clock variable stands still here while real time passes, so the tail is a real wait and
    // not one measured on now.
    testing_support::pump(std::chrono::milliseconds(100));
    EXPECT_FALSE(shared->calls.contains("stop")) << "the recorder still runs 100 ms after stop";
    const std::optional<VoiceResult> result = QCoro::waitFor(std::move(stopping));
    EXPECT_TRUE(shared->calls.contains("stop"));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->path);
}

TEST(VoiceRecorder, DiscardStopsTheRecorderAndDeletesTheFile) {
    Rig r;
    r.rec->stopTailMs = 60000;  // a discard must not wait for it
    ASSERT_TRUE(r.start());
    // Read while the recording runs, so that the file can still be looked up after the stop.
    const QString path = r.rec->currentPath();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(r.stop(true));
    EXPECT_TRUE(r.shared->calls.contains("stop"));
    EXPECT_EQ(r.rec->phase(), VoicePhase::idle);
    EXPECT_FALSE(QFileInfo::exists(path)) << "a discarded note leaves nothing behind";
}

TEST(VoiceRecorder, KeptNoteLivesPrivatelyUnderAUniqueName) {
    Rig a;
    Rig b;
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    const QFileInfo info(a.rec->currentPath());
    // Both sides are made absolute, so a relative temporary folder would still compare equal.
    EXPECT_EQ(info.absolutePath(), QFileInfo(platform::AppFolders::privateTempDir()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("tolvar_voice_"));
    EXPECT_TRUE(info.fileName().endsWith(".m4a"));
    EXPECT_NE(a.rec->currentPath(), b.rec->currentPath());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
    const auto kept = a.stop(false);
    ASSERT_TRUE(kept && kept->path);
    EXPECT_TRUE(QFileInfo::exists(*kept->path));
    // A kept file belongs to whoever took the result, so the test removes it; the discarded one is
    // deleted by its controller.
    QFile::remove(*kept->path);
    b.stop(true);
    EXPECT_TRUE(a.shared->calls.contains("start 128000 44100 2"));
}

TEST(VoiceRecorder, RefusedStarts) {
    {
        Rig r;
        ASSERT_TRUE(r.start());
        EXPECT_FALSE(r.start()) << "while recording";
        r.rec->lock();
        EXPECT_FALSE(r.start()) << "while locked";
        // The count is still 1, so both refusals came before the recorder was asked to start, and
        // the locked recording went on undisturbed.
        EXPECT_EQ(r.shared->starts, 1);
        EXPECT_EQ(r.rec->phase(), VoicePhase::locked);
    }
    // Permission denied, a permission check that throws and a failing start must all come out as
    // false. Phase and starting flag have to be reset as well, or a later start would be refused.
    for (auto script :
         {platform::FakeAudioScript{.permission = false}, platform::FakeAudioScript{.permissionThrows = true},
          platform::FakeAudioScript{.startFails = true}}) {
        Rig r(script);
        EXPECT_FALSE(r.start());
        EXPECT_EQ(r.rec->phase(), VoicePhase::idle);
        EXPECT_FALSE(r.rec->starting());
    }
}

TEST(VoiceRecorder, StartWhileStartingIsRefused) {
    Rig r({.holdStart = true});
    auto first = r.rec->start();
    // The first start reaches the fake asynchronously and is then held there, which leaves the
    // controller in its starting state for the second call.
    ASSERT_TRUE(waitUntil([&] { return r.shared->starts == 1; }));
    EXPECT_TRUE(r.rec->starting());
    auto second = r.rec->start();
    EXPECT_EQ(r.shared->starts, 1) << "no second recording on the same recorder";
    r.fake().releaseStart();
    ASSERT_TRUE(waitUntil([&] { return second.isReady(); }));
    EXPECT_FALSE(QCoro::waitFor(std::move(second))) << "refused: the first start had not ended";
    EXPECT_TRUE(QCoro::waitFor(std::move(first)));
    EXPECT_EQ(r.rec->phase(), VoicePhase::recording);
}

TEST(VoiceRecorder, FailedStopStillEndsWithAResultWithoutPath) {
    Rig r({.stopFails = true});
    ASSERT_TRUE(r.start());
    const QString path = r.rec->currentPath();
    r.now += 2000;
    // The label comes from the clock and so survives the failed stop. The path is left empty and
    // the partial file is removed, so nobody is pointed at a broken recording.
    const auto result = r.stop(false);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->path);
    EXPECT_EQ(result->label, "0:02");
    EXPECT_EQ(r.rec->phase(), VoicePhase::idle);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(VoiceRecorder, WithoutLevelsAKeptNoteHasFlatBars) {
    Rig r({.levelsFail = true});
    ASSERT_TRUE(r.start());
    // Had it arrived, -3 dB would have given (45 - 3) / 45 = 0.93; flat bars of 0.18 show that it
    // did not.
    r.fake().emitLevel(-3);
    const auto result = r.stop(false);
    ASSERT_TRUE(result);
    for (double b : result->bars) EXPECT_DOUBLE_EQ(b, 0.18);
}

TEST(LiveWaveform, NewestFromTheRightWhenTheyDoNotFit) {
    QList<double> levels(200, 0.5);
    LiveWaveformPainter painter{&levels, 0, Qt::white};
    const auto bars = painter.bars(QSizeF(100, 30));
    // Bars sit 5 px apart from 98 down to -2, which makes 100 / 5 + 1 = 21. In this mode the list
    // starts with the newest, and the last one is partly cut off on the left.
    ASSERT_EQ(bars.size(), 21);
    EXPECT_DOUBLE_EQ(bars.first().rect.left(), 98);
    EXPECT_DOUBLE_EQ(bars.last().rect.left(), -2);
    EXPECT_DOUBLE_EQ(bars.last().opacity, 0.3) << "the leftmost bars fade";
    painter.subFrac = 0.5;
    // Half a step moves the bars left by 2.5 px, from 98 to 95.5, so the waveform glides between
    // reports.
    EXPECT_DOUBLE_EQ(painter.bars(QSizeF(100, 30)).first().rect.left(), 95.5);
}

TEST(LiveWaveform, AllFromTheLeftWhileTheyFit) {
    QList<double> levels{1, 1, 1};
    LiveWaveformPainter painter{&levels, 0, Qt::white};
    const auto bars = painter.bars(QSizeF(100, 30));
    ASSERT_EQ(bars.size(), 3);
    EXPECT_DOUBLE_EQ(bars[1].rect.left(), 7);
    EXPECT_DOUBLE_EQ(bars[1].rect.height(), 26);
    // In this mode the newest bar is last in the list. With subFrac at 0 it has 0.3 of its full
    // height, 7.8 instead of 26.
    EXPECT_DOUBLE_EQ(bars[2].rect.height(), 26 * 0.3) << "the newest grows in";
    QList<double> none;
    EXPECT_TRUE((LiveWaveformPainter{&none, 0, Qt::white}.bars(QSizeF(100, 30)).isEmpty()));
}

TEST(CircleHold, OperationsAndTheirGuards) {
    {
        CircleHoldController h;
        h.update(0.5);
        // A progress of 1 or more locks, as update(1) does further down. The value is stored
        // without clamping, so 1.2 remains readable.
        h.update(1.2);
        EXPECT_TRUE(h.locked());
        h.update(0.3);
        EXPECT_DOUBLE_EQ(h.progress(), 1.2) << "ignored once locked";
        h.finish();
        EXPECT_FALSE(h.finished()) << "finish on a locked hold does nothing";
        h.finishNow();
        EXPECT_TRUE(h.finished());
    }
    {
        CircleHoldController h;
        h.finish();
        // The first ending wins: once finished, a hold cannot become cancelled.
        h.cancelNow();
        EXPECT_TRUE(h.finished());
        EXPECT_FALSE(h.cancelled());
    }
    {
        CircleHoldController h;
        h.pauseToggle();
        EXPECT_FALSE(h.paused()) << "not before the hold locks";
        h.update(1);
        h.pauseToggle();
        EXPECT_TRUE(h.paused());
    }
}

TEST(CircleHold, NotifiesOnlyOnChange) {
    CircleHoldController h;
    QSignalSpy spy(&h, &CircleHoldController::changed);
    // A new hold already has progress 0 and the label 0:00, and a pause needs a lock, so these
    // three calls change nothing and must stay silent.
    h.update(0);
    h.tick("0:00");
    h.pauseToggle();
    h.finishNow();
    EXPECT_EQ(spy.count(), 1) << "only finishNow changed something";
    h.finishNow();
    h.cancelNow();
    h.tick("0:00");
    EXPECT_EQ(spy.count(), 1);
    // A new label is still reported after the hold has finished.
    h.tick("0:01");
    EXPECT_EQ(spy.count(), 2);
}

}  // namespace

}  // namespace voice_recorder_test

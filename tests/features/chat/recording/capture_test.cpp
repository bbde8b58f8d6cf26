// The round video recorder and the photo capture on the scripted camera: phases, error texts,
// send and cancel once, the 60 s limit, early release, zoom ranges and folding, shapes, the camera
// switch ladder, a camera that opens after its view closed; the preview fitting.

#include "features/chat/camera_preview_fit.h"
#include "features/chat/circle_recorder.h"
#include "features/chat/device_gallery_io.h"
#include "features/chat/photo_capture.h"
#include "platform/camera/fake_camera.h"
#include "platform/files/app_folders.h"
#include "state/app_state.h"
#include "widgets/root_overlay.h"

#include "support/ui_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace capture_test {

namespace {

using platform::CameraDescription;
using platform::CameraLens;
using platform::FakeCameraSystem;
using testing_support::pump;

// The loop of the test waits runs no deferred deletes by itself; closed entries go through them.
bool waitUntil(const std::function<bool()> &condition) {
    // Deferred deletes are sent to all objects before each check, so the condition sees the window
    // as it is after closed views are really gone.
    return testing_support::waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

// The ids "front" and "back" are also the keys under which the tests script a camera's failure.
const CameraDescription kFront{"front", "Front", CameraLens::front};
const CameraDescription kBack{"back", "Back", CameraLens::back};

Chat group(const QString &id) {
    Chat c;
    c.id = id;
    c.name = id;
    c.group = true;
    c.kind = QStringLiteral("group");
    return c;
}

// Puts the scripted cameras in place of the process-wide camera system. As a base class it is
// built before the fixture's window and torn down after it, so a recorder closed with the window
// still finds the fake.
struct CameraRig {
    FakeCameraSystem cams;
    CameraRig() { platform::CameraSystem::setInstance(&cams); }
    ~CameraRig() { platform::CameraSystem::setInstance(nullptr); }
};

// A window with a state and the recorder opened through openCircleRecorderHold.
struct CircleFixture : CameraRig {
    QWidget window;
    // The window is passed as the parent and the fixture keeps just a reference, so the window has
    // to be declared first.
    AppState &state = *new AppState(&window);
    CircleHoldController hold;
    std::optional<QCoro::Task<>> opened;
    // Shared: a wait that ends after the fixture still has somewhere to write.
    std::shared_ptr<bool> closedFlag = std::make_shared<bool>(false);
    bool &closed = *closedFlag;

    // One front camera unless a test lists others. Two chats exist so that a test can change the
    // active one during a clip.
    CircleFixture(QList<CameraDescription> cameras = {kFront}) {
        cams.script.cameras = std::move(cameras);
        state.chats = {group("g"), group("g2")};
        state.active(QStringLiteral("g"));
        window.resize(600, 800);
        window.show();
    }
    // Raises the flag once the recorder's task has ended. The flag is a parameter by value, so the
    // coroutine frame shares its ownership.
    static QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<bool> flag) {
        co_await std::move(task);
        *flag = true;
    }
    void open() {
        // The task is kept in a member for as long as the fixture lives. Tests that need a running
        // clip wait on recording() after this.
        opened = watch(openCircleRecorderHold(&window, &hold, state.circleShape, 600, 100, 0), closedFlag);
        pump();
    }
    // Looked up anew each time, so it gives null once the recorder is deleted instead of a stale
    // pointer.
    CircleRecorder *rec() const { return window.findChild<CircleRecorder *>(); }
    bool recording() {
        return waitUntil([&] { return rec() && rec()->phase() == CircleRecorder::Phase::recording; });
    }
    // value() returns an empty list for a chat without messages and adds nothing to the map.
    QList<Message> sent(const QString &chat = "g") const { return state.msgs.value(chat); }
};

TEST(CircleRecorder, OpensTheFrontCameraAndRecordsAtOnce) {
    // The back camera is listed first, so index 1 below proves the choice is made by lens and not
    // by position.
    CircleFixture f({kBack, kFront});
    f.open();
    ASSERT_TRUE(f.recording());
    ASSERT_FALSE(f.cams.opened.isEmpty());
    EXPECT_EQ(f.cams.opened[0]->description(), kFront);
    EXPECT_EQ(f.cams.opened[0]->preset(), platform::CameraPreset::medium);
    EXPECT_TRUE(f.cams.opened[0]->audio());
    EXPECT_EQ(f.rec()->cameraIndex(), 1);
    EXPECT_TRUE(f.state.screens.overlayBack) << "the close action waits for Escape";
}

TEST(CircleRecorder, ReleaseAfterASecondSendsOnceAndCloses) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    // Ticks are made by hand, one for each recorded second, so two of them give "0:02" without
    // waiting.
    f.rec()->_tickOnce();
    f.rec()->_tickOnce();
    EXPECT_EQ(f.hold.timeLabel(), "0:02");
    f.hold.finish();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    ASSERT_EQ(f.sent().size(), 1);
    ASSERT_TRUE(f.sent()[0].circle);
    EXPECT_EQ(f.sent()[0].circle->dur, "0:02");
    EXPECT_EQ(f.sent()[0].circle->shape, "circle");
    ASSERT_TRUE(f.sent()[0].circle->path);
    EXPECT_TRUE(QFileInfo::exists(*f.sent()[0].circle->path)) << "a sent clip stays for its bubble";
    EXPECT_FALSE(f.state.screens.overlayBack);
    EXPECT_TRUE(RootOverlay::of(&f.window).entries().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return f.cams.openCount() == 0; })) << "the camera is released";
    // A cancel that comes after the send must change nothing: still one message.
    f.hold.cancelNow();
    pump();
    EXPECT_EQ(f.sent().size(), 1);
    // The clip is left on disk for its bubble, so the test has to remove it.
    QFile::remove(*f.sent()[0].circle->path);
}

TEST(CircleRecorder, EarlyReleaseLocksAndTheLockedSendSends) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    // Released before the first tick: instead of sending a clip of no length, the hold locks and
    // recording goes on.
    f.hold.finish();
    pump();
    EXPECT_TRUE(f.hold.locked());
    EXPECT_FALSE(f.hold.finished());
    EXPECT_FALSE(f.closed);
    f.rec()->_tickOnce();
    // finishNow ends the locked clip, where the plain finish above just locked it. One tick was
    // made, hence "0:01".
    f.hold.finishNow();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    ASSERT_EQ(f.sent().size(), 1);
    EXPECT_EQ(f.sent()[0].circle->dur, "0:01");
    QFile::remove(f.sent()[0].circle->path.value_or(QString()));
}

TEST(CircleRecorder, CancelDeletesTheClipAndSendsNothing) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    f.rec()->_tickOnce();
    f.hold.cancelNow();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    EXPECT_TRUE(f.sent().isEmpty());
    // A cancel still has to stop the running recording, once, before the clip can be gone.
    EXPECT_EQ(f.cams.recordingsStopped, 1);
    const QString dir = platform::AppFolders::privateTempDir();
    // Looks through the whole folder, so a clip left there by another test would fail this one
    // too.
    EXPECT_TRUE(QDir(dir).entryList({"tolvar_circle_*"}, QDir::Files).isEmpty()) << "no cancelled clip on disk";
}

TEST(CircleRecorder, SixtySecondsStopAndWaitForTheHold) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    // The sixtieth tick reaches the limit: the label shows "1:00", the ticking stops and the clip
    // waits in the ready phase.
    for (int i = 0; i < 60; ++i) f.rec()->_tickOnce();
    ASSERT_TRUE(waitUntil([&] { return f.rec()->phase() == CircleRecorder::Phase::ready; }));
    EXPECT_EQ(f.hold.timeLabel(), "1:00");
    EXPECT_FALSE(f.rec()->ticking());
    EXPECT_TRUE(f.sent().isEmpty()) << "the limit sends nothing by itself";
    // A tap outside the frame now cancels.
    QTest::mouseClick(f.rec(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    EXPECT_TRUE(f.sent().isEmpty());
}

// The finger can be up before the recorder opens. Both a cancel and a finish then close it; the
// early finish doesn't lock here, as there is no recording to go on with.
TEST(CircleRecorder, AHoldOverAlreadyCancelsAtOnce) {
    for (const bool cancel : {true, false}) {
        CircleFixture f;
        if (cancel) f.hold.cancelNow();
        else f.hold.finish();
        f.open();
        ASSERT_TRUE(waitUntil([&] { return f.closed; })) << cancel;
        EXPECT_TRUE(f.sent().isEmpty());
    }
}

TEST(CircleRecorder, EscapeClosesReleasesAndSendsNothing) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    // popOverlayBack returns true when there was a close action to run. The second call below
    // returns false, so Escape can't close the same recorder twice.
    EXPECT_TRUE(f.state.popOverlayBack());
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    ASSERT_TRUE(waitUntil([&] { return f.cams.openCount() == 0; }));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_FALSE(f.state.popOverlayBack()) << "the slot is cleared";
}

// Two different codes for a refused permission share one text, and another code gets the general
// one.
TEST(CircleRecorder, ErrorTextsByCode) {
    struct Case {
        const char *code;
        const char *text;
    };
    const Case cases[] = {
        {"CameraPermissionDenied",
         "Доступ к камере запрещён. Разрешите его в настройках сайта — значок замка в адресной строке."},
        {"CameraAccessDenied",
         "Доступ к камере запрещён. Разрешите его в настройках сайта — значок замка в адресной строке."},
        {"CameraBusy", "Не удалось получить доступ к камере."},
    };
    for (const Case &c : cases) {
        CircleFixture f;
        // Keyed by camera id; "front" is the fixture's default camera.
        f.cams.script.initFailure.insert("front", c.code);
        f.open();
        ASSERT_TRUE(waitUntil([&] { return f.rec() && f.rec()->phase() == CircleRecorder::Phase::error; })) << c.code;
        EXPECT_EQ(f.rec()->errorText(), QString::fromUtf8(c.text));
        EXPECT_EQ(f.rec()->statusLine(), "Проверьте разрешения и попробуйте снова");
        // In the error phase there is no clip to lock, so the release closes the recorder.
        f.hold.finish();
        ASSERT_TRUE(waitUntil([&] { return f.closed; })) << "a release in the error phase cancels";
    }
    // An explicit empty list replaces the default front camera. Having no camera is an error phase
    // too, with its own text.
    CircleFixture none(QList<CameraDescription>{});
    none.open();
    ASSERT_TRUE(waitUntil([&] { return none.rec() && none.rec()->phase() == CircleRecorder::Phase::error; }));
    EXPECT_EQ(none.rec()->placeholderText(), "Камера не найдена.");
}

TEST(CircleRecorder, ACameraThatOpensAfterTheOverlayClosedIsClosed) {
    CircleFixture f;
    // Holds the camera in the middle of opening: it is already listed in `opened` but not yet
    // usable. The overlay closes in that gap, and release() then lets the opening finish.
    f.cams.script.holdInitialize = true;
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.cams.opened.size() == 1; }));
    f.state.popOverlayBack();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    f.cams.release();
    ASSERT_TRUE(waitUntil([&] { return f.cams.opened[0]->closed(); }));
    // The late camera must be closed without a clip being started on it.
    EXPECT_EQ(f.cams.recordingsStarted, 0);
}

TEST(CircleRecorder, ZoomRangesAcceptedOrRefused) {
    struct Case {
        double lo, hi;
        bool supported;
    };
    // Accepted are 1..4 and 0.1..16. Refused are a minimum of 0.05, a maximum of 20, the range
    // 2..2 with no width, and 2.5..8, which lies within 0.1..16 and still doesn't pass.
    for (const Case c : {Case{1, 4, true}, Case{0.05, 4, false}, Case{1, 20, false}, Case{2, 2, false},
                         Case{0.1, 16, true}, Case{2.5, 8, false}}) {
        CircleFixture f;
        f.cams.script.minZoom = c.lo;
        f.cams.script.maxZoom = c.hi;
        f.open();
        // A refused zoom range must not stop the recording itself.
        ASSERT_TRUE(f.recording());
        EXPECT_EQ(f.rec()->zoomSupported(), c.supported) << c.lo << ".." << c.hi;
    }
}

TEST(CircleRecorder, PinchClampsAndFoldsZoomRequests) {
    CircleFixture f;
    f.cams.script.minZoom = 1;
    f.cams.script.maxZoom = 2;
    f.open();
    ASSERT_TRUE(f.recording());
    CircleRecorder *r = f.rec();
    // Two fingers down make a pinch.
    r->pointerDown();
    r->pointerDown();
    EXPECT_TRUE(r->pinch());
    r->scaleStart();
    // A scale of 5 is held at 3, although the camera ends at 2: the zoom asked for has its own
    // range, and the next line shows its lower end at 1.
    r->scaleUpdate(5, 40, 2);
    EXPECT_DOUBLE_EQ(r->zoom(), 3.0);
    r->scaleUpdate(0.1, 40, 2);
    EXPECT_DOUBLE_EQ(r->zoom(), 1.0);
    EXPECT_DOUBLE_EQ(r->dragOffset(), 0) << "the carousel does not move during a pinch";
    // 2.5 is split in two: the camera takes 2.0 and the preview enlarges the rest, 2.5 / 2.0 =
    // 1.25.
    r->scaleUpdate(2.5, 0, 2);
    pump();
    EXPECT_DOUBLE_EQ(r->appliedZoom(), 2.0) << "the camera stops at its maximum";
    EXPECT_DOUBLE_EQ(r->previewMagnification(), 1.25) << "the rest is on screen only";
    r->scaleEnd();
    EXPECT_EQ(r->shape(), "circle");
    r->pointerUp();
    r->pointerUp();
    // One up more than there were downs: the finger count must not be thrown off and the pinch has
    // to end.
    r->pointerUp();
    EXPECT_FALSE(r->pinch());
    // A zoom request that fails turns zoom off for this recorder and puts the applied value back
    // to 1.0.
    f.cams.script.zoomFails = true;
    r->scaleStart();
    r->scaleUpdate(0.75, 0, 2);
    pump();
    EXPECT_FALSE(r->zoomSupported());
    EXPECT_DOUBLE_EQ(r->appliedZoom(), 1.0);
}

TEST(CircleRecorder, DragStepsShapesAndTheChoiceOutlivesTheRecorder) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    CircleRecorder *r = f.rec();
    // A whole one-finger gesture. The step is decided at its end, from the distance moved between
    // scaleStart and scaleEnd.
    const auto drag = [&](double dx) {
        r->pointerDown();
        r->scaleStart();
        r->scaleUpdate(1, dx, 1);
        r->scaleEnd();
        r->pointerUp();
    };
    drag(-56);
    EXPECT_EQ(r->shape(), "circle") << "56 px change nothing";
    r->pointerDown();
    r->scaleStart();
    r->scaleUpdate(1, -20, 1);
    EXPECT_FALSE(r->sideTileRect(true).isEmpty()) << "side tiles show past 12 px";
    // Movements add up within a gesture: -20 and -37 make -57, one pixel past the 56 that changed
    // nothing. Neither would be enough alone.
    r->scaleUpdate(1, -37, 1);
    r->scaleEnd();
    r->pointerUp();
    EXPECT_EQ(r->shape(), "square");
    EXPECT_EQ(f.state.circleShape, "square");
    drag(57);
    EXPECT_EQ(r->shape(), "circle");
    // The shapes go round: from the circle a drag to the left led to the square, and so does this
    // one to the right.
    drag(57);
    EXPECT_EQ(r->shape(), "square");
    f.hold.cancelNow();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    CircleHoldController next;
    // The fixture's own flag is already true from the first recorder, so the second one needs a
    // new flag.
    auto closedAgain = std::make_shared<bool>(false);
    auto again =
        CircleFixture::watch(openCircleRecorderHold(&f.window, &next, f.state.circleShape, {}, 0, 0), closedAgain);
    pump();
    ASSERT_TRUE(f.rec());
    // The new recorder was given the shape kept in the state, which is how the choice outlives the
    // first one.
    EXPECT_EQ(f.rec()->shape(), "square");
    next.cancelNow();
    ASSERT_TRUE(waitUntil([&] { return *closedAgain; }));
}

TEST(CircleRecorder, SwitchAlternatesAndRestartsTheClip) {
    CircleFixture one;
    one.open();
    ASSERT_TRUE(one.recording());
    // With one camera there is nothing to switch to, so no second camera is opened.
    QCoro::waitFor(one.rec()->_switchCamera());
    EXPECT_EQ(one.cams.opened.size(), 1) << "a single camera does not switch";

    CircleFixture f({kFront, kBack});
    f.open();
    ASSERT_TRUE(f.recording());
    f.rec()->_tickOnce();
    f.rec()->_tickOnce();
    QCoro::waitFor(f.rec()->_switchCamera());
    EXPECT_EQ(f.rec()->cameraIndex(), 1);
    // The two ticks made before the switch are dropped with the first clip; the second start is
    // counted below.
    EXPECT_EQ(f.rec()->elapsed(), 0) << "without an in-place switch a new clip begins";
    EXPECT_TRUE(f.cams.opened[0]->closed());
    EXPECT_EQ(f.cams.recordingsStarted, 2);
    QCoro::waitFor(f.rec()->_switchCamera());
    EXPECT_EQ(f.rec()->cameraIndex(), 0);
    // Each switch closes the camera it leaves, so after two switches one is open.
    EXPECT_EQ(f.cams.openCount(), 1);
}

TEST(CircleRecorder, RecreateFailingTwiceCancels) {
    CircleFixture f({kFront, kBack});
    f.open();
    ASSERT_TRUE(f.recording());
    // Set after recording began, so the first opening succeeds. Both ids fail now, which leaves
    // the switch neither the new camera nor the old one.
    f.cams.script.initFailure.insert("front", "CameraBusy");
    f.cams.script.initFailure.insert("back", "CameraBusy");
    QCoro::waitFor(f.rec()->_switchCamera());
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    EXPECT_TRUE(f.sent().isEmpty());
    EXPECT_EQ(f.cams.openCount(), 0);
}

TEST(CircleRecorder, ALockedClipGoesToTheChatWhereItStarted) {
    CircleFixture f;
    f.open();
    ASSERT_TRUE(f.recording());
    f.hold.update(1);
    // The active chat changes while the clip is running. The send must still go to "g", the chat
    // that was active when the recorder opened.
    f.state.active(QStringLiteral("g2"));
    f.rec()->_tickOnce();
    f.hold.finishNow();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    EXPECT_EQ(f.sent("g").size(), 1);
    EXPECT_TRUE(f.sent("g2").isEmpty());
    // The checks above don't stop the test when they fail, so the list is tested before its first
    // element is read.
    if (!f.sent("g").isEmpty()) QFile::remove(f.sent("g")[0].circle->path.value_or(QString()));
}

TEST(CircleRecorder, AClipTheChatRefusesLeavesNoFile) {
    CircleFixture f;
    Chat channel = group("g");
    channel.group = false;
    channel.kind = QStringLiteral("channel");  // a channel of someone else: no media from us
    // Replaces the fixture's chats before the recorder opens, so "g" is now a channel that refuses
    // the clip.
    f.state.chats = {channel, group("g2")};
    const QDir dir(platform::AppFolders::privateTempDir());
    // The folder is compared with its earlier content instead of being expected empty, so older
    // files don't matter here.
    const QStringList before = dir.entryList({"tolvar_circle_*"}, QDir::Files);
    f.open();
    ASSERT_TRUE(f.recording());
    f.rec()->_tickOnce();
    f.hold.finish();
    ASSERT_TRUE(waitUntil([&] { return f.closed; }));
    EXPECT_TRUE(f.sent().isEmpty());
    // The recorder closes as after a normal send, so the toast is what tells the user that nothing
    // went out.
    EXPECT_TRUE(f.state.composer.toast) << "the refusal says why";
    EXPECT_EQ(dir.entryList({"tolvar_circle_*"}, QDir::Files), before) << "no unsent clip on disk";
}

// ---- photo capture ---------------------------------------------------------------------------------

struct PhotoFixture : CameraRig {
    QWidget window;
    AppState &state = *new AppState(&window);
    // Empty until the capture task ends, so a test can tell "still open" from any result. It is
    // shared with watch, which may write after the fixture is gone.
    std::shared_ptr<std::optional<PhotoCaptureResult>> resultSlot =
        std::make_shared<std::optional<PhotoCaptureResult>>();
    std::optional<PhotoCaptureResult> &result = *resultSlot;

    PhotoFixture(QList<CameraDescription> cameras = {kBack}) {
        cams.script.cameras = std::move(cameras);
        window.resize(400, 700);
        window.show();
    }
    static QCoro::Task<> watch(QCoro::Task<PhotoCaptureResult> task,
                               std::shared_ptr<std::optional<PhotoCaptureResult>> out) {
        *out = co_await std::move(task);
    }
    std::optional<QCoro::Task<>> running;
    void open() {
        // The running task is kept in a member; its result arrives in resultSlot through watch.
        running = watch(openPhotoCapture(&window), resultSlot);
        pump();
    }
    PhotoCapture *view() const { return window.findChild<PhotoCapture *>(); }
    bool ready() {
        return waitUntil([&] { return view() && view()->phase() == PhotoCapture::Phase::ready; });
    }
};

TEST(PhotoCapture, BackCameraFirstFrontMirrored) {
    {
        // This fixture has its own scope because the camera system is process-wide: its destructor
        // resets the instance, which would take the camera away from the second fixture if the two
        // overlapped.
        PhotoFixture f({kFront, kBack});
        f.open();
        ASSERT_TRUE(f.ready());
        // The front camera is listed first, so index 1 shows that the back lens is preferred. With
        // a front camera alone, below, that one is used and its preview is mirrored.
        EXPECT_EQ(f.view()->cameraIndex(), 1);
        EXPECT_EQ(f.cams.opened[0]->preset(), platform::CameraPreset::high);
        EXPECT_FALSE(f.cams.opened[0]->audio());
        EXPECT_FALSE(f.view()->previewMirrored());
    }
    PhotoFixture f({kFront});
    f.open();
    ASSERT_TRUE(f.ready());
    EXPECT_EQ(f.view()->cameraIndex(), 0);
    EXPECT_TRUE(f.view()->previewMirrored());
}

TEST(PhotoCapture, ShutterReturnsTheJpegOnceAndASecondTapDoesNothing) {
    PhotoFixture f;
    f.cams.script.holdPicture = true;
    f.open();
    ASSERT_TRUE(f.ready());
    // Not waited for, because the picture is held back: the task stays in the capturing phase
    // until release(). The second call in that phase must not take another picture.
    f.view()->_shutter();
    EXPECT_EQ(f.view()->phase(), PhotoCapture::Phase::capturing);
    f.view()->_shutter();
    EXPECT_EQ(f.cams.pictures, 1);
    f.cams.release();
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    EXPECT_EQ(f.result->status, PhotoCaptureStatus::captured);
    ASSERT_TRUE(f.result->file);
    EXPECT_EQ(f.result->file->name, "photo.jpg");
    EXPECT_EQ(f.result->file->mime, "image/jpeg");
    EXPECT_EQ(f.result->file->kind, "photo");
    EXPECT_EQ(f.result->file->bytes, f.cams.script.picture);
    EXPECT_EQ(f.result->file->size, f.cams.script.picture.size());
    // The photo is handed over as bytes in memory, with no file behind it.
    EXPECT_FALSE(f.result->file->path);
    EXPECT_TRUE(waitUntil([&] { return f.cams.openCount() == 0; }));
}

TEST(PhotoCapture, AFailedPictureReturnsToTheLiveView) {
    PhotoFixture f;
    f.cams.script.pictureFails = true;
    f.open();
    ASSERT_TRUE(f.ready());
    // Here the shutter task can be waited for, as the failure ends it. The view stays open with no
    // result, so the user can try again.
    QCoro::waitFor(f.view()->_shutter());
    EXPECT_EQ(f.view()->phase(), PhotoCapture::Phase::ready);
    EXPECT_FALSE(f.result);
}

TEST(PhotoCapture, EscapeCancelsAndReleasesTheCamera) {
    PhotoFixture f;
    f.open();
    ASSERT_TRUE(f.ready());
    EXPECT_TRUE(f.state.popOverlayBack());
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    // Escape gives a result of its own, cancelled, so the caller's wait ends as well.
    EXPECT_EQ(f.result->status, PhotoCaptureStatus::cancelled);
    EXPECT_TRUE(waitUntil([&] { return f.cams.openCount() == 0; }));
    EXPECT_FALSE(f.state.screens.overlayBack);
}

TEST(PhotoCapture, ErrorsAndTheGalleryButton) {
    struct Case {
        QList<CameraDescription> cameras;
        // An empty code is not the same as nullptr: "" makes the opening fail with an empty code,
        // which gets the general text.
        const char *code;  // nullptr: no failure
        const char *text;
    };
    const Case cases[] = {
        {{}, nullptr, "Камера не найдена."},
        {{kBack},
         "CameraPermission",
         "Доступ к камере запрещён. Разрешите его в настройках — значок замка в адресной строке."},
        {{kBack},
         "AccessDenied",
         "Доступ к камере запрещён. Разрешите его в настройках — значок замка в адресной строке."},
        {{kBack}, "Busy", "Не удалось получить доступ к камере."},
        {{kBack}, "", "Не удалось получить доступ к камере."},
    };
    for (const Case &c : cases) {
        PhotoFixture f(c.cameras);
        if (c.code) f.cams.script.initFailure.insert("back", QString::fromLatin1(c.code));
        f.open();
        ASSERT_TRUE(waitUntil([&] { return f.view() && f.view()->phase() == PhotoCapture::Phase::error; })) << c.text;
        EXPECT_EQ(f.view()->statusText(), QString::fromUtf8(c.text));
        EXPECT_EQ(f.cams.openCount(), 0);
        // The view is clicked at the place it reports for the gallery button. The press ends the
        // capture as unavailable, which differs from the cancelled of Escape.
        const QPointF at = f.view()->galleryButtonRect().center();
        QTest::mouseClick(f.view(), Qt::LeftButton, {}, at.toPoint());
        ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
        EXPECT_EQ(f.result->status, PhotoCaptureStatus::unavailable);
    }
}

TEST(PhotoCapture, ACameraThatOpensAfterCloseIsClosed) {
    PhotoFixture f;
    // The opening is held so that the view closes first. The result must come without waiting for
    // the camera, and the camera is closed once its opening ends.
    f.cams.script.holdInitialize = true;
    f.open();
    ASSERT_TRUE(waitUntil([&] { return f.cams.opened.size() == 1; }));
    f.state.popOverlayBack();
    ASSERT_TRUE(waitUntil([&] { return f.result.has_value(); }));
    f.cams.release();
    EXPECT_TRUE(waitUntil([&] { return f.cams.opened[0]->closed(); }));
}

TEST(PhotoCapture, FlipOpensTheNextCamera) {
    PhotoFixture f({kBack, kFront});
    f.open();
    ASSERT_TRUE(f.ready());
    // The flip goes from index 0 to 1 and closes the old camera, so one stays open.
    QCoro::waitFor(f.view()->_flip());
    EXPECT_EQ(f.view()->cameraIndex(), 1);
    EXPECT_TRUE(f.view()->frontFacing());
    EXPECT_TRUE(f.cams.opened[0]->closed());
    EXPECT_EQ(f.cams.openCount(), 1);
}

TEST(CameraPreviewFit, LaidOutSizes) {
    // The width of the box is kept and the height follows the picture: 300 * 720 / 1280 = 168.75.
    const QSizeF landscape = cameraPreviewLaidOutSize({300, 500}, false, {1280, 720}, 0);
    EXPECT_DOUBLE_EQ(landscape.width(), 300);
    EXPECT_DOUBLE_EQ(landscape.height(), 168.75);
    const QSizeF portrait = cameraPreviewLaidOutSize({300, 500}, true, {1280, 720}, 0);
    // Upright, the sides are swapped: 300 * 1280 / 720 = 533.33. That is more than the 500 of the
    // box, so the height is not cut to fit.
    EXPECT_NEAR(portrait.height(), 533.33, 0.01);
    // With neither a picture size nor a ratio, the box itself is the answer.
    EXPECT_EQ(cameraPreviewLaidOutSize({300, 500}, true, {}, 0), QSizeF(300, 500));
    // Without a picture size the ratio given last is used: 300 / 2 = 150.
    EXPECT_DOUBLE_EQ(cameraPreviewLaidOutSize({300, 500}, false, {}, 2).height(), 150);
    EXPECT_FALSE(QCoro::waitFor(showDeviceGallery()).has_value());
}

}  // namespace

}  // namespace capture_test

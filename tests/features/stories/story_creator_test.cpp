// The story creator offscreen: the camera step on the scripted camera (late starts, the
// shutter's fall-back to the picker, the switch, leaving and coming back), picking files, the
// gradient tiles and reopening; the editor driven with QTest (strokes, undo, the tray, text
// elements); and publishing through the real facade to the fake backend with scripted uploads.

#include "fakes/fake_backend.h"
#include "features/stories/creator/story_creator.h"
#include "features/stories/creator/story_creator_kit.h"
#include "features/stories/creator/story_people_picker.h"
#include "features/stories/text/story_text_editor.h"
#include "features/stories/text/story_text_overlay.h"
#include "models/account.h"
#include "models/chat.h"
#include "platform/camera/fake_camera.h"
#include "platform/file_picker/file_picker.h"
#include "services/tolvar_service_impl.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/story_state.h"
#include "support/toast_log.h"
#include "support/ui_test.h"

#include "stories.pb.h"

#include <QBuffer>
#include <QFuture>
#include <QImage>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroFuture>
#include <gtest/gtest.h>

#include <memory>

namespace story_creator_test {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using platform::CameraDescription;
using platform::CameraLens;
using story_kit::StoryControl;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

// The full gRPC method path. The same string scripts a reply and later looks up the recorded
// calls, so both go through this helper.
std::string storiesPath(const char *method) { return std::string("/tolvar.StoriesService/") + method; }

const CameraDescription kFront{u"front"_s, u"Front"_s, CameraLens::front};
const CameraDescription kBack{u"back"_s, u"Back"_s, CameraLens::back};

// The parameters are taken by value so that they live in the coroutine's frame: the caller's
// temporaries are gone by the time the gate opens. The stored path is returned only after the gate
// has finished.
QCoro::Task<std::optional<QString>> heldUpload(QFuture<void> gate, QString stored) {
    co_await gate;
    co_return stored;
}
// Finishes without suspending; it only wraps a scripted length in the task type that the probe has
// to return.
QCoro::Task<std::optional<std::chrono::microseconds>> probed(std::optional<std::chrono::microseconds> length) {
    co_return length;
}
// Hands the bytes back untouched under the extension "jpg", for tests that care whether
// compression ran and not what it made.
QCoro::Task<CompressedImage> compressedAs(QByteArray bytes) {
    co_return CompressedImage{.bytes = bytes, .ext = u"jpg"_s};
}

// Both variants use the same size and the same ARGB32 format, and differ only in the pixels' alpha
// (100 or 255). The creator therefore has to look at the pixels to tell them apart.
QByteArray png(bool transparent) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(transparent ? QColor(10, 20, 30, 100) : QColor(10, 20, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

MediaFile file(const QString &name, QByteArray bytes, const QString &mime = {}) {
    MediaFile f;
    f.name = name;
    // Read before the next line moves the bytes away.
    f.size = bytes.size();
    f.bytes = std::move(bytes);
    // Without a type the field stays unset, which is not the same as holding an empty string.
    if (!mime.isEmpty()) f.mime = mime;
    return f;
}

// Runs the real creator, AppState and service against scripted edges: the backend channel, the
// cameras, the file picker and the upload functions. Each test opens a creator on some step,
// drives it by widget name or direct calls, and checks the creator's state, the toasts, or the
// requests that reached the backend.
class CreatorTest : public ::testing::Test {
protected:
    CreatorTest() {
        // Installed before any creator exists, because the camera step opens a camera as soon as
        // it is shown. The destructor takes it out again so the global pointer doesn't outlive
        // this member.
        platform::CameraSystem::setInstance(&cameras);
        cameras.script.cameras = {kFront, kBack};
        state = std::make_unique<AppState>();
        state->settings.reduceMotion = true;
        state->service = &service;
        AuthUser me;
        me.id = u"me"_s;
        me.name = u"Я"_s;
        state->auth().user = me;
        state->auth().status = AuthStatus::signedIn;
        toasts.watch(*state);
        // Standing answers for the calls that many tests make. A test that needs a failure or a
        // delay scripts its own reply over them.
        backend.reply(storiesPath("GetStories"), tolvar::StoriesResponse());
        tolvar::CreateStoryResponse created;
        created.mutable_slide()->set_id("new");
        backend.reply(storiesPath("PublishStory"), created);
        backend.reply(storiesPath("SetCloseFriends"), tolvar::Empty());
        // The call is recorded when it starts, before the gate is waited for, so `uploads` counts
        // started uploads even while they are held. The stored path is built from the extension,
        // so a gif sent as bytes comes back as "/media/up.gif".
        state->mediaSend.uploadBytes = [this](QByteArray bytes, QString ext) {
            uploads.append(u"bytes:"_s + ext);
            uploadedBytes.append(bytes);
            return heldUpload(gate.future(), u"/media/up."_s + ext);
        };
        // Uses "/media/file." where the bytes variant uses "/media/up.", so the address in a
        // published request also shows which of the two functions was used.
        state->mediaSend.uploadFile = [this](QString path, QString ext) {
            uploads.append(u"file:"_s + ext);
            Q_UNUSED(path);
            return heldUpload(gate.future(), u"/media/file."_s + ext);
        };
        gate.start();
        gate.finish();  // uploads answer at once unless a test holds them
        host.resize(600, 860);
        host.show();
    }
    ~CreatorTest() override {
        // The creator was built on a reference to the state, so it has to go before the state is
        // disposed. A test that deletes it early must null the pointer.
        delete creator;
        state->service = nullptr;
        state->dispose();
        platform::CameraSystem::setInstance(nullptr);
    }

    // Replaces any earlier creator with a fresh one. The step is set before the constructor runs,
    // so the creator begins on it and doesn't pass through another step first.
    StoryCreator *open(const QString &step = u"camera"_s) {
        delete creator;
        state->storyView.storyCreateOpen = true;
        state->stories().storyStep = step;
        creator = new StoryCreator(*state, &host);
        creator->setGeometry(host.rect());
        creator->show();
        pump();
        return creator;
    }
    // Swaps in a new, unfinished gate. Only uploads started afterwards wait for it, so call this
    // before the tap that publishes, and releaseUploads() once after it.
    void holdUploads() { gate = QPromise<void>(), gate.start(); }
    void releaseUploads() { gate.finish(); }
    // A copy made at the moment of the call, which is why the waiting lambdas call it again on
    // every round.
    StoryCreatorState st() const { return creator->state(); }
    QString step() const { return state->stories().storyStep; }
    // A missing widget is recorded as a failure together with its name, and null is returned.
    // Tests that expect a widget to be absent call findChild directly instead.
    template <class W = QWidget>
    W *find(const QString &name) const {
        auto *w = creator->findChild<W *>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    void tap(const QString &name) {
        QWidget *w = find(name);
        if (!w) return;
        // The creator's own controls are triggered through their tap(), other widgets by a real
        // mouse click at the centre. The pump afterwards lets queued updates run before the test
        // looks at the result.
        if (auto *control = dynamic_cast<StoryControl *>(w)) control->tap();
        else QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        pump();
    }
    // Goes through the real picking path with a scripted answer. Only name, path, size and bytes
    // reach the picker; the MIME type and the image flag of the given file are not passed on.
    void setMedia(MediaFile f) {
        platform::PickedFile picked{
            .name = f.name, .path = f.path.value_or(QString()), .size = f.size, .bytes = f.bytes};
        files.answers = {QList<platform::PickedFile>{picked}};
        creator->_pickPhoto();
        // The wait ends as soon as some file is held, so it proves nothing if one was already
        // there: call this while _media is empty. On a timeout the assertion leaves only this
        // helper, not the test.
        ASSERT_TRUE(waitUntil([&] { return st()._media.has_value(); }));
    }
    // Decodes the recorded requests in call order. Requests that the backend answered with an
    // error are included, which the retry test counts on.
    std::vector<tolvar::CreateStoryRequest> published() const {
        std::vector<tolvar::CreateStoryRequest> out;
        for (const fakes::FakeCall &call : backend.calls(storiesPath("PublishStory")))
            out.push_back(call.requestAs<tolvar::CreateStoryRequest>());
        return out;
    }
    /// Publishes from the share step and waits until a request went out or a toast came.
    void publish() {
        state->setStoryStep(u"share"_s);
        pump();
        // Both counts are taken before the tap, so requests and toasts from earlier in the same
        // test can't end the wait.
        const size_t before = backend.calls(storiesPath("PublishStory")).size();
        const qsizetype toastsBefore = toasts.texts().size();
        tap(u"story-publish"_s);
        // Progress toasts such as "Загружаем…" appear while publishing is still under way, so a
        // toast counts as the outcome only once _publishing is false. The result of the wait is
        // not asserted here; callers check published() and the toasts.
        waitUntil([&] {
            return backend.calls(storiesPath("PublishStory")).size() > before ||
                   (!creator->state()._publishing && toasts.texts().size() > toastsBefore);
        });
        // The wait can end when the request goes out, so this gives the reply time to be handled,
        // including the closing toast and the closing of the creator.
        pump(50ms);
    }

    fakes::FakeBackend backend;
    // Built on the channel of `backend`, which therefore has to be declared first: members are
    // made in declaration order and destroyed in reverse.
    TolvarServiceImpl service{true, {}, {}, {.channel = backend.channel()}};
    platform::FakeCameraSystem cameras;
    platform::ScriptedFilePicker files;
    std::unique_ptr<AppState> state;
    testing_support::ToastLog toasts;
    QWidget host;
    // A child of `host`, but deleted by hand in open() and the destructor so that its end comes at
    // a known moment.
    StoryCreator *creator = nullptr;
    QPromise<void> gate;
    // One entry per started upload, in order, as "bytes:" or "file:" followed by the extension.
    QStringList uploads;
    QList<QByteArray> uploadedBytes;
};

// ---- The camera and the gallery ----------------------------------------------------------------

TEST_F(CreatorTest, AStartReleasedAfterTheStepWasLeftDisposesItsController) {
    // Holds the camera's start open, so the step can be left while the controller is still on its
    // way.
    cameras.script.holdInitialize = true;
    open();
    ASSERT_TRUE(waitUntil([&] { return cameras.opened.size() == 1; }));
    EXPECT_EQ(cameras.opened[0]->preset(), platform::CameraPreset::high);
    EXPECT_FALSE(cameras.opened[0]->audio());
    EXPECT_EQ(cameras.opened[0]->description(), kFront);  // the lens that faces the user first
    state->setStoryStep(u"gallery"_s);
    pump();
    // Only now does the start complete, with the gallery already showing. The creator has to
    // notice that the answer is too late and close the controller instead of keeping it.
    cameras.release();
    ASSERT_TRUE(waitUntil([&] { return cameras.opened[0]->closed(); }));
    EXPECT_FALSE(st()._cameraCtrl);
    EXPECT_FALSE(st()._cameraReady);
    EXPECT_FALSE(creator->findChild<QWidget *>(u"storyCameraPreview"_s));
}

TEST_F(CreatorTest, LeavingTheCameraStepClosesTheCameraAndComingBackReopensIt) {
    open();
    ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; }));
    EXPECT_TRUE(creator->findChild<QWidget *>(u"storyCameraPreview"_s));
    // Kept to show that leaving the step raises the number.
    const qint64 generation = st()._cameraGen;
    state->setStoryStep(u"editor"_s);
    pump();
    EXPECT_TRUE(cameras.opened[0]->closed());
    EXPECT_FALSE(st()._cameraOn);
    EXPECT_GT(st()._cameraGen, generation);
    state->setStoryStep(u"camera"_s);
    ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; }));
    EXPECT_EQ(cameras.opened.size(), 2);
    // Two cameras were opened over the test but just one is open now, so the first was not left
    // running.
    EXPECT_EQ(cameras.openCount(), 1);
}

TEST_F(CreatorTest, AFlipClosesOneCameraAndOpensTheOtherAndDoesNothingWithOne) {
    open();
    ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; }));
    tap(u"story-camera-flip"_s);
    ASSERT_TRUE(waitUntil([&] { return cameras.opened.size() == 2 && st()._cameraReady; }));
    EXPECT_TRUE(cameras.opened[0]->closed());
    // The scripted list starts with the front camera, so after one flip the back camera has to be
    // the active one.
    EXPECT_EQ(st()._cameraCtrl->description(), kBack);
    EXPECT_EQ(cameras.openCount(), 1);

    // Same tap with a single camera. The creator is opened anew so that it reads the changed list.
    cameras.script.cameras = {kBack};
    open();
    ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; }));
    // `opened` still holds the cameras from the first half, so the test compares with this count
    // instead of a fixed number.
    const qsizetype opened = cameras.opened.size();
    tap(u"story-camera-flip"_s);
    // Nothing is expected to happen, so there is nothing to wait for; the pause gives an unwanted
    // reopening time to show.
    pump(50ms);
    EXPECT_EQ(cameras.opened.size(), opened);
    EXPECT_FALSE(cameras.opened.last()->closed());
}

TEST_F(CreatorTest, TheArchiveButtonClosesTheCreatorAndOpensTheArchive) {
    backend.reply(storiesPath("GetStoryArchive"), tolvar::StoryAuthor());
    open();
    tap(u"story-open-archive"_s);
    EXPECT_FALSE(state->storyView.storyCreateOpen);
    EXPECT_TRUE(state->storyView.storyArchiveOpen);
}

TEST_F(CreatorTest, WithNoCameraOrAFailedPictureTheShutterOpensThePicker) {
    struct Case {
        const char *name;
        QList<CameraDescription> cams;
        bool pictureFails;
    };
    const Case cases[] = {{"no camera", {}, false}, {"a failed picture", {kFront}, true}};
    for (const Case &c : cases) {
        cameras.script.cameras = c.cams;
        cameras.script.pictureFails = c.pictureFails;
        // The request list outlives a row. Cleared here, a size of 1 below means this row's
        // request.
        files.requests.clear();
        open();
        // With no camera, _cameraReady never becomes true, so only the row that has one waits for
        // it.
        if (!c.cams.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; })) << c.name;
        }
        tap(u"story-shutter"_s);
        EXPECT_TRUE(waitUntil([&] { return files.requests.size() == 1; })) << c.name;
        EXPECT_EQ(files.requests.value(0).type, platform::PickType::media) << c.name;
        EXPECT_EQ(step(), u"camera"_s) << c.name;  // the picker was cancelled
    }
}

TEST_F(CreatorTest, TheArrowClearsATakenPhotoAndAGradientTileClearsTheFile) {
    open();
    ASSERT_TRUE(waitUntil([&] { return st()._cameraReady; }));
    tap(u"story-shutter"_s);
    ASSERT_TRUE(waitUntil([&] { return step() == u"editor"_s; }));
    ASSERT_TRUE(st()._media);
    EXPECT_EQ(st()._media->name, u"photo.jpg"_s);
    EXPECT_EQ(st()._media->mime, u"image/jpeg"_s);
    EXPECT_TRUE(st()._media->isImage);
    // The picture is held exactly as the camera delivered it, with no change at this stage.
    EXPECT_EQ(st()._media->bytes, cameras.script.picture);

    state->setStoryStep(u"camera"_s);
    pump();
    // The arrow moves on without a picture, so the photo taken before must not turn up in the
    // editor.
    tap(u"story-camera-next"_s);
    EXPECT_EQ(step(), u"editor"_s);
    EXPECT_FALSE(st()._media);

    // The arrow has just emptied _media, which setMedia needs for its wait to mean anything.
    setMedia(file(u"a.gif"_s, "GIF89a-----------"));
    state->setStoryStep(u"gallery"_s);
    pump();
    tap(u"story-grad-3"_s);
    EXPECT_EQ(st()._bgIndex, 3);
    EXPECT_FALSE(st()._media);
    EXPECT_EQ(step(), u"editor"_s);
}

TEST_F(CreatorTest, PickingTakesTheFirstUsableFileAndReportsWhatItRefuses) {
    open(u"gallery"_s);
    // Empty bytes become an unset value, so a file known only by its recorded size can be told
    // from one that was read.
    const auto picked = [](const QString &name, qint64 size, QByteArray bytes = {}) {
        return platform::PickedFile{.name = name,
                                    .path = {},
                                    .size = size,
                                    .bytes = bytes.isEmpty() ? std::nullopt : std::optional<QByteArray>(bytes)};
    };
    // Cancelled: nothing at all.
    files.answers = {std::nullopt};
    tap(u"story-pick-file"_s);
    // Cancelling leaves no sign to wait for, so the pause gives a wrong toast or step change time
    // to appear.
    pump(50ms);
    EXPECT_EQ(step(), u"gallery"_s);
    EXPECT_TRUE(toasts.texts().isEmpty());
    // Nothing usable (a raw camera file is no picture to the intake).
    files.answers = {QList<platform::PickedFile>{picked(u"scan.dng"_s, 5, "raw..")}};
    tap(u"story-pick-file"_s);
    ASSERT_TRUE(waitUntil([&] { return !toasts.texts().isEmpty(); }));
    EXPECT_EQ(toasts.texts().last(), u"В историю можно добавить фото, GIF, видео или аудио"_s);
    // A video over 80 MiB, known by its recorded size.
    files.answers = {QList<platform::PickedFile>{
        platform::PickedFile{.name = u"big.mp4"_s, .path = u"/tmp/big.mp4"_s, .size = 81 * 1'048'576}}};
    tap(u"story-pick-file"_s);
    ASSERT_TRUE(waitUntil([&] { return toasts.texts().size() == 2; }));
    EXPECT_EQ(toasts.texts().last(), u"Файл слишком большой"_s);
    EXPECT_EQ(step(), u"gallery"_s);
    // Several: the first usable one.
    files.answers = {QList<platform::PickedFile>{picked(u"scan.dng"_s, 5, "raw.."),
                                                 picked(u"a.gif"_s, 12, "GIF89a------"),
                                                 picked(u"b.mp3"_s, 12, "ID3---------")}};
    tap(u"story-pick-file"_s);
    ASSERT_TRUE(waitUntil([&] { return step() == u"editor"_s; }));
    EXPECT_EQ(st()._media->name, u"a.gif"_s);
    // Still the two toasts from before: an unusable file in a mixed choice is passed over silently
    // as long as another one can be used.
    EXPECT_EQ(toasts.texts().size(), 2);
}

TEST_F(CreatorTest, ReopeningStartsFromTheDefaultsWithANewKey) {
    open(u"editor"_s);
    const QString firstKey = st()._clientStoryId;
    EXPECT_EQ(firstKey.size(), 32);
    creator->caption()->setText(u"Привет"_s);
    creator->_toggleBrush();
    // Drawn through the creator's own methods, in canvas pixels together with the canvas size, so
    // this test doesn't depend on mouse handling.
    creator->_panStart({10, 10}, creator->canvasSize());
    creator->_panUpdate({40, 40}, creator->canvasSize());
    creator->_panEnd();
    // Moves the audience away from its default, otherwise the check for 2 below would pass even if
    // nothing were reset.
    creator->_choosePrivacy(story_creator::kPrivacyEveryone);
    ASSERT_EQ(st()._strokes.size(), 1);

    open(u"camera"_s);
    const StoryCreatorState fresh = st();
    EXPECT_TRUE(fresh._strokes.isEmpty() && fresh._texts.isEmpty() && fresh._caption.isEmpty());
    EXPECT_EQ(fresh._privacy, 2);
    EXPECT_EQ(fresh._ttlHours, 24);
    EXPECT_FALSE(fresh._pinned);
    EXPECT_EQ(fresh._bgIndex, 0);
    // The key marks one story: retries from the same creator repeat it, so a reopened creator has
    // to bring another.
    EXPECT_NE(fresh._clientStoryId, firstKey);
}

// ---- The editor --------------------------------------------------------------------------------

TEST_F(CreatorTest, AClickOrAOnePointDragAddsNoStrokeAndALostGrabCommits) {
    open(u"editor"_s);
    tap(u"story-tool-brush"_s);
    ASSERT_TRUE(st()._drawing);
    QWidget *surface = creator->drawSurface();
    ASSERT_TRUE(surface->isVisible());
    // Press and release without a move leave a single point, and a stroke needs at least two to be
    // kept.
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    EXPECT_TRUE(st()._strokes.isEmpty());

    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    // Built by hand so that it looks like a drag: no button changed with this event, but the left
    // one is among those held down.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 90), surface->mapToGlobal(QPointF(80, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    ASSERT_TRUE(st()._curStroke);
    // The grab is lost with no release event to follow. The stroke in progress has to be kept at
    // this point, or the drawn line would vanish.
    QEvent lost(QEvent::UngrabMouse);
    QApplication::sendEvent(surface, &lost);
    ASSERT_EQ(st()._strokes.size(), 1);
    EXPECT_FALSE(st()._curStroke);
    const StoryStroke &s = st()._strokes[0];
    EXPECT_EQ(s.color, 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(s.width, 0.012);
    const double w = creator->canvasSize().width();
    EXPECT_EQ(s.points, (QList<QPointF>{{20 / w, 30 / w}, {80 / w, 90 / w}}));
}

TEST_F(CreatorTest, UndoRemovesOnlyTheNewestStrokeAndIsInertWithNone) {
    open(u"editor"_s);
    creator->_toggleBrush();
    const QSizeF size = creator->canvasSize();
    // Draws a flat two-point line at height y in the palette colour of the given index. Each use
    // below takes another height or colour, so a stale picture would show the wrong line.
    const auto stroke = [&](int colour, double y) {
        creator->_setColor(colour);
        creator->_panStart({10, y}, size);
        creator->_panUpdate({50, y}, size);
        creator->_panEnd();
    };
    stroke(2, 10);
    stroke(5, 20);
    // repaint() paints before it returns, so the counter read next already includes this frame.
    creator->canvas()->repaint();
    // The kept picture of the finished strokes is drawn anew after an undo, and after a new
    // stroke that brings the count back to where it was.
    const int redraws = creator->strokeRedraws();
    tap(u"story-brush-undo"_s);
    ASSERT_EQ(st()._strokes.size(), 1);
    // Index 2 is the colour of the first line, so it was the second one that the undo removed.
    EXPECT_EQ(st()._strokes[0].color, story_creator::storyBrushColors()[2]);
    creator->canvas()->repaint();
    const int afterUndo = creator->strokeRedraws();
    EXPECT_GT(afterUndo, redraws);
    stroke(5, 30);
    creator->canvas()->repaint();
    const int afterStroke = creator->strokeRedraws();
    EXPECT_GT(afterStroke, afterUndo);
    // An undo and a new stroke between two frames leave the count as it was.
    creator->_undoStroke();
    // The count goes 2, 1, 2 with no frame painted in between. A kept picture that compared only
    // the number of strokes would miss the change and go on showing the removed line.
    stroke(6, 40);
    creator->canvas()->repaint();
    EXPECT_GT(creator->strokeRedraws(), afterStroke);
    // Two strokes are left at this point, so the third tap meets an empty list and must do
    // nothing.
    tap(u"story-brush-undo"_s);
    tap(u"story-brush-undo"_s);
    tap(u"story-brush-undo"_s);
    EXPECT_TRUE(st()._strokes.isEmpty());
    auto *undo = find<StoryControl>(u"story-brush-undo"_s);
    EXPECT_TRUE(undo->look().inert);
    tap(u"story-brush-undo"_s);
    EXPECT_TRUE(st()._strokes.isEmpty());
}

TEST_F(CreatorTest, TextElementsLandOnTopCancelChangesNothingAndAnEmptyConfirmKeepsTheOld) {
    open(u"editor"_s);
    // Goes the whole way of adding an element: tool button, field, confirm. The assertion inside
    // leaves only the lambda, so the size check after the two calls is what stops the test.
    const auto add = [&](const QString &text) {
        tap(u"story-tool-text"_s);
        StoryTextEditor *editor = creator->textEditor();
        ASSERT_TRUE(editor);
        editor->field()->setPlainText(text);
        editor->_done();
        pump();
    };
    add(u"A"_s);
    add(u"B"_s);
    ASSERT_EQ(st()._texts.size(), 2);
    // The last element of the list is the one on top, so a new element has to be appended.
    EXPECT_EQ(st()._texts.last().text, u"B"_s);
    EXPECT_FALSE(st()._textEditing);
    EXPECT_FALSE(creator->textEditor());

    // A full copy, so the comparisons below cover order and styling as well as the number of
    // elements.
    const QList<StoryTextElement> before = st()._texts;
    tap(u"story-tool-text"_s);
    creator->textEditor()->cancel();
    pump();
    EXPECT_EQ(st()._texts, before);
    // Opens the editor on the existing element "A" rather than for a new one, so the field must
    // start with its text.
    creator->_openTextEditor(0);
    EXPECT_EQ(creator->textEditor()->field()->toPlainText(), u"A"_s);
    // Text made only of spaces counts as empty. Confirming it neither deletes "A" nor blanks it.
    creator->textEditor()->field()->setPlainText(u"   "_s);
    creator->textEditor()->_done();
    pump();
    EXPECT_EQ(st()._texts, before);
    EXPECT_FALSE(st()._textIndex);
}

TEST_F(CreatorTest, WhileDrawingTextsDoNotMove) {
    open(u"editor"_s);
    tap(u"story-tool-text"_s);
    creator->textEditor()->field()->setPlainText(u"Привет"_s);
    creator->textEditor()->_done();
    pump();
    const StoryTextElement placed = st()._texts[0];
    // The element's x and y are fractions, scaled here by the canvas width and height. Ten pixels
    // further in, the press falls within the text, where a drag would move it if drawing were off.
    const QPoint at(int(placed.x * creator->canvasSize().width()) + 10,
                    int(placed.y * creator->canvasSize().height()) + 10);
    tap(u"story-tool-brush"_s);
    QWidget *surface = creator->drawSurface();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(60, 60)),
                     surface->mapToGlobal(QPointF(at + QPoint(60, 60))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at + QPoint(60, 60));
    EXPECT_EQ(st()._texts[0], placed);
    EXPECT_EQ(st()._strokes.size(), 1);
    // The events above were sent straight to the drawing surface, so this is checked on its own:
    // on a real screen it is what lets a press pass through the text to the surface below.
    EXPECT_TRUE(creator->textOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
    tap(u"story-brush-done"_s);
    EXPECT_FALSE(creator->textOverlay()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(CreatorTest, TheTrayReplacesASelectionAndCloses) {
    open(u"editor"_s);
    QLineEdit *caption = creator->caption();
    caption->setText(u"Hello"_s);
    // QLineEdit takes a start and a length, so this selects "el", not a range from 1 to 2.
    // Replacing it gives "H😎lo", and the cursor lands at 1 + 2 = 3 because the emoji takes two
    // UTF-16 units.
    caption->setSelection(1, 2);
    tap(u"story-tool-emoji"_s);
    ASSERT_TRUE(st()._trayOpen);
    tap(u"story-tray-emoji"_s);  // the first, "😎"
    EXPECT_EQ(caption->text(), u"H😎lo"_s);
    // The field and the creator's own copy of the caption both have to change, since the emoji is
    // put in by code and not typed.
    EXPECT_EQ(st()._caption, u"H😎lo"_s);
    EXPECT_EQ(caption->cursorPosition(), 3);
    EXPECT_FALSE(st()._trayOpen);
    // Return in the caption leads on to the share step.
    QTest::keyClick(caption, Qt::Key_Return);
    EXPECT_EQ(step(), u"share"_s);
}

// ---- Publishing ------------------------------------------------------------------------------

TEST_F(CreatorTest, AGradientOnlyStoryPublishesTheGradientAsAnImage) {
    open(u"gallery"_s);
    tap(u"story-grad-2"_s);
    publish();
    const auto sent = published();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QString::fromStdString(sent[0].bg()), story_creator::storyGradientAt(2));
    EXPECT_EQ(sent[0].kind(), tolvar::STORY_KIND_IMAGE);
    // A gradient is no file: it travels in bg as its text, media stays empty and nothing is
    // uploaded.
    EXPECT_EQ(sent[0].media(), "");
    EXPECT_EQ(sent[0].duration_ms(), 0);
    // The default audience, 2 inside the creator, goes out as contacts.
    EXPECT_EQ(sent[0].privacy(), tolvar::STORY_PRIVACY_CONTACTS);
    EXPECT_EQ(sent[0].ttl_hours(), 24);
    EXPECT_EQ(QString::fromStdString(sent[0].client_story_id()), st()._clientStoryId);
    EXPECT_TRUE(uploads.isEmpty());
    EXPECT_TRUE(toasts.contains(u"История опубликована"_s));
    EXPECT_FALSE(state->storyView.storyCreateOpen);
}

TEST_F(CreatorTest, AGifAndAnAudioFileGoUpRawAndBecomeTheBackground) {
    int compressions = 0;
    // Counts calls so the end of the test can show that neither file was compressed. Re-encoding
    // as a jpg would cost a gif its animation.
    state->mediaSend.compressImage = [&compressions](QByteArray bytes) {
        ++compressions;
        return compressedAs(bytes);
    };
    QTemporaryDir dir;
    const QString song = dir.filePath(u"song.mp3"_s);
    QFile out(song);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("ID3 not really a song");
    out.close();
    struct Case {
        const char *name;
        MediaFile media;
        QString upload;
        QString bg;
    };
    MediaFile audio;
    audio.name = u"song.mp3"_s;
    audio.path = song;
    // The length of the text written to the file above.
    audio.size = 21;
    const Case cases[] = {
        {"gif bytes", file(u"a.gif"_s, "GIF89a------"), u"bytes:gif"_s, u"/media/up.gif"_s},
        {"audio by path", audio, u"file:mp3"_s, u"/media/file.mp3"_s},
    };
    for (const Case &c : cases) {
        uploads.clear();
        backend.clearCalls();
        open(u"gallery"_s);
        setMedia(c.media);
        publish();
        const auto sent = published();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // Compared as a whole list, so a second upload for the same story would fail as well.
        EXPECT_EQ(uploads, QStringList{c.upload}) << c.name;
        // For these kinds the stored path takes the place of the gradient in bg, and the story
        // still counts as an image. A video is sent differently, with its path in media.
        EXPECT_EQ(QString::fromStdString(sent[0].bg()), c.bg) << c.name;
        EXPECT_EQ(sent[0].kind(), tolvar::STORY_KIND_IMAGE) << c.name;
        EXPECT_EQ(sent[0].duration_ms(), 0) << c.name;
        EXPECT_TRUE(toasts.contains(u"Загружаем…"_s)) << c.name;
    }
    EXPECT_EQ(compressions, 0);
}

TEST_F(CreatorTest, AVideoOfSixtySecondsPublishesAndALongerOneIsRefused) {
    struct Case {
        const char *name;
        std::optional<std::chrono::microseconds> length;
        std::optional<int> sentMs;
        QString toast;
    };
    const Case cases[] = {
        {"exactly 60 s", 60'000'000us, 60000, {}},
        {"60.0009 s truncates", 59'999'999us, 59999, {}},
        {"60.001 s", 60'001'000us, std::nullopt, u"Видео длиннее 60 секунд"_s},
        {"unreadable", std::nullopt, std::nullopt, u"Не удалось прочитать видео"_s},
    };
    for (const Case &c : cases) {
        backend.clearCalls();
        uploads.clear();
        open(u"gallery"_s);
        // Replaces the reading of the real file, so each row sets its own length and the bytes
        // need not be a video. It has to follow open(), which makes a new creator, and come before
        // the file is picked.
        creator->probeVideo = [length = c.length](std::optional<QByteArray>, std::optional<QString>) {
            return probed(length);
        };
        setMedia(file(u"clip.MOV"_s, "not really a video"));
        publish();
        const auto sent = published();
        if (c.sentMs) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0].duration_ms(), *c.sentMs) << c.name;
            EXPECT_EQ(sent[0].kind(), tolvar::STORY_KIND_VIDEO) << c.name;
            // The extension is lower-cased on the way, so clip.MOV is stored as ".mov".
            EXPECT_EQ(sent[0].media(), "/media/up.mov") << c.name;
            // A video keeps the draft's gradient, number 0 by default, as its background.
            EXPECT_EQ(QString::fromStdString(sent[0].bg()), story_creator::storyGradientAt(0)) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
            // The length is judged before the upload, so a refused video sends nothing at all.
            EXPECT_TRUE(uploads.isEmpty()) << c.name;
            EXPECT_EQ(toasts.texts().last(), c.toast) << c.name;
            // Publishing has to be switched off after a refusal, or the button would go on
            // ignoring taps.
            EXPECT_FALSE(st()._publishing) << c.name;
        }
    }
}

TEST_F(CreatorTest, ATransparentPictureGoesUpAsPngAndAnOpaqueOneAsJpeg) {
    // Name, size and format are the same in both rounds, so only the pixels decide. JPEG has no
    // alpha channel, which is why the transparent picture has to stay a png.
    for (const bool transparent : {true, false}) {
        uploads.clear();
        open(u"gallery"_s);
        setMedia(file(u"pic.png"_s, png(transparent), u"image/png"_s));
        publish();
        EXPECT_EQ(uploads, QStringList{transparent ? u"bytes:png"_s : u"bytes:jpg"_s});
        EXPECT_TRUE(toasts.contains(u"Сжимаем фото…"_s));
    }
}

TEST_F(CreatorTest, TheAudienceGoesOutAsChosen) {
    Chat channel;
    channel.id = u"ch1"_s;
    channel.name = u"Hadrel Новости"_s;
    channel.kind = u"channel"_s;
    state->chats = {channel};
    state->_bumpChats();
    state->stories().storyQuota.publishChannelIds = {u"ch1"_s};
    struct Case {
        const char *name;
        bool asChannel;
        tolvar::StoryPrivacy privacy;
    };
    const Case cases[] = {{"selected with nobody", false, tolvar::STORY_PRIVACY_SELECTED},
                          {"a channel after selected", true, tolvar::STORY_PRIVACY_UNSPECIFIED}};
    for (const Case &c : cases) {
        backend.clearCalls();
        open(u"share"_s);
        // Set again now that the creator is open and followed by refresh(), so the channel chips
        // are built from this list and not from whatever opening left behind.
        state->stories().storyQuota.publishChannelIds = {u"ch1"_s};
        creator->refresh();
        // Choosing selected people opens the picker at once. It is confirmed with nobody ticked,
        // which is allowed and still counts as the selected audience.
        tap(u"story-privacy-4"_s);
        ASSERT_TRUE(creator->picker()) << c.name;
        tap(u"story-people-done"_s);
        pump();
        EXPECT_FALSE(creator->picker()) << c.name;
        if (c.asChannel) {
            tap(u"story-channel-ch1"_s);
            // Once a channel is the author, the personal audience choices give way to a single
            // line about the channel.
            EXPECT_TRUE(creator->findChild<QWidget *>(u"story-channel-audience"_s)) << c.name;
            EXPECT_FALSE(creator->findChild<QWidget *>(u"story-privacy-4"_s)) << c.name;
        }
        publish();
        const auto sent = published();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // In the channel row, the selected audience chosen just before must not go out with the
        // request.
        EXPECT_EQ(sent[0].privacy(), c.privacy) << c.name;
        EXPECT_EQ(sent[0].allow_user_ids_size(), 0) << c.name;
        EXPECT_EQ(sent[0].channel_id(), c.asChannel ? "ch1" : "") << c.name;
    }
}

TEST_F(CreatorTest, TextsWithoutStrokesTravelInTheDrawing) {
    open(u"editor"_s);
    tap(u"story-tool-text"_s);
    creator->textEditor()->field()->setPlainText(u"Привет"_s);
    creator->textEditor()->_done();
    pump();
    publish();
    const auto sent = published();
    ASSERT_EQ(sent.size(), 1u);
    const QString drawing = QString::fromStdString(sent[0].drawing());
    // The elements sit at the front of the JSON array under "te", even though no stroke was drawn.
    EXPECT_TRUE(drawing.startsWith(u"[{\"te\":"_s)) << drawing.toStdString();
    // Decoding the sent text must give back equal elements, so nothing is lost on the way out.
    EXPECT_EQ(storyTextFromDrawing(drawing), st()._texts);
}

TEST_F(CreatorTest, ASecondTapIsIgnoredAndARetryUploadsAgainWithTheSameKey) {
    open(u"gallery"_s);
    setMedia(file(u"a.gif"_s, "GIF89a------"));
    // The padding is there to be trimmed: the toast below must show the server's message without
    // the outer spaces.
    backend.fail(storiesPath("PublishStory"), grpc::StatusCode::FAILED_PRECONDITION, "  Слишком много историй  ");
    // Held after picking and before the tap, so the first publish is still waiting for its upload
    // when the second tap comes. The publish() helper would sit out its wait here, so the steps
    // are written out.
    holdUploads();
    state->setStoryStep(u"share"_s);
    pump();
    tap(u"story-publish"_s);
    tap(u"story-publish"_s);
    // The list is filled when an upload starts, so one entry means the second tap started nothing.
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_EQ(find<StoryControl>(u"story-publish"_s)->look().text, u"Публикуем…"_s);
    releaseUploads();
    ASSERT_TRUE(waitUntil([&] { return !st()._publishing; }));
    EXPECT_EQ(toasts.texts().last(), u"Слишком много историй"_s);
    tolvar::CreateStoryResponse created;
    created.mutable_slide()->set_id("new");
    // Takes the place of the scripted failure, so the retry succeeds.
    backend.reply(storiesPath("PublishStory"), created);
    tap(u"story-publish"_s);
    // The refused request is on record too, so the retry is the second one.
    ASSERT_TRUE(waitUntil([&] { return published().size() == 2; }));
    // The stored path from the failed attempt is not reused: the file goes up once more.
    EXPECT_EQ(uploads.size(), 2);
    const auto sent = published();
    // Both requests carry the same key, so the retry is still the same story and not a second one.
    EXPECT_EQ(sent[0].client_story_id(), sent[1].client_story_id());
}

TEST_F(CreatorTest, ClosingDuringAnUploadPublishesNothing) {
    open(u"gallery"_s);
    setMedia(file(u"a.gif"_s, "GIF89a------"));
    holdUploads();
    state->setStoryStep(u"share"_s);
    pump();
    tap(u"story-publish"_s);
    ASSERT_EQ(uploads.size(), 1);
    // The publish is suspended in its upload at this moment, so the creator goes away underneath
    // it.
    delete creator;
    // Keeps the fixture's destructor from deleting it a second time.
    creator = nullptr;
    // The upload now completes for a creator that no longer exists. Publishing must end there
    // without a request.
    releaseUploads();
    pump(100ms);
    EXPECT_TRUE(published().empty());
}

TEST_F(CreatorTest, ALateCloseFriendsLoadOpensNoPickerAndCancellingKeepsTheAudience) {
    tolvar::CloseFriends friends;
    friends.add_user_ids("mira");
    friends.add_user_ids("oleg");
    // The delay leaves time to pick another audience before the list arrives.
    backend.reply(storiesPath("GetCloseFriends"), friends, 300ms);
    open(u"share"_s);
    tap(u"story-privacy-3"_s);
    auto *line = find<StoryControl>(u"story-audience-edit"_s);
    ASSERT_TRUE(line);
    // Shows 0 because the list has not arrived yet; the same line reads 2 at the end of the test.
    EXPECT_TRUE(line->look().text.contains(u": 0 · "_s)) << line->look().text.toStdString();
    // Moves on while the load is still running, so the answer arrives for an audience that is no
    // longer chosen.
    tap(u"story-privacy-1"_s);
    // Longer than the 300 ms delay, so the late answer has surely had its chance to open the
    // picker.
    pump(500ms);
    ASSERT_TRUE(waitUntil([&] { return state->stories().closeFriends.has_value(); }));
    pump(50ms);
    EXPECT_FALSE(creator->picker());
    EXPECT_EQ(st()._privacy, 1);

    // The same list without the delay, so that this time it arrives while close friends are still
    // chosen.
    backend.reply(storiesPath("GetCloseFriends"), friends);
    tap(u"story-privacy-3"_s);
    ASSERT_TRUE(waitUntil([&] { return creator->picker() != nullptr; }));
    // The picker starts from the loaded list, in the server's order, and not from an empty choice.
    EXPECT_EQ(creator->picker()->picked(), (QStringList{u"mira"_s, u"oleg"_s}));
    tap(u"story-people-cancel"_s);
    pump();
    EXPECT_FALSE(creator->picker());
    // Cancelling drops the edits in the picker but leaves the audience as it was; the stored list
    // stays the same and nothing is sent to the server.
    EXPECT_EQ(st()._privacy, 3);
    EXPECT_EQ(state->stories().closeFriends, (QStringList{u"mira"_s, u"oleg"_s}));
    EXPECT_TRUE(backend.calls(storiesPath("SetCloseFriends")).empty());
    EXPECT_TRUE(find<StoryControl>(u"story-audience-edit"_s)->look().text.contains(u": 2 · "_s));
}

TEST_F(CreatorTest, IdentityChipsFollowTheChatListAndSkipChannelsNotInIt) {
    Chat a;
    a.id = u"chA"_s;
    a.name = u"Канал А"_s;
    Chat b;
    b.id = u"chB"_s;
    b.name = u"Канал Б"_s;
    state->chats = {a, b};
    state->_bumpChats();
    // Runs against the order of the chat list and names one channel that is missing there, so the
    // chips show which of the two lists sets the order.
    state->stories().storyQuota.publishChannelIds = {u"chB"_s, u"chMissing"_s, u"chA"_s};
    open(u"share"_s);
    QWidget *chipA = find(u"story-channel-chA"_s);
    QWidget *chipB = find(u"story-channel-chB"_s);
    ASSERT_TRUE(chipA && chipB);
    // Compared by position on screen: chA comes first in the chat list although the quota names it
    // last.
    EXPECT_LT(chipA->x(), chipB->x());
    EXPECT_FALSE(creator->findChild<QWidget *>(u"story-channel-chMissing"_s));
}

}  // namespace

}  // namespace story_creator_test

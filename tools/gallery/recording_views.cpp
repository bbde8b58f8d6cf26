// Gallery views of recording and capture in both themes: the composer's recording rows (holding,
// discard hint, locked, paused, round hold), the round video recorder (requesting, both error
// texts, both shapes on the synthetic camera, the side tiles while dragged) and the photo capture
// (requesting, the synthetic picture, the error view).

#include "gallery.h"

#include "platform/audio_recorder/fake_audio_recorder.h"
#include "platform/camera/fake_camera.h"
#include "platform/camera/media_wait.h"
#include "platform/camera/synthetic_media.h"
#include "src/features/chat/circle_recorder.h"
#include "src/features/chat/composer/composer.h"
#include "src/features/chat/composer/composer_record.h"
#include "src/features/chat/photo_capture.h"
#include "src/state/app_state.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace recording_views {

namespace {

Chat recChat() {
    Chat c;
    c.id = "g";
    c.name = QStringLiteral("Команда");
    c.group = true;
    c.kind = QStringLiteral("group");
    return c;
}

enum class RowScene { holding, discardHint, locked, paused, roundHold };

// The gate is taken by value so that the coroutine frame keeps it alive while suspended.
// RecordHost does not settle it, so the composer goes on seeing an open round recorder.
QCoro::Task<> recNeverCloses(std::shared_ptr<platform::SettleOnce> gate) { co_await gate->wait(); }

// A composer at the bottom of a window state, driven into one of the recording rows.
class RecordHost : public QWidget {
public:
    // The steps follow a real gesture in order: press, hold timer, sound, passing time, drag. No
    // release follows the long press, so the held scenes stay held.
    RecordHost(AppTheme theme, RowScene scene) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        state->chats = {recChat()};
        // This must equal the id given by recChat(), or the active chat would not be found in the
        // list.
        state->openChat.activeChatId = "g";
        resize(560, 220);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->addStretch();
        composer = new Composer(*state, this);
        column->addWidget(composer);
        state->notify();
        ComposerRecording &rec = *composer->recording();
        // The recorder shares mic with this host, so levels can be sent in from outside, and it
        // reads time from now, which moves only when the code below changes it.
        rec.replaceRecorder(std::make_unique<platform::FakeAudioRecorder>(mic), [this] { return now; });
        // Takes the place of opening a recorder window: it puts a running time on the hold
        // controller and returns a task that stays pending.
        rec.openCircle = [this](QWidget *, CircleHoldController *hold, QString, std::optional<int>, int, int) {
            hold->tick(QStringLiteral("0:07"));
            return recNeverCloses(gate);
        };
        QWidget *button = composer->findChild<QWidget *>(QStringLiteral("recordButton"));
        const QPointF at = button->mapToGlobal(QPointF(20, 20));
        if (scene == RowScene::roundHold) {
            rec._onRecPointerDown(at);
            rec._onRecPointerUp(at);  // a tap: round mode
        }
        rec._onRecPointerDown(at);
        // Fires the long-press handler directly instead of waiting for the timer.
        rec._onHoldTimer();
        // The round scene is complete here; the remaining steps feed and drag a voice recording.
        if (scene == RowScene::roundHold) return;
        for (int i = 0; i < 120; ++i) {
            // Two sines make an uneven but repeatable waveform. The first factor runs from 0 to 1
            // and the second from 0.2 to 1, so levels stay between -40 and -4; at i = 0 the
            // product is 0.5 * 0.6 = 0.3, giving -29.2.
            mic->live->emitLevel(-40 + 36 * (0.5 + 0.5 * std::sin(i * 0.35)) * (0.6 + 0.4 * std::sin(i * 0.09)));
        }
        // The clock jumps from 1000 to 15000 without any waiting, and the tick makes the recorder
        // read it at once.
        now += 14000;
        rec.recorder()._tickNow();
        // The offsets are measured from the press point: 60 to the left brings up the discard
        // hint, 30 up still leaves the row holding, and 80 up locks it. They must stay on the
        // right side of the composer's drag thresholds if those change.
        if (scene == RowScene::discardHint) rec._onRecPointerMove(at - QPointF(60, 0));
        if (scene == RowScene::holding) rec._onRecPointerMove(at - QPointF(0, 30));
        if (scene == RowScene::locked || scene == RowScene::paused) rec._onRecPointerMove(at - QPointF(0, 80));
        // Pausing comes after the drag above has locked the recording.
        if (scene == RowScene::paused) rec.togglePause();
    }
    AppState *state;
    Composer *composer;
    // These members have default initialisers, so they are ready before the constructor body hands
    // them to the recorder and the lambdas.
    std::shared_ptr<platform::FakeAudioRecorder::Shared> mic = std::make_shared<platform::FakeAudioRecorder::Shared>();
    std::shared_ptr<platform::SettleOnce> gate = std::make_shared<platform::SettleOnce>();
    qint64 now = 1000;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

enum class CameraScene { requesting, denied, failed, circle, square, sideTiles, live, error };

// The camera systems the capture views open, kept for the program's life.
platform::CameraSystem &cameraFor(CameraScene scene) {
    static platform::SyntheticCameraSystem synthetic;
    static platform::FakeCameraSystem held;
    static platform::FakeCameraSystem denied;
    static platform::FakeCameraSystem failed;
    // The function runs for each capture view built, in both themes, so the flag makes sure the
    // shared cameras are scripted only once.
    static bool made = false;
    if (!made) {
        made = true;
        const platform::CameraDescription front{"front", "Front", platform::CameraLens::front};
        held.script.cameras = {front};
        // Initialisation is held open, which keeps a view in its requesting state.
        held.script.holdInitialize = true;
        denied.script.cameras = {front};
        // The key must match the first field of the camera description; the value is the error
        // code the failed opening reports.
        denied.script.initFailure.insert("front", "CameraAccessDenied");
        failed.script.cameras = {front};
        failed.script.initFailure.insert("front", "CameraBusy");
    }
    switch (scene) {
    case CameraScene::requesting: return held;
    case CameraScene::denied:
    // The round recorder's denied view and the photo capture's error view use the same refusing
    // camera.
    case CameraScene::error: return denied;
    case CameraScene::failed: return failed;
    // Covers circle, square, sideTiles and live, which all need a picture.
    default: return synthetic;
    }
}

class CaptureHost : public QWidget {
public:
    CaptureHost(AppTheme theme, CameraScene scene, bool photo) {
        state = new AppState(this);
        state->settings.reduceMotion = true;
        state->appearance.theme = theme;
        resize(photo ? QSize(420, 720) : QSize(560, 560));
        // The view has to pick up its camera during construction, because the instance is cleared
        // at the end of this constructor. The system behind it is a static object, so it remains
        // alive for the view afterwards.
        platform::CameraSystem::setInstance(&cameraFor(scene));
        if (photo) {
            auto *view = new PhotoCapture(
                *state, [](PhotoCaptureResult) {}, this);
            view->setGeometry(rect());
        } else {
            hold = new CircleHoldController(this);
            // Every scene except square uses the circle shape, including the requesting and
            // failure ones. The state and the recorder receive the same value.
            state->circleShape = scene == CameraScene::square ? QStringLiteral("square") : QStringLiteral("circle");
            recorder = new CircleRecorder(
                *state, state->circleShape, hold, [] {}, this);
            recorder->setGeometry(rect());
            if (scene == CameraScene::sideTiles) {
                // The gesture is left unfinished, with no end call, so the recorder stays in its
                // dragged look.
                recorder->pointerDown();
                recorder->scaleStart();
                recorder->scaleUpdate(1, -40, 1);
            }
            // Four ticks by hand give these two scenes some progress without a running timer.
            if (scene == CameraScene::circle || scene == CameraScene::square)
                for (int i = 0; i < 4; ++i) recorder->_tickOnce();
        }
        platform::CameraSystem::setInstance(nullptr);
    }
    AppState *state;
    CircleHoldController *hold = nullptr;
    CircleRecorder *recorder = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), state->tokens()->panelChat);
    }
};

// The size given here repeats the one RecordHost sets for itself, so change both together.
GalleryView rowView(const char *name, RowScene scene, AppTheme theme) {
    const QString suffix = theme == AppTheme::light ? QStringLiteral("_light") : QString();
    return {QString::fromLatin1(name) + suffix, QSize(560, 220),
            [scene, theme] { return new RecordHost(theme, scene); }};
}

// The two sizes must match those in CaptureHost, which also chooses by photo.
GalleryView captureView(const char *name, CameraScene scene, bool photo, AppTheme theme) {
    const QString suffix = theme == AppTheme::light ? QStringLiteral("_light") : QString();
    return {QString::fromLatin1(name) + suffix, photo ? QSize(420, 720) : QSize(560, 560),
            [scene, photo, theme] { return new CaptureHost(theme, scene, photo); }};
}

// Five composer rows, six round recorder views and three photo views per theme make twenty-eight.
std::vector<GalleryView> recordingViews() {
    std::vector<GalleryView> out;
    for (AppTheme theme : {AppTheme::dark, AppTheme::light}) {
        out.push_back(rowView("rec_voice_holding", RowScene::holding, theme));
        out.push_back(rowView("rec_voice_discard_hint", RowScene::discardHint, theme));
        out.push_back(rowView("rec_voice_locked", RowScene::locked, theme));
        out.push_back(rowView("rec_voice_paused", RowScene::paused, theme));
        out.push_back(rowView("rec_round_hold", RowScene::roundHold, theme));
        out.push_back(captureView("circle_recorder_requesting", CameraScene::requesting, false, theme));
        out.push_back(captureView("circle_recorder_denied", CameraScene::denied, false, theme));
        out.push_back(captureView("circle_recorder_failed", CameraScene::failed, false, theme));
        out.push_back(captureView("circle_recorder_circle", CameraScene::circle, false, theme));
        out.push_back(captureView("circle_recorder_square", CameraScene::square, false, theme));
        out.push_back(captureView("circle_recorder_side_tiles", CameraScene::sideTiles, false, theme));
        out.push_back(captureView("photo_capture_requesting", CameraScene::requesting, true, theme));
        out.push_back(captureView("photo_capture_live", CameraScene::live, true, theme));
        out.push_back(captureView("photo_capture_error", CameraScene::error, true, theme));
    }
    return out;
}

struct RecordingViewsAdder {
    RecordingViewsAdder() {
        for (GalleryView &v : recordingViews()) Gallery::add(std::move(v));
    }
} const kAddRecordingViews;

}  // namespace

}  // namespace recording_views

/*
 * Records a round video in an overlay: it opens a camera, starts a clip by itself, follows the
 * shared hold and passes the clip to the app state or deletes it. _start() leads to
 * _startRecording(); from there the one-second ticker and the hold's changed() signal drive the
 * recorder until _send() or _cancel() sets _closing. Camera work runs in coroutines, and the
 * widget can be destroyed during a co_await, so a QPointer taken beforehand is tested before
 * members are used again. Sending and cancelling wait for a running camera switch, because the
 * switch may have taken _camera away.
 */
#include "features/chat/circle_recorder.h"

#include "features/chat/capture_metrics.h"
#include "features/chat/capture_tokens.h"
#include "l10n/l10n.h"
#include "platform/camera/media_wait.h"
#include "state/app_state.h"
#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"
#include "util/log.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"
#include "widgets/svg_icon.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <cmath>

using platform::Camera;
using platform::CameraError;
using platform::CameraSystem;

namespace {

const char *const kCircleCamIcon = "M15 10l5-3v10l-5-3zM3 7h12v10H3z";
const char *const kCircleCamOffIcon = "M15 10l5-3v10l-5-3zM3 7h12v10H3zM2 2l20 20";
const char *const kCircleSwitchIcon = "M4 12a8 8 0 0 1 14-5.3M20 12a8 8 0 0 1-14 5.3M18 3v4h-4M6 21v-4h4";

// Minutes are not padded, seconds are: 5 gives "0:05" and 75 gives "1:15".
QString fmtSeconds(int s) { return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')); }

void removeClip(const std::optional<QString> &path) {
    if (path && !path->isEmpty()) QFile::remove(*path);
}

// Stops what still records and closes the camera, ignoring failures; the clip it may have
// written is not kept.
QCoro::Task<> releaseCamera(std::shared_ptr<Camera> camera, bool logStop) {
    // The coroutine holds its own reference to the camera, so a caller can start it without
    // awaiting and be destroyed while the camera still closes.
    if (!camera) co_return;
    if (camera->recording()) {
        try {
            removeClip(co_await camera->stopRecording());
        } catch (const std::exception &error) {
            if (logStop)
                qCWarning(lcMedia).noquote()
                    << QStringLiteral("[CircleRecorder] stopRecording failed: %1").arg(QString::fromUtf8(error.what()));
        }
    }
    try {
        co_await camera->close();
    } catch (...) {}
}

class CircleRecorderEntry : public QWidget {
public:
    CircleRecorderEntry(std::optional<int> width, int bottomInset, int left)
        : _width(width),
          _bottomInset(bottomInset),
          _left(left) {
        setObjectName(QStringLiteral("circleRecorderEntry"));
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QRect area() const {
        // Without a fixed width the area reaches the right edge: an entry of 400 x 700 with left
        // 80 and inset 60 gives 320 x 640. The lower bound of 0 keeps a small window from
        // producing a negative size.
        const int w = _width ? *_width : std::max(0, width() - _left);
        return {_left, 0, w, std::max(0, height() - _bottomInset)};
    }
    void setRecorder(CircleRecorder *recorder) {
        _recorder = recorder;
        _place();
    }

protected:
    void resizeEvent(QResizeEvent *) override { _place(); }

private:
    void _place() {
        // Only the area above the composer belongs to the recorder; the composer below keeps its
        // pointer (the locked row's buttons).
        setMask(QRegion(area()));
        if (_recorder) _recorder->setGeometry(area());
    }
    std::optional<int> _width;
    int _bottomInset;
    int _left;
    // The recorder is a child of this entry and is deleted with it; this pointer only follows it
    // and is null until setRecorder().
    QPointer<CircleRecorder> _recorder;
};

}  // namespace

QString circleRecorderErrorText(const QString &code) {
    if (code.contains(QLatin1String("permission"), Qt::CaseInsensitive) || code.contains(QLatin1String("AccessDenied")))
        return l10n::tr("Доступ к камере запрещён. Разрешите его в настройках сайта — значок замка в адресной строке.");
    return l10n::tr("Не удалось получить доступ к камере.");
}

QPainterPath ShapeMorphTween::at(double t, double size, const QRectF &box) const {
    const double a = begin ? begin->radiusFactor : 0.0;
    const double b = end ? end->radiusFactor : 0.0;
    // The radius is the mixed factor times the size: halfway from 0.5 to 0.2 at size 200 it is
    // 0.35 × 200 = 70. A missing end counts as factor 0, which means square corners.
    const double r = (a + (b - a) * std::clamp(t, 0.0, 1.0)) * size;
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    return path;
}

// ---- opening ---------------------------------------------------------------------------------------

QCoro::Task<> openCircleRecorderHold(QWidget *context, CircleHoldController *hold, QString initialShape,
                                     std::optional<int> width, int bottomInset, int left) {
    // Without an app state or a hold nothing is opened and the awaiting caller goes on at once.
    AppState *state = context ? AppState::of(context) : nullptr;
    if (!state || !hold) co_return;
    QPointer<AppState> stateGuard(state);
    auto *entry = new CircleRecorderEntry(width, bottomInset, left);
    QPointer<QWidget> entryGuard(entry);
    platform::SettleOnce closed;
    auto settle = closed.settler();
    auto done = std::make_shared<bool>(false);
    std::function<void()> close = [stateGuard, entryGuard, settle, done] {
        // The recorder, the back handler and the destroyed signal each hold a copy of this
        // function, so the flag is shared between the copies. It is set before the overlay is
        // touched, because removing the entry can lead back here.
        if (*done) return;
        *done = true;
        if (stateGuard) stateGuard->screens.overlayBack = nullptr;
        // When the entry is already being destroyed its guard is null, so the overlay is left
        // alone and just the back handler and the wait are settled.
        if (entryGuard) {
            RootOverlay &overlay = RootOverlay::of(entryGuard);
            if (overlay.contains(entryGuard)) overlay.remove(entryGuard);
        }
        settle();
    };
    auto *recorder = new CircleRecorder(*state, std::move(initialShape), hold, close, entry);
    entry->setRecorder(recorder);
    RootOverlay::of(context).insert(entry);
    state->screens.overlayBack = close;
    // The entry can also go with its window; the wait ends then too.
    QObject::connect(entry, &QObject::destroyed, [close] { close(); });
    co_await closed.wait();
}

// ---- the recorder ----------------------------------------------------------------------------------

CircleRecorder::CircleRecorder(AppState &state, QString initialShape, CircleHoldController *hold,
                               std::function<void()> onClose, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _initialShape(initialShape),
      _hold(hold),
      _onClose(std::move(onClose)),
      _origin(state.recordingOrigin()),
      _shape(shapeById(initialShape).id == initialShape ? initialShape : shapeById(initialShape).id) {
    setObjectName(QStringLiteral("circleRecorder"));
    setMouseTracking(false);
    _ticker.setInterval(1000);
    connect(&_ticker, &QTimer::timeout, this, [this] { _tickOnce(); });
    // The morph runs from 0 to 1 as the position between the two shapes of _tween. The carousel
    // animation below runs from 1 to 0 as the share of the released offset that is still shown.
    _morph.setStartValue(0.0);
    _morph.setEndValue(1.0);
    _morph.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_morph, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _carouselBack.setStartValue(1.0);
    _carouselBack.setEndValue(0.0);
    _carouselBack.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_carouselBack, &QVariantAnimation::valueChanged, this, [this] { update(); });
    if (_hold) {
        connect(_hold, &CircleHoldController::changed, this, [this] { _onHold(); });
        // A hold that ended before this connection was made sends no further signal for it, so its
        // state is read here. Cancelling waits for the event loop, because the opener has yet to
        // place the entry in the overlay.
        if (_hold->cancelled() || _hold->finished()) {
            QPointer<CircleRecorder> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self) self->_cancel();
            });
        }
    }
    // The task runs inside the constructor up to its first suspension, so the timers, animations
    // and hold connection are set up before it.
    _start();
}

CircleRecorder::~CircleRecorder() {
    if (_hold) disconnect(_hold, nullptr, this, nullptr);
    _ticker.stop();
    if (!_closing) {
        // Closed from outside (Escape, the window): nothing is sent and no clip is kept.
        removeClip(_filePath);
        // Not awaited: the task owns the camera from here and deletes a clip that was still
        // recording once it has stopped.
        releaseCamera(std::move(_camera), true);
    }
}

bool CircleRecorder::_shown() const { return !_closing; }

void CircleRecorder::_fail(const QString &text) {
    // The overlay stays open and shows the text. A click outside the column, or the release of an
    // unlocked hold, then closes it through _cancel().
    _phase = Phase::error;
    _errorText = text;
    update();
}

QCoro::Task<> CircleRecorder::_start() {
    QPointer<CircleRecorder> self(this);
    QList<platform::CameraDescription> cameras;
    std::optional<QString> failure;
    try {
        cameras = co_await CameraSystem::instance().cameras();
    } catch (const CameraError &error) {
        // The text is only stored here, because the recorder may be gone by now and has to be
        // tested before _fail() changes it.
        failure = circleRecorderErrorText(error.code());
    } catch (...) {
        failure = l10n::tr("Не удалось получить доступ к камере.");
    }
    if (!self) co_return;
    if (failure) co_return _fail(*failure);
    if (cameras.isEmpty()) co_return _fail(l10n::tr("Камера не найдена."));
    _cameras = cameras;
    // The first front camera wins; with none in the list the first camera is used.
    int index = 0;
    for (int i = 0; i < cameras.size(); ++i)
        if (cameras[i].lens == platform::CameraLens::front) {
            index = i;
            break;
        }
    _cameraIndex = index;
    std::shared_ptr<Camera> camera =
        CameraSystem::instance().open(cameras[index], platform::CameraPreset::medium, true);
    try {
        co_await camera->initialize();
    } catch (const CameraError &error) {
        failure = circleRecorderErrorText(error.code());
    } catch (...) {
        failure = l10n::tr("Не удалось получить доступ к камере.");
    }
    if (failure) {
        // The camera is closed even if the recorder has gone, since at this point no member refers
        // to it.
        releaseCamera(camera, false);
        if (self) _fail(*failure);
        co_return;
    }
    if (!self || _closing) {
        // The overlay closed while the camera was opening.
        co_await releaseCamera(camera, false);
        co_return;
    }
    // Until this assignment only the coroutine knew the camera, so _cancel() and the destructor
    // could not close it. From here on they find it in _camera.
    _camera = camera;
    _watchCamera();
    co_await _queryZoomBounds();
    if (!self) co_return;
    co_await _listAgain();
    if (!self || _closing) co_return;
    _phase = Phase::ready;
    update();
    // A hold released while the camera was opening has been turned into a locked one by _onHold(),
    // so recording starts for it as well.
    if (!(_hold && _hold->cancelled()) && !_closing) co_await _startRecording();
}

QCoro::Task<> CircleRecorder::_listAgain() {
    QPointer<CircleRecorder> self(this);
    try {
        const QList<platform::CameraDescription> again = co_await CameraSystem::instance().cameras();
        // Only a longer list replaces the old one, so _cameraIndex stays within its bounds.
        if (self && again.size() > _cameras.size()) _cameras = again;
    } catch (const std::exception &error) {
        qCWarning(lcMedia).noquote()
            << QStringLiteral("[CircleRecorder] availableCameras failed: %1").arg(QString::fromUtf8(error.what()));
    }
}

void CircleRecorder::_watchCamera() {
    if (!_camera) return;
    // Just the square of the picture is repainted for a new frame. frameRect() is asked each time
    // because the square moves with a drag, and toAlignedRect() rounds outwards so that no edge is
    // missed.
    connect(_camera.get(), &Camera::frameChanged, this, [this] { update(frameRect().toAlignedRect()); });
}

QCoro::Task<> CircleRecorder::_startRecording() {
    if (!_camera || !_camera->initialized()) co_return;
    QPointer<CircleRecorder> self(this);
    std::shared_ptr<Camera> camera = _camera;
    try {
        co_await camera->startRecording();
    } catch (...) {}
    if (!self || _closing) co_return;
    _elapsed = 0;
    _phase = Phase::recording;
    // The time and phase are set first, so listeners that read the recorder during this signal see
    // it recording. The signal also reaches _onHold() here.
    if (_hold) _hold->notify();
    _startTicker();
    update();
}

void CircleRecorder::_startTicker() {
    // The next tick comes a full interval after this call, so a second that a pause cut short is
    // not counted.
    _ticker.stop();
    _ticker.start();
}

void CircleRecorder::_tickOnce() {
    ++_elapsed;
    update();
    if (_hold) _hold->tick(fmtSeconds(_elapsed));
    // At the limit the clip is closed but not sent: its path waits in _filePath until the hold is
    // finished or cancelled.
    if (_elapsed >= kMaxSeconds) _stopRecording();
}

QCoro::Task<> CircleRecorder::_stopRecording() {
    _ticker.stop();
    QPointer<CircleRecorder> self(this);
    co_await _finishRecorderFile();
    if (!self || _closing) co_return;
    _phase = Phase::ready;
    update();
}

QCoro::Task<> CircleRecorder::_finishRecorderFile() {
    // When the time limit has already stopped the clip this returns at once and _filePath keeps
    // its value, so _send() and _cancel() can call it in either case.
    if (!_camera || !_camera->recording()) co_return;
    QPointer<CircleRecorder> self(this);
    std::shared_ptr<Camera> camera = _camera;
    try {
        QString path = co_await camera->stopRecording();
        // If the recorder was destroyed while the clip was being closed, nobody else knows the
        // path, so the file is removed here.
        if (self) _filePath = path;
        else removeClip(path);
    } catch (...) {}
}

void CircleRecorder::_onHold() {
    // The recorder's own calls to tick(), notify() and lockAfterEarlyFinish() come back here
    // through changed(), so this runs about once a second and has to do nothing when the state is
    // the same.
    if (_closing || !_hold) return;
    if (_hold->cancelled()) {
        _cancel();
        return;
    }
    if (!_hold->finished()) {
        if (_hold->paused() != _appliedPause) _applyPause(_hold->paused());
        update();
        return;
    }
    // The counter holds whole ticks: a release after 0.9 seconds still sees 0 and goes on to the
    // checks below, one after 1.2 seconds sends.
    if (_elapsed >= 1) {
        _send();
        return;
    }
    if (_phase == Phase::error) {
        _cancel();
        return;
    }
    // Released before a second was recorded: recording goes on hands-free.
    _hold->lockAfterEarlyFinish();
    update();
}

QCoro::Task<> CircleRecorder::_applyPause(bool pause) {
    // Recorded before the first co_await, so that another changed() in the meantime does not start
    // the same pause or resume again.
    _appliedPause = pause;
    std::shared_ptr<Camera> camera = _camera;
    QPointer<CircleRecorder> self(this);
    if (pause) {
        // The ticker stops before the camera pauses and starts again after the camera has resumed,
        // so the waiting time is not added to the label.
        _ticker.stop();
        if (camera && camera->recording()) {
            try {
                co_await camera->pauseRecording();
            } catch (...) {}
        }
        co_return;
    }
    if (camera && camera->recording()) {
        try {
            co_await camera->resumeRecording();
        } catch (const std::exception &error) {
            qCWarning(lcMedia).noquote() << QStringLiteral("[CircleRecorder] resumeVideoRecording failed: %1")
                                                .arg(QString::fromUtf8(error.what()));
        }
    }
    if (self && !_closing) _startTicker();
}

QCoro::Task<> CircleRecorder::_send() {
    if (_closing) co_return;
    // Set before anything is awaited: of _send() and _cancel() the first call wins, later ones
    // return, and _onHold() ignores further changes.
    _closing = true;
    _ticker.stop();
    const QString label = fmtSeconds(std::max(1, _elapsed));
    QPointer<CircleRecorder> self(this);
    // During a switch _camera can be empty or about to be replaced. Finishing the file now could
    // miss a clip that the switch is just starting.
    if (_switching) co_await qCoro(this, &CircleRecorder::switchFinished);
    if (!self) co_return;
    co_await _finishRecorderFile();
    if (!self) co_return;
    std::optional<QString> path;
    // The path is passed on only if the file exists; otherwise the circle goes out with its length
    // and shape alone.
    if (_filePath && QFileInfo::exists(*_filePath)) path = _filePath;
    CircleVideo circle;
    circle.dur = label;
    circle.path = path;
    circle.shape = _shape;
    _sent = true;
    // The origin was taken in the constructor, so the circle belongs to where recording began,
    // whatever the app state shows by now.
    _s._sendRecording(std::nullopt, circle, _origin);
    // Closing removes the entry and can destroy this recorder with it. The camera is therefore
    // moved into a local first, and no member is used after _onClose().
    std::shared_ptr<Camera> camera = std::move(_camera);
    if (_onClose) _onClose();
    releaseCamera(std::move(camera), false);
}

QCoro::Task<> CircleRecorder::_cancel() {
    if (_closing) co_return;
    _closing = true;
    _ticker.stop();
    QPointer<CircleRecorder> self(this);
    if (_switching) co_await qCoro(this, &CircleRecorder::switchFinished);
    if (!self) co_return;
    // The clip has to be closed first, since its path is known only after the camera has stopped
    // recording.
    co_await _finishRecorderFile();
    if (!self) co_return;
    // A cancelled clip is not kept.
    removeClip(_filePath);
    _filePath.reset();
    std::shared_ptr<Camera> camera = std::move(_camera);
    if (_onClose) _onClose();
    releaseCamera(std::move(camera), false);
}

// ---- zoom ------------------------------------------------------------------------------------------

QCoro::Task<> CircleRecorder::_queryZoomBounds() {
    // Back to no zoom before asking: if the new camera fails to answer, the bounds of the previous
    // one must not stay in force.
    _zoomMin = _zoomMax = _appliedZoom = 1.0;
    _zoomSupported = false;
    std::shared_ptr<Camera> camera = _camera;
    if (!camera) co_return;
    QPointer<CircleRecorder> self(this);
    try {
        const double lo = co_await camera->minZoom();
        const double hi = co_await camera->maxZoom();
        if (!self) co_return;
        // A range of 1 to 8 is accepted; 1 to 1 offers no zoom and 1 to 20 exceeds the limit. A
        // refused range leaves _appliedZoom at 1, and the preview alone is magnified.
        if (hi > lo && lo >= 0.1 && lo <= 2.0 && hi <= 16.0) {
            _zoomMin = lo;
            _zoomMax = hi;
            _zoomSupported = true;
        }
    } catch (...) {}
}

QCoro::Task<> CircleRecorder::_applyZoom() {
    QPointer<CircleRecorder> self(this);
    while (true) {
        // One setZoom() runs at a time. A call during it returns here, and the running loop reads
        // _zoom again afterwards: if 1.2, 1.5 and 1.9 arrive in that time, the next request is
        // 1.9.
        if (_zoomRunning || !_camera || !_zoomSupported || _zoomMax <= 1) co_return;
        // With a camera maximum of 2 and a wanted zoom of 3 the camera is set to 2, and
        // previewMagnification() supplies the remaining 1.5.
        const double target = std::clamp(_zoom, std::max(_zoomMin, 1.0), _zoomMax);
        if (std::abs(target - _appliedZoom) < 0.02) co_return;
        _zoomRunning = true;
        std::shared_ptr<Camera> camera = _camera;
        bool ok = true;
        try {
            co_await camera->setZoom(target);
        } catch (...) {
            ok = false;
        }
        if (!self) co_return;
        if (ok) {
            _appliedZoom = target;
        } else {
            // One failure turns camera zoom off until the bounds are queried again, and the next
            // pass of the loop ends on this flag.
            _zoomSupported = false;
            _zoomMin = _zoomMax = _appliedZoom = 1.0;
        }
        _zoomRunning = false;
        update();
        // Requests that came meanwhile fold into one catch-up request.
    }
}

double CircleRecorder::previewMagnification() const {
    // What the camera has not reached yet is made up in the picture: wanted 2.4 with 2.0 applied
    // gives 1.2. As the camera catches up the factor returns to 1.
    const double m = _appliedZoom > 0 ? _zoom / _appliedZoom : _zoom;
    return std::abs(m - 1) > 0.005 ? m : 1.0;
}

void CircleRecorder::pointerDown() {
    ++_pointers;
    if (_pointers > 1 && !_pinch) {
        _pinch = true;
        _dragOffset = 0;
        update();
    }
}

void CircleRecorder::pointerUp() {
    _pointers = std::max(0, _pointers - 1);
    // The pinch lasts until the last pointer is up, so a finger that stays down after it does not
    // start dragging the shapes.
    if (_pointers == 0) _pinch = false;
}

void CircleRecorder::scaleStart() {
    _zoomAtStart = _zoom;
    _settle = false;
    _carouselBack.stop();
}

void CircleRecorder::scaleUpdate(double scale, double focalDx, int pointers) {
    if (_pinch || pointers >= 2) {
        // The scale counts from the start of the gesture: from 1.2 a scale of 2 gives 2.4, while a
        // scale of 4 would give 4.8 and is held at 3.
        _zoom = std::clamp(_zoomAtStart * scale, 1.0, 3.0);
        _applyZoom();
        update();
        return;
    }
    _dragOffset += focalDx;
    update();
}

void CircleRecorder::scaleEnd() {
    // Dragging right brings in the previous shape, the one shown on the left. A drag of exactly
    // the threshold switches nothing.
    if (!_pinch && std::abs(_dragOffset) > capturem::kShapeStepDrag) _switchShape(_dragOffset >= 0 ? -1 : 1);
    _carouselFrom = _dragOffset;
    _dragOffset = 0;
    _settle = true;
    _carouselBack.stop();
    _carouselBack.setDuration(_s.motionReduced() ? 0 : capturem::kCarouselBackMs);
    // With reduced motion the animation is not started; frameRect() then uses the cleared offset
    // and the frame is back in place at once.
    if (_carouselBack.duration() > 0) _carouselBack.start();
    update();
}

// ---- shapes ----------------------------------------------------------------------------------------

void CircleRecorder::_switchShape(int step) {
    const auto &shapes = kVideoNoteShapes();
    const int n = int(shapes.size());
    int index = -1;
    for (int i = 0; i < n; ++i)
        if (shapes[size_t(i)].id == _shape) index = i;
    // The remainder keeps its sign in C++, so n is added before the second one: with 4 shapes,
    // index 0 and step -1 give 3.
    const int next = ((index + step) % n + n) % n;
    _setShapeAnimated(shapes[size_t(next)].id);
}

void CircleRecorder::_setShapeAnimated(const QString &id) {
    if (id == _shape) return;
    const double t = _morph.state() == QAbstractAnimation::Running ? _morph.currentValue().toDouble() : 1.0;
    // From the border on screen now.
    VideoNoteShape onScreen = shapeById(_shape);
    // A change during a running morph starts from the radius on screen: halfway from 0.5 to 0.1
    // that is 0.3. This is read before stop() below, as the running state is what selects it.
    if (_morph.state() == QAbstractAnimation::Running && _tween.begin && _tween.end)
        onScreen.radiusFactor =
            _tween.begin->radiusFactor + (_tween.end->radiusFactor - _tween.begin->radiusFactor) * t;
    _tween = {onScreen, shapeById(id)};
    _shape = id;
    _s.circleShape = id;
    _morph.stop();
    _morph.setDuration(_s.motionReduced() ? 0 : capturem::kShapeMorphMs);
    if (_morph.duration() > 0) _morph.start();
    update();
}

// ---- camera switch ---------------------------------------------------------------------------------

QCoro::Task<> CircleRecorder::_switchCamera() {
    if (!_camera || _switching || _closing) co_return;
    _switching = true;
    update();
    QPointer<CircleRecorder> self(this);
    co_await _switchCameraInner();
    if (!self) co_return;
    // The flag is cleared before the signal because a waiting _send() or _cancel() resumes on it
    // and may destroy the recorder. Keeping the many exits in the inner function lets this code
    // follow each of them.
    _switching = false;
    update();
    Q_EMIT switchFinished();
}

QCoro::Task<> CircleRecorder::_switchCameraInner() {
    QPointer<CircleRecorder> self(this);
    co_await _listAgain();
    if (!self || _closing || !_camera) co_return;
    if (_cameras.size() <= 1) co_return;
    const int next = (_cameraIndex + 1) % int(_cameras.size());
    const bool wasRecording = _camera->recording();
    // The outcome is kept in flags because C++ does not allow co_await inside a catch block, and
    // the fallbacks below have to await.
    bool unsupported = false;
    bool cameraError = false;
    bool other = false;
    std::shared_ptr<Camera> camera = _camera;
    try {
        co_await camera->switchTo(_cameras[next]);
    } catch (const platform::CameraSwitchUnsupported &) {
        unsupported = true;
    } catch (const CameraError &) {
        cameraError = true;
    } catch (...) {
        other = true;
    }
    if (!self) co_return;
    bool ok = !unsupported && !cameraError && !other;
    bool restarted = false;
    if (ok) {
        co_await _queryZoomBounds();
        if (!self) co_return;
    } else if (cameraError) {
        // Building a new camera would stop the running clip and delete it, so after this error the
        // switch is given up while recording.
        if (wasRecording) co_return;
        ok = co_await _recreateController(next, false);
    } else if (unsupported) {
        // Here the running clip is given up: releaseCamera() deletes it and a new one starts on
        // the other camera, which is why the time goes back to 0 below.
        ok = co_await _recreateController(next, wasRecording);
        restarted = ok && wasRecording;
    } else {
        co_return;
    }
    if (!self || !ok) co_return;
    _cameraIndex = next;
    // The wanted zoom goes back to 1 together with the applied zoom that _queryZoomBounds() has
    // reset.
    _zoom = _zoomAtStart = 1.0;
    if (restarted) {
        // A new clip begins.
        _elapsed = 0;
        if (_hold) _hold->tick(fmtSeconds(0));
    }
    update();
}

QCoro::Task<bool> CircleRecorder::_recreateController(int index, bool restart) {
    QPointer<CircleRecorder> self(this);
    // Taken out of _camera before closing, so the view shows the connecting text meanwhile and the
    // destructor does not close the same camera a second time.
    std::shared_ptr<Camera> old = std::move(_camera);
    update();
    co_await releaseCamera(old, false);
    if (!self) co_return false;
    if (co_await _bringUp(index, restart)) co_return true;
    if (!self) co_return false;
    // If the new camera fails, the previous one is opened again. The result is still false then,
    // so the caller keeps the old _cameraIndex.
    const bool back = co_await _bringUp(_cameraIndex, restart);
    if (!self) co_return false;
    if (!back && !_closing) {
        // Deferred so that _switchCamera() can return and clear _switching first, which _cancel()
        // would otherwise have to wait for.
        QTimer::singleShot(0, this, [self] {
            if (self) self->_cancel();
        });
    }
    co_return false;
}

QCoro::Task<bool> CircleRecorder::_bringUp(int index, bool restart) {
    if (index < 0 || index >= _cameras.size()) co_return false;
    QPointer<CircleRecorder> self(this);
    std::shared_ptr<Camera> camera =
        CameraSystem::instance().open(_cameras[index], platform::CameraPreset::medium, true);
    bool failed = false;
    try {
        co_await camera->initialize();
    } catch (...) {
        failed = true;
    }
    if (failed || !self || _closing) {
        // The camera has not been stored in _camera yet, so it has to be closed here.
        co_await releaseCamera(camera, false);
        co_return false;
    }
    _camera = camera;
    _watchCamera();
    co_await _queryZoomBounds();
    if (!self) co_return false;
    if (restart) {
        try {
            co_await camera->startRecording();
        } catch (...) {}
        if (!self) co_return false;
    }
    update();
    co_return true;
}

// ---- view ------------------------------------------------------------------------------------------

QString CircleRecorder::placeholderText() const {
    // An empty text tells _paintFrame() to draw the picture. During a rebuild the phase stays as
    // it was, and the missing camera alone brings up the connecting text.
    switch (_phase) {
    case Phase::requesting: return l10n::tr("Запрос камеры…");
    case Phase::error: return _errorText.isEmpty() ? QStringLiteral("Камера недоступна") : _errorText;
    case Phase::ready:
    case Phase::recording:
        if (!_camera || !_camera->initialized()) return l10n::tr("Подключение…");
        return {};
    }
    return {};
}

QString CircleRecorder::statusLine() const {
    if (_phase == Phase::error) return l10n::tr("Проверьте разрешения и попробуйте снова");
    if (_phase == Phase::requesting) return l10n::tr("Подождите…");
    return {};
}

QRectF CircleRecorder::frameRect() const {
    // These are the phases in which statusLine() has text. Its 26 + 20 = 46 pixels count towards
    // the centred column, which moves the frame up by 23.
    const bool status = _phase == Phase::requesting || _phase == Phase::error;
    const double column = kFrame + (status ? capturem::kStatusGap + 20 : 0);
    const double top = (height() - column) / 2;
    double offset = _dragOffset;
    // After a release _dragOffset is already 0, so the way back comes from the animation: released
    // at 100, with the value at 0.4, the offset is 40 and the frame stands 22 to the right.
    if (_carouselBack.state() == QAbstractAnimation::Running)
        offset = _carouselFrom * _carouselBack.currentValue().toDouble();
    return {(width() - kFrame) / 2.0 + capturem::kCarouselFollow * offset, top, double(kFrame), double(kFrame)};
}

QRectF CircleRecorder::switchButtonRect() const {
    if (_phase != Phase::ready && _phase != Phase::recording) return {};
    const QRectF f = frameRect();
    return {f.right() - 4 - capturem::kSwitchButton, f.bottom() - 4 - capturem::kSwitchButton, capturem::kSwitchButton,
            capturem::kSwitchButton};
}

QRectF CircleRecorder::sideTileRect(bool left) const {
    if (std::abs(_dragOffset) <= capturem::kSideShowDrag || kVideoNoteShapes().size() < 2) return {};
    const QRectF f = frameRect();
    const double bandTop = f.top();
    // The distance from the window's edge, equal on both sides. In a narrow window it stops at
    // -42, where half of the 84 wide tile is still visible.
    const double in = std::max(width() / 2.0 - kFrame / 2.0 - capturem::kSideGap - capturem::kSideTile, -42.0);
    const double x = left ? in : width() - in - capturem::kSideTile;
    return {x, bandTop + capturem::kSideTop, capturem::kSideTile, capturem::kSideTile};
}

void CircleRecorder::_paintFrame(QPainter &p, const QRectF &frame) {
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainterPath border = _morph.state() == QAbstractAnimation::Running
                              ? _tween.at(_morph.currentValue().toDouble(), kFrame, frame)
                              : shapeById(_shape).border(kFrame, frame);
    p.fillPath(border, t.panelStrong);
    p.save();
    p.setClipPath(border);
    const QString text = placeholderText();
    if (text.isEmpty() && _camera) {
        const QImage image = _camera->frame();
        const QSize preview = _camera->previewSize();
        double laidH = kFrame;
        QWidget *win = window();
        const bool portrait = win && win->height() > win->width();
        // In a portrait window a preview reported wider than high has its sides swapped: 640 x 480
        // is laid out 1.33 frames high, and 0.75 in a landscape window.
        if (preview.width() > 0 && preview.height() > 0)
            laidH = (portrait && preview.width() >= preview.height())
                        ? preview.width() * double(kFrame) / preview.height()
                        : preview.height() * double(kFrame) / preview.width();
        // A layout 0.75 frames high is enlarged by 1 / 0.75 = 1.33 until it fills the frame. A
        // higher one keeps factor 1 and the clip cuts off the rest.
        const double cover = std::max(1.0, kFrame / laidH);
        const double m = previewMagnification();
        const QSizeF drawn(kFrame * cover * m, laidH * cover * m);
        const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2,
                            drawn.width(), drawn.height());
        if (!image.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, image);
        }
    } else {
        const bool error = _phase == Phase::error;
        const QRectF icon(frame.center().x() - capturem::kPlaceholderIcon / 2,
                          frame.center().y() - capturem::kPlaceholderIcon - 8, capturem::kPlaceholderIcon,
                          capturem::kPlaceholderIcon);
        SvgIcon::paint(p, icon,
                       SvgIconArgs{.path = QString::fromLatin1(error ? kCircleCamOffIcon : kCircleCamIcon),
                                   .size = capturem::kPlaceholderIcon,
                                   .color = t.dim,
                                   .strokeWidth = 1.8});
        p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(QRectF(frame.left() + 28, frame.center().y() + 4, kFrame - 56, kFrame / 2 - 30),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
    }
    // The clip ends before the switch button is drawn: the button sits in the corner of the
    // square, where a round border would cut it.
    p.restore();
    const QRectF sw = switchButtonRect();
    if (!sw.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(capturetok::kSwitchButton);
        p.setOpacity(_switching ? 0.5 : 1.0);
        p.drawEllipse(sw);
        SvgIcon::paint(p, sw.adjusted(10, 10, -10, -10),
                       SvgIconArgs{.path = QString::fromLatin1(kCircleSwitchIcon),
                                   .size = 20,
                                   .color = fixed::kOnColor,
                                   .strokeWidth = 1.8});
        p.setOpacity(1);
    }
}

void CircleRecorder::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameRect();
    for (const bool left : {true, false}) {
        const QRectF tile = sideTileRect(left);
        if (tile.isEmpty()) continue;
        const auto &shapes = kVideoNoteShapes();
        const int n = int(shapes.size());
        int index = 0;
        for (int i = 0; i < n; ++i)
            if (shapes[size_t(i)].id == _shape) index = i;
        // The left tile shows the shape before the current one and the right tile the one after,
        // with the same wrap as _switchShape(), so a drag brings in the shape it uncovers.
        const VideoNoteShape &side = shapes[size_t(((index + (left ? -1 : 1)) % n + n) % n)];
        const QPainterPath path = side.border(capturem::kSideTile, tile);
        p.fillPath(path, t.panelStrong);
        p.setPen(QPen(t.borderHi, 1.5));
        p.drawPath(path);
    }
    _paintFrame(p, frame);
    const QString status = statusLine();
    if (!status.isEmpty()) {
        p.setFont(ts(t.dim, {.size = 13 * t.fontScale}).font());
        p.setPen(t.dim);
        p.drawText(QRectF(0, frame.bottom() + capturem::kStatusGap, width(), 20), Qt::AlignCenter, status);
    }
}

void CircleRecorder::mousePressEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    const QRectF f = frameRect();
    const QRectF band(0, f.top(), width(), kFrame);
    _pressAt = at;
    _lastMove = at;
    // A press above or below the band starts no gesture, but its release can still close the
    // recorder.
    _pressed = band.contains(at);
    _dragged = false;
    if (_pressed) {
        pointerDown();
        scaleStart();
    }
}

void CircleRecorder::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed) return;
    const QPointF at = event->position();
    // Less than 4 pixels sideways remains a tap. _lastMove is still the press point when the limit
    // is passed, so the first step includes those pixels and the frame does not lag behind.
    if (!_dragged && std::abs(at.x() - _pressAt.x()) < 4) return;
    _dragged = true;
    scaleUpdate(1.0, at.x() - _lastMove.x(), _pointers);
    _lastMove = at;
}

void CircleRecorder::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF at = event->position();
    if (_pressed) {
        _pressed = false;
        if (!_dragged) {
            // A tap on the column: the switch button or a side tile act, the rest does nothing.
            if (switchButtonRect().contains(at)) _switchCamera();
            else if (sideTileRect(true).contains(at)) _switchShape(-1);
            else if (sideTileRect(false).contains(at)) _switchShape(1);
        }
        // scaleEnd() comes first because it tests _pinch, which pointerUp() clears with the last
        // pointer.
        scaleEnd();
        pointerUp();
        return;
    }
    const QRectF f = frameRect();
    const bool status = !statusLine().isEmpty();
    const QRectF column(0, f.top(), width(), kFrame + (status ? capturem::kStatusGap + 20 : 0));
    // A click outside the column closes the recorder, except while recording, when a stray click
    // must not throw the clip away.
    if (!column.contains(at) && _phase != Phase::recording) _cancel();
}

void CircleRecorder::wheelEvent(QWheelEvent *event) {
    // Ctrl and the wheel stand in for a pinch on the desktop.
    if (!(event->modifiers() & Qt::ControlModifier)) return;
    // Each wheel event is a whole gesture of its own and takes the current zoom as its base.
    scaleStart();
    const double steps = event->angleDelta().y() / 120.0;
    // One notch is 120 units and multiplies the zoom by 1.1, two give 1.21, one back gives 0.91.
    // The pointer count of 2 selects the zoom branch without touching _pointers.
    scaleUpdate(std::pow(1.1, steps), 0, 2);
    event->accept();
}

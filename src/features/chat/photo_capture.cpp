/*
 * Opens a camera over the window, shows its live picture, and turns one shot into an in-memory
 * JPEG attachment. openPhotoCapture inserts the view and suspends until its close function runs,
 * whether that comes from the view, the overlay's back hook or the view's destruction. The view
 * moves between the phases requesting, ready, capturing and error; the phase decides what is
 * painted and which buttons can be hit. Camera work runs in coroutines that outlive their callers,
 * so after a wait they check a QPointer to the view, and mostly _closing too, before touching
 * members. _closing is set once, in _finish, before the camera is released and the result
 * delivered.
 */
#include "features/chat/photo_capture.h"

#include "features/chat/camera_preview_fit.h"
#include "features/chat/capture_metrics.h"
#include "features/chat/capture_tokens.h"
#include "l10n/l10n.h"
#include "platform/camera/media_wait.h"
#include "state/app_state.h"
#include "theme/theme_tokens.h"
#include "util/text_style.h"
#include "widgets/root_overlay.h"
#include "widgets/svg_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using platform::Camera;
using platform::CameraError;
using platform::CameraSystem;

namespace {

const char *const kPhotoCamIcon = "M4 8h3l2-3h6l2 3h3v11H4zM12 17a4 4 0 1 0 0-8 4 4 0 0 0 0 8z";
// The same camera outline as above plus a diagonal stroke from (2,2) to (22,22); the error view
// uses it.
const char *const kPhotoCamOffIcon = "M4 8h3l2-3h6l2 3h3v11H4zM12 17a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 2l20 20";
const char *const kPhotoCrossIcon = "M6 6l12 12M18 6L6 18";
const char *const kPhotoFlipIcon = "M4 12a8 8 0 0 1 14-5.3M20 12a8 8 0 0 1-14 5.3M18 3v4h-4M6 21v-4h4";

// Takes the pointer by value, so the coroutine itself keeps the camera alive until close() has
// completed, even when the caller drops its own reference and does not wait. A null camera is a
// no-op and a failing close is swallowed, because the callers have nothing left to do with it.
QCoro::Task<> closeCamera(std::shared_ptr<Camera> camera) {
    if (!camera) co_return;
    try {
        co_await camera->close();
    } catch (...) {}
}

}  // namespace

// "permission" is matched in any letter case, "AccessDenied" only as written. So
// "CameraPermission" gives the text about settings, while "accessdenied" falls through to the
// general one.
QString photoCaptureErrorText(const QString &code) {
    if (code.toLower().contains(QLatin1String("permission")) || code.contains(QLatin1String("AccessDenied")))
        return l10n::tr("Доступ к камере запрещён. Разрешите его в настройках — значок замка в адресной строке.");
    return l10n::tr("Не удалось получить доступ к камере.");
}

QCoro::Task<PhotoCaptureResult> openPhotoCapture(QWidget *context) {
    AppState *state = context ? AppState::of(context) : nullptr;
    // Without a context or a state nothing opens, and the default result already reads
    // `unavailable`.
    if (!state) co_return PhotoCaptureResult{};
    QPointer<AppState> stateGuard(state);
    auto result = std::make_shared<PhotoCaptureResult>();
    platform::SettleOnce closed;
    auto settle = closed.settler();
    auto done = std::make_shared<bool>(false);
    auto holder = std::make_shared<QPointer<QWidget>>();
    // May be called several times: by the view, by the back hook and by the destroyed signal. The
    // first call wins, and the flag is raised before the overlay entry is removed, so a destroyed
    // signal caused by that removal returns at once and cannot replace the result.
    std::function<void(PhotoCaptureResult)> close = [stateGuard, holder, settle, done, result](PhotoCaptureResult r) {
        if (*done) return;
        *done = true;
        *result = std::move(r);
        if (stateGuard) stateGuard->screens.overlayBack = nullptr;
        if (QWidget *entry = *holder) {
            RootOverlay &overlay = RootOverlay::of(entry);
            if (overlay.contains(entry)) overlay.remove(entry);
        }
        // Comes last because the waiting coroutine reads the result as soon as it resumes.
        settle();
    };
    auto *view = new PhotoCapture(*state, close);
    *holder = view;
    RootOverlay::of(context).insert(view);
    // This path does not go through _finish, so _closing stays false and the camera is released by
    // the view's destructor.
    state->screens.overlayBack = [close] { close({PhotoCaptureStatus::cancelled, std::nullopt}); };
    // Covers a view that is deleted from outside, for example with its parent window; otherwise
    // the wait below would not end. The QPointer in `holder` is already null when this signal
    // arrives, so close skips the overlay removal.
    QObject::connect(view, &QObject::destroyed, [close] { close({PhotoCaptureStatus::cancelled, std::nullopt}); });
    // Escape and Back reach keyPressEvent only while the view has the focus.
    view->setFocus(Qt::OtherFocusReason);
    co_await closed.wait();
    co_return *result;
}

PhotoCapture::PhotoCapture(AppState &state, std::function<void(PhotoCaptureResult)> onDone, QWidget *parent)
    : QWidget(parent),
      _s(state),
      _onDone(std::move(onDone)) {
    setObjectName(QStringLiteral("photoCapture"));
    setFocusPolicy(Qt::StrongFocus);
    // Runs up to its first suspension inside the constructor; the rest continues from the event
    // loop, and dropping the returned task does not stop it.
    _start();
}

PhotoCapture::~PhotoCapture() {
    // After _finish the camera has already been released, so there is nothing to tear down twice.
    if (!_closing) _teardown();
}

QString PhotoCapture::statusText() const {
    switch (_phase) {
    case Phase::requesting: return l10n::tr("Запрос камеры…");
    case Phase::error: return _errorText.isEmpty() ? QStringLiteral("Камера недоступна") : _errorText;
    case Phase::ready:
    case Phase::capturing:
        if (!_camera || !_camera->initialized()) return l10n::tr("Подключение…");
        return {};
    }
    return {};
}

QCoro::Task<> PhotoCapture::_refreshCams() {
    QPointer<PhotoCapture> self(this);
    try {
        QList<platform::CameraDescription> cams = co_await CameraSystem::instance().cameras();
        // An empty answer or an exception keeps the previous list, so a failed query does not lose
        // cameras that were already known.
        if (self && !cams.isEmpty()) _cams = std::move(cams);
    } catch (...) {}
}

QCoro::Task<> PhotoCapture::_start() {
    QPointer<PhotoCapture> self(this);
    co_await _refreshCams();
    if (!self || _closing) co_return;
    if (_cams.isEmpty()) co_return _fail(l10n::tr("Камера не найдена."));
    // The first back camera wins, and index 0 is the fallback. For [front, back, back] the loop
    // stops at 1; for [front] it stays 0.
    int index = 0;
    for (int i = 0; i < _cams.size(); ++i)
        if (_cams[i].lens == platform::CameraLens::back) {
            index = i;
            break;
        }
    co_await _open(index);
    if (!self || _closing) co_return;
    co_await _refreshCams();
    if (self && !_closing) update();
}

// Replaces the current camera with the one at `index`. The old one is closed completely before the
// new one is opened, and members describing the camera change only after initialize() has
// succeeded.
QCoro::Task<> PhotoCapture::_open(int index) {
    QPointer<PhotoCapture> self(this);
    if (_camera) {
        // Moving out leaves _camera null, so a repaint during the wait below sees no camera
        // instead of one that is being closed.
        std::shared_ptr<Camera> old = std::move(_camera);
        disconnect(_frames);
        update();
        co_await closeCamera(old);
        if (!self || _closing) co_return;
    }
    if (index < 0 || index >= _cams.size()) co_return _fail(l10n::tr("Камера недоступна на этом устройстве."));
    const platform::CameraDescription description = _cams[index];
    std::shared_ptr<Camera> camera = CameraSystem::instance().open(description, platform::CameraPreset::high, false);
    // The failure is only recorded in the handlers and dealt with after them, because C++ does not
    // allow co_await inside a catch block and the failed camera must be closed first.
    std::optional<QString> errorCode;
    bool otherFailure = false;
    try {
        co_await camera->initialize();
    } catch (const CameraError &error) {
        errorCode = error.code();
    } catch (...) {
        otherFailure = true;
    }
    if (errorCode || otherFailure) {
        co_await closeCamera(camera);
        // _closing needs no check here, since _fail ignores calls made while closing.
        if (!self) co_return;
        if (errorCode) _failFromException(*errorCode);
        else _fail(l10n::tr("Не удалось получить доступ к камере."));
        co_return;
    }
    if (!self || _closing) {
        // The view closed while the camera was opening.
        co_await closeCamera(camera);
        co_return;
    }
    _camera = camera;
    _cameraIndex = index;
    _frontFacing = description.lens == platform::CameraLens::front;
    _phase = Phase::ready;
    // Kept so that a camera switch and _teardown can cut the frames of the camera they release.
    _frames = connect(_camera.get(), &Camera::frameChanged, this, [this] { update(); });
    update();
    co_await _refreshCams();
    if (self && !_closing) update();
}

bool PhotoCapture::previewShown() const {
    return (_phase == Phase::ready || _phase == Phase::capturing) && _camera && _camera->initialized();
}

void PhotoCapture::_failFromException(const QString &code) { _fail(photoCaptureErrorText(code)); }

// Leaves the view open in the error phase and delivers no result; that waits until the user closes
// the view or picks the gallery button.
void PhotoCapture::_fail(const QString &text) {
    if (_closing) return;
    _phase = Phase::error;
    _errorText = text;
    update();
}

QCoro::Task<> PhotoCapture::_shutter() {
    if (_closing || _phase != Phase::ready || !_camera || !_camera->initialized()) co_return;
    // Set before the wait, so a second tap on the shutter or a flip during the shot is refused.
    _phase = Phase::capturing;
    update();
    QPointer<PhotoCapture> self(this);
    // A local reference keeps the camera alive through takePicture() even if _teardown empties the
    // member meanwhile.
    std::shared_ptr<Camera> camera = _camera;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await camera->takePicture();
    } catch (...) {
        bytes.reset();
    }
    if (!self || _closing) co_return;
    // A failed or empty shot goes back to ready, so the user can try again with the same camera.
    if (!bytes || bytes->isEmpty()) {
        _phase = Phase::ready;
        update();
        co_return;
    }
    MediaFile photo;
    photo.name = QStringLiteral("photo.jpg");
    photo.size = bytes->size();
    photo.isImage = true;
    photo.mime = QStringLiteral("image/jpeg");
    photo.bytes = *bytes;
    photo.kind = QStringLiteral("photo");
    _finish({PhotoCaptureStatus::captured, photo});
}

QCoro::Task<> PhotoCapture::_flip() {
    if (_closing || _phase == Phase::capturing) co_return;
    QPointer<PhotoCapture> self(this);
    co_await _refreshCams();
    if (!self || _closing || _cams.size() <= 1) co_return;
    _phase = Phase::requesting;
    update();
    // Steps to the next camera and wraps around: with two cameras, index 1 gives (1 + 1) % 2 = 0.
    // The size is that of the list refreshed above.
    co_await _open((_cameraIndex + 1) % int(_cams.size()));
}

void PhotoCapture::_finish(PhotoCaptureResult result) {
    if (_closing) return;
    // Set before the teardown and the callback, so coroutines that resume later stop and a second
    // finish does nothing. The callback may remove this view, so no member is touched after it.
    _closing = true;
    _teardown();
    if (_onDone) _onDone(std::move(result));
}

void PhotoCapture::_cancel() { _finish({PhotoCaptureStatus::cancelled, std::nullopt}); }
void PhotoCapture::_fallbackToGallery() { _finish({PhotoCaptureStatus::unavailable, std::nullopt}); }

void PhotoCapture::_teardown() {
    std::shared_ptr<Camera> camera = std::move(_camera);
    disconnect(_frames);
    // Not awaited, which lets the destructor use it: the coroutine owns the camera and refers to
    // nothing in this view.
    closeCamera(std::move(camera));
}

QRectF PhotoCapture::closeRect() const {
    return {width() - capturem::kPhotoEdge - capturem::kPhotoRoundButton, capturem::kPhotoEdge,
            capturem::kPhotoRoundButton, capturem::kPhotoRoundButton};
}

QRectF PhotoCapture::shutterRect() const {
    // Outside these phases the rectangle is empty. An empty rectangle contains no point, so a
    // button that is not painted cannot be tapped either.
    if (_phase != Phase::ready && _phase != Phase::capturing) return {};
    return {(width() - capturem::kShutter) / 2, height() - capturem::kPhotoBottom - capturem::kShutter,
            capturem::kShutter, capturem::kShutter};
}

QRectF PhotoCapture::flipRect() const {
    if (_phase != Phase::ready && _phase != Phase::capturing) return {};
    // Spread evenly: three slots over the width.
    const double slot = width() / 3.0;
    const QRectF shutter = shutterRect();
    // Centred in the left third, level with the shutter: at width 360 a slot is 120 and the
    // button's centre lies at x = 60.
    return {slot / 2 - capturem::kPhotoRoundButton / 2, shutter.center().y() - capturem::kPhotoRoundButton / 2,
            capturem::kPhotoRoundButton, capturem::kPhotoRoundButton};
}

QRectF PhotoCapture::galleryButtonRect() const {
    if (_phase != Phase::error) return {};
    return {(width() - 220) / 2.0, height() / 2.0 + 56, 220, 44};
}

void PhotoCapture::resizeEvent(QResizeEvent *) { update(); }

void PhotoCapture::paintEvent(QPaintEvent *) {
    const auto tokens = _s.tokens();
    const ThemeTokens &t = *tokens;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), capturetok::kPhotoBackdrop);
    if (previewShown())
        paintCameraPreview(p, *_camera, QRectF(rect()), cameraPreviewPortraitNative(this), _frontFacing);
    const QString text = statusText();
    if (!text.isEmpty()) {
        const bool error = _phase == Phase::error;
        // Measured from the middle of the view, the icon spans 64 to 20 above, the text box 8
        // above to 48 below, and the gallery button starts at 56 below, so the three do not
        // overlap.
        const QRectF icon(width() / 2.0 - 22, height() / 2.0 - 64, 44, 44);
        SvgIcon::paint(p, icon,
                       SvgIconArgs{.path = QString::fromLatin1(error ? kPhotoCamOffIcon : kPhotoCamIcon),
                                   .size = 44,
                                   .color = capturetok::kPhotoDim,
                                   .strokeWidth = 1.7});
        p.setFont(ts(capturetok::kPhotoText, {.size = 14 * t.fontScale}).font());
        p.setPen(capturetok::kPhotoText);
        p.drawText(QRectF(40, height() / 2.0 - 8, width() - 80, 56), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   text);
        const QRectF button = galleryButtonRect();
        if (!button.isEmpty()) {
            QLinearGradient gradient(button.topLeft(), button.topRight());
            gradient.setColorAt(0, capturetok::kGalleryButtonA);
            gradient.setColorAt(1, capturetok::kGalleryButtonB);
            QPainterPath path;
            path.addRoundedRect(button, 14, 14);
            p.fillPath(path, gradient);
            p.setFont(ts(capturetok::kPhotoText, {.size = 14 * t.fontScale, .weight = 600}).font());
            p.setPen(capturetok::kPhotoText);
            p.drawText(button, Qt::AlignCenter, l10n::tr("Выбрать из галереи"));
        }
    }
    const auto round = [&](const QRectF &box, const char *icon) {
        p.setPen(Qt::NoPen);
        p.setBrush(capturetok::kPhotoRoundButton);
        p.drawEllipse(box);
        SvgIcon::paint(
            p, box.adjusted(11, 11, -11, -11),
            SvgIconArgs{
                .path = QString::fromLatin1(icon), .size = 22, .color = capturetok::kPhotoText, .strokeWidth = 1.9});
    };
    round(closeRect(), kPhotoCrossIcon);
    const QRectF shutter = shutterRect();
    // The flip button exists in the same phases as the shutter, so one test covers both.
    if (!shutter.isEmpty()) {
        round(flipRect(), kPhotoFlipIcon);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(capturetok::kShutter, capturem::kShutterRing));
        // A pen is centred on its path, so the ring is drawn half its width further in to stay
        // within the shutter rectangle.
        p.drawEllipse(shutter.adjusted(capturem::kShutterRing / 2, capturem::kShutterRing / 2,
                                       -capturem::kShutterRing / 2, -capturem::kShutterRing / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(capturetok::kShutter);
        // The opacity stays set on the painter; anything drawn after the shutter's disc would be
        // dimmed too.
        p.setOpacity(_phase == Phase::capturing ? 0.6 : 1.0);
        p.drawEllipse(shutter.adjusted(
            capturem::kShutterRing + capturem::kShutterInset, capturem::kShutterRing + capturem::kShutterInset,
            -capturem::kShutterRing - capturem::kShutterInset, -capturem::kShutterRing - capturem::kShutterInset));
    }
}

void PhotoCapture::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF at = event->position();
    if (closeRect().contains(at)) _cancel();
    else if (shutterRect().contains(at)) _shutter();
    else if (flipRect().contains(at)) _flip();
    else if (galleryButtonRect().contains(at)) _fallbackToGallery();
}

void PhotoCapture::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        _cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

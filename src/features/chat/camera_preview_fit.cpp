/*
 * Works out where a camera picture lies in a box and paints it there. The laid-out size sets the
 * proportions, cameraPreviewDrawnRect() scales and centres it, and paintCameraPreview() draws the
 * frame into that rectangle, clipped to the box. The widget adds its stored mirror and fit
 * settings and repaints on each new frame. Orientation is read from the window at paint time, so
 * it needs no stored state.
 */
#include "features/chat/camera_preview_fit.h"

#include <QPainter>

QSizeF cameraPreviewLaidOutSize(QSizeF available, bool portraitNative, QSizeF previewSize, double aspectRatio) {
    const double width = available.width();
    const double pw = previewSize.width();
    const double ph = previewSize.height();
    // A 640 x 480 preview in a box 300 wide becomes 480 × 300 / 640 = 225 high, or 640 × 300 / 480
    // = 400 in portrait.
    if (pw > 0 && ph > 0) return {width, portraitNative ? pw * width / ph : ph * width / pw};
    if (aspectRatio > 0) return {width, portraitNative ? aspectRatio * width : width / aspectRatio};
    return available;
}

bool cameraPreviewPortraitNative(const QWidget *context) {
    const QWidget *win = context ? context->window() : nullptr;
    return win && win->height() > win->width();
}

FittedCameraPreview::FittedCameraPreview(std::shared_ptr<platform::Camera> camera, QWidget *parent)
    : QWidget(parent),
      _camera(std::move(camera)) {
    setObjectName(QStringLiteral("fittedCameraPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With the widget as context the connection ends with it, even if another owner keeps the
    // camera alive.
    if (_camera) connect(_camera.get(), &platform::Camera::frameChanged, this, [this] { update(); });
}

void FittedCameraPreview::setMirrored(bool mirrored) {
    if (mirrored == _mirrored) return;
    _mirrored = mirrored;
    update();
}

void FittedCameraPreview::setFit(CameraPreviewFit fit) {
    if (fit == _fit) return;
    _fit = fit;
    update();
}

QRectF cameraPreviewDrawnRect(const platform::Camera &camera, QRectF box, bool portraitNative, CameraPreviewFit fit) {
    const QSizeF available = box.size();
    const QSizeF preview = camera.previewSize();
    const double ratio = preview.height() > 0 ? preview.width() / preview.height() : 0;
    const QSizeF laid = cameraPreviewLaidOutSize(available, portraitNative, preview, ratio);
    if (laid.width() <= 0 || laid.height() <= 0) return {};
    const double sx = available.width() / laid.width();
    const double sy = available.height() / laid.height();
    // In a 300 x 300 box a 300 x 225 layout has factors 1 and 1.33: Cover draws 400 x 300, Contain
    // 300 x 225.
    const QSizeF drawn = laid * (fit == CameraPreviewFit::Contain ? std::min(sx, sy) : std::max(sx, sy));
    return {box.left() + (available.width() - drawn.width()) / 2, box.top() + (available.height() - drawn.height()) / 2,
            drawn.width(), drawn.height()};
}

void paintCameraPreview(QPainter &p, const platform::Camera &camera, QRectF box, bool portraitNative, bool mirrored,
                        CameraPreviewFit fit) {
    const QImage frame = camera.frame();
    if (frame.isNull()) return;
    p.save();
    p.setClipRect(box);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
        // Each x becomes left + right - x, which maps the box onto itself, so the clip set before
        // still fits.
        p.translate(box.left() + box.right(), 0);
        p.scale(-1, 1);
    }
    const QRectF target = cameraPreviewDrawnRect(camera, box, portraitNative, fit);
    if (target.isEmpty()) {
        p.restore();
        return;
    }
    // Frames that arrive unrotated keep their own proportions inside the laid-out box: the part
    // of the frame with the box's proportions is drawn.
    QRectF source(frame.rect());
    const double want = target.width() / target.height();
    const double have = source.width() / source.height();
    // A 640 x 480 frame for a 300 x 400 target has 1.33 against 0.75, so the middle 360 columns
    // are drawn.
    if (have > want) source.setWidth(source.height() * want);
    else source.setHeight(source.width() / want);
    source.moveCenter(QRectF(frame.rect()).center());
    p.drawImage(target, frame, source);
    p.restore();
}

QRectF FittedCameraPreview::drawnRect() const {
    if (!_camera) return {};
    return cameraPreviewDrawnRect(*_camera, QRectF(rect()), cameraPreviewPortraitNative(this), _fit);
}

void FittedCameraPreview::paintEvent(QPaintEvent *) {
    if (!_camera) return;
    QPainter p(this);
    paintCameraPreview(p, *_camera, QRectF(rect()), cameraPreviewPortraitNative(this), _mirrored, _fit);
}

FittedCameraPreview *fittedCameraPreview(std::shared_ptr<platform::Camera> camera, QWidget *parent) {
    return new FittedCameraPreview(std::move(camera), parent);
}

#pragma once
// Fitting a camera preview into a box: the size at which the preview is laid out before it is
// scaled to cover the box, and a view that paints an open camera's preview that way.

#include "platform/camera/camera.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QPainter;

/// Laid-out size of a preview: the available width; the height from the preview size (pw x ph,
/// both above 0) as pw × width ÷ ph in portrait and ph × width ÷ pw otherwise, else from the
/// aspect ratio r (r × width in portrait, width ÷ r otherwise), else the available size.
QSizeF cameraPreviewLaidOutSize(QSizeF available, bool portraitNative, QSizeF previewSize, double aspectRatio);

/// Whether the window of `context` stands in portrait orientation.
bool cameraPreviewPortraitNative(const QWidget *context);

/// How a preview meets its box: covering it (what overflows is cut off) or held inside it whole.
enum class CameraPreviewFit { Cover, Contain };

/// Where a camera's preview is drawn to cover (or fit inside) `box`, and the painting itself.
QRectF cameraPreviewDrawnRect(const platform::Camera &camera, QRectF box, bool portraitNative,
                              CameraPreviewFit fit = CameraPreviewFit::Cover);
void paintCameraPreview(QPainter &p, const platform::Camera &camera, QRectF box, bool portraitNative, bool mirrored,
                        CameraPreviewFit fit = CameraPreviewFit::Cover);

/// Fills its box with an initialised camera's preview, keeping proportions and cutting off what
/// overflows (or, with Contain, the whole preview centred inside the box); `mirrored` flips it
/// left to right (a camera that faces the user).
class FittedCameraPreview : public QWidget {
public:
    FittedCameraPreview(std::shared_ptr<platform::Camera> camera, QWidget *parent = nullptr);
    void setMirrored(bool mirrored);
    bool mirrored() const { return _mirrored; }
    void setFit(CameraPreviewFit fit);
    CameraPreviewFit fit() const { return _fit; }
    platform::Camera *camera() const { return _camera.get(); }
    /// Where the preview is drawn, in this widget's coordinates.
    QRectF drawnRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<platform::Camera> _camera;
    bool _mirrored = false;
    CameraPreviewFit _fit = CameraPreviewFit::Cover;
};

/// The preview view of `camera` (fitted, cover).
FittedCameraPreview *fittedCameraPreview(std::shared_ptr<platform::Camera> camera, QWidget *parent = nullptr);

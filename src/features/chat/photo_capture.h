#pragma once
// The photo capture: a full-window camera view that takes one still photo and returns it as an
// image attachment, a cancel, or "unavailable" (the caller then offers the file picker).

#include "models/message_media.h"
#include "platform/camera/camera.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;

enum class PhotoCaptureStatus { captured, cancelled, unavailable };

struct PhotoCaptureResult {
    PhotoCaptureStatus status = PhotoCaptureStatus::unavailable;
    std::optional<MediaFile> file{};  // only for `captured`
};

/// Opens the capture over `context`'s window; completes with its result when it closes.
QCoro::Task<PhotoCaptureResult> openPhotoCapture(QWidget *context);

/// The camera error text of the photo capture for a failure code.
QString photoCaptureErrorText(const QString &code);

class PhotoCapture : public QWidget {
    Q_OBJECT
public:
    enum class Phase { requesting, ready, capturing, error };

    PhotoCapture(AppState &state, std::function<void(PhotoCaptureResult)> onDone, QWidget *parent = nullptr);
    ~PhotoCapture() override;

    Phase phase() const { return _phase; }
    const QString &errorText() const { return _errorText; }
    int cameraIndex() const { return _cameraIndex; }
    bool frontFacing() const { return _frontFacing; }
    bool closing() const { return _closing; }
    platform::Camera *camera() const { return _camera.get(); }
    /// The live picture shows, mirrored for a camera that faces the user.
    bool previewShown() const;
    bool previewMirrored() const { return previewShown() && _frontFacing; }
    /// The text of the status or error view, or empty while the picture shows.
    QString statusText() const;

    QRectF closeRect() const;
    QRectF flipRect() const;
    QRectF shutterRect() const;
    QRectF galleryButtonRect() const;

    QCoro::Task<> _shutter();
    QCoro::Task<> _flip();
    void _cancel();
    void _fallbackToGallery();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _start();
    QCoro::Task<> _refreshCams();
    QCoro::Task<> _open(int index);
    void _failFromException(const QString &code);
    void _fail(const QString &text);
    void _finish(PhotoCaptureResult result);
    void _teardown();

    AppState &_s;
    std::function<void(PhotoCaptureResult)> _onDone;
    std::shared_ptr<platform::Camera> _camera;
    QList<platform::CameraDescription> _cams;
    int _cameraIndex = 0;
    bool _frontFacing = false;
    Phase _phase = Phase::requesting;
    QString _errorText;
    bool _closing = false;
    QMetaObject::Connection _frames;
};

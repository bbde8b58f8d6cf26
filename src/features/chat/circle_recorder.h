#pragma once
// The round video recorder: films a video note while the composer's record button is held (or
// hands-free once the hold locked), shows the live picture in a 280 px frame of the chosen shape,
// changes the shape by a sideways drag, zooms, switches cameras, pauses with the hold and hands
// the clip to AppState. One entry of the window's root overlay above the composer; the hold
// itself reaches it only through a CircleHoldController.

#include "features/chat/bubble/video_note_shape.h"
#include "features/chat/circle_hold_controller.h"
#include "platform/camera/camera.h"
#include "state/app_state_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppState;

/// Interpolates between two shape borders (either may be none, read as a square frame).
struct ShapeMorphTween {
    std::optional<VideoNoteShape> begin;
    std::optional<VideoNoteShape> end;
    QPainterPath at(double t, double size, const QRectF &box) const;
};

/// Opens the recorder over `context`'s window: `left` from the window's left edge, from the top
/// down to `bottomInset` above the bottom, `width` wide or to the right edge. Completes when the
/// overlay closes, for any reason.
QCoro::Task<> openCircleRecorderHold(QWidget *context, CircleHoldController *hold, QString initialShape,
                                     std::optional<int> width, int bottomInset, int left);

/// The camera error text for a failure code.
QString circleRecorderErrorText(const QString &code);

class CircleRecorder : public QWidget {
    Q_OBJECT
public:
    enum class Phase { requesting, ready, recording, error };
    static constexpr int kFrame = 280;
    static constexpr int kMaxSeconds = 60;

    CircleRecorder(AppState &state, QString initialShape, CircleHoldController *hold, std::function<void()> onClose,
                   QWidget *parent = nullptr);
    ~CircleRecorder() override;

    Phase phase() const { return _phase; }
    const QString &errorText() const { return _errorText; }
    int elapsed() const { return _elapsed; }
    const QString &shape() const { return _shape; }
    bool closing() const { return _closing; }
    int cameraIndex() const { return _cameraIndex; }
    bool switching() const { return _switching; }
    platform::Camera *camera() const { return _camera.get(); }
    double zoom() const { return _zoom; }
    double appliedZoom() const { return _appliedZoom; }
    bool zoomSupported() const { return _zoomSupported; }
    double zoomMin() const { return _zoomMin; }
    double zoomMax() const { return _zoomMax; }
    double dragOffset() const { return _dragOffset; }
    bool pinch() const { return _pinch; }
    bool ticking() const { return _ticker.isActive(); }
    /// The frame text, or empty while the picture shows.
    QString placeholderText() const;
    /// The line under the frame, or empty.
    QString statusLine() const;
    QRectF frameRect() const;
    QRectF switchButtonRect() const;
    /// The side tiles, or empty rectangles while they do not show.
    QRectF sideTileRect(bool left) const;
    /// The on-screen magnification of the preview.
    double previewMagnification() const;

    // Steps the view and tests drive.
    void _tickOnce();
    QCoro::Task<> _switchCamera();
    void _switchShape(int step);
    void pointerDown();
    void pointerUp();
    void scaleStart();
    void scaleUpdate(double scale, double focalDx, int pointers);
    void scaleEnd();
    QCoro::Task<> _send();
    QCoro::Task<> _cancel();

Q_SIGNALS:
    void switchFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QCoro::Task<> _start();
    QCoro::Task<> _startRecording();
    QCoro::Task<> _stopRecording();
    QCoro::Task<> _finishRecorderFile();
    QCoro::Task<> _applyPause(bool pause);
    QCoro::Task<> _queryZoomBounds();
    QCoro::Task<> _applyZoom();
    QCoro::Task<> _switchCameraInner();
    QCoro::Task<bool> _recreateController(int index, bool restart);
    QCoro::Task<bool> _bringUp(int index, bool restart);
    QCoro::Task<> _listAgain();
    void _onHold();
    void _fail(const QString &text);
    void _startTicker();
    void _watchCamera();
    void _setShapeAnimated(const QString &id);
    void _paintFrame(QPainter &p, const QRectF &frame);
    bool _shown() const;

    AppState &_s;
    QString _initialShape;
    QPointer<CircleHoldController> _hold;
    std::function<void()> _onClose;
    RecordingOrigin _origin;

    QString _shape;
    double _dragOffset = 0;
    bool _settle = false;
    double _zoom = 1;
    double _zoomAtStart = 1;
    double _zoomMin = 1;
    double _zoomMax = 1;
    double _appliedZoom = 1;
    bool _zoomRunning = false;
    bool _zoomSupported = false;
    int _pointers = 0;
    bool _pinch = false;
    std::shared_ptr<platform::Camera> _camera;
    QList<platform::CameraDescription> _cameras;
    int _cameraIndex = 0;
    bool _switching = false;
    std::optional<QString> _filePath;
    Phase _phase = Phase::requesting;
    QString _errorText;
    QTimer _ticker;
    int _elapsed = 0;
    bool _closing = false;
    bool _appliedPause = false;
    bool _sent = false;

    QVariantAnimation _morph;
    ShapeMorphTween _tween;
    QVariantAnimation _carouselBack;
    double _carouselFrom = 0;
    QPointF _pressAt;
    QPointF _lastMove;
    bool _pressed = false;
    bool _dragged = false;
};

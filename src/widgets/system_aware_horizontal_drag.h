#pragma once
// Horizontal drags that keep clear of the system's back-gesture edges: SystemAwareHorizontalDrag
// (a drag area around a child that ignores drags starting in the edge zones and gives up at once
// when the pointer moves the wrong way) and SystemGestureGuard (pointer-absorbing strips over
// those edges). On a desktop window the side zones are 32 px strips.

#include <QElapsedTimer>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

struct GestureInsets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool operator==(const GestureInsets &) const = default;
};

/// What the window reports: its system gesture insets and its bottom padding.
struct WindowGestureMetrics {
    GestureInsets systemGesture = {};
    double bottomPadding = 0;
};

/// The edge zones: left and right = max(system inset, 32) clamped to 0..40; top = the system
/// inset; bottom = max(system inset, bottom padding).
GestureInsets systemBackGestureInsets(const WindowGestureMetrics &metrics = {});

/// Whether `position` (window coordinates) lies in a zone; false for a size that is not positive.
bool inSystemBackGestureZoneFor(QPointF position, QSizeF size, const GestureInsets &insets);

enum class DragDirection { none, left, right };
enum class PointerKind { mouse, touch };

struct HorizontalDragCallbacks {
    std::function<void(QPointF position)> onStart = {};
    std::function<void(double dx, QPointF position)> onUpdate = {};
    std::function<void(double velocityX)> onEnd = {};  // logical pixels per second
    std::function<void()> onCancel = {};
};

/// The recognizer behind SystemAwareHorizontalDrag, fed with pointer events in window
/// coordinates. A tracked pointer is accepted once it has moved farther than the slop in an
/// allowed direction; moving the wrong way by the slop rejects it (smaller wrong-way moves are
/// dropped and reach no callback).
class SystemAwareDragRecognizer {
public:
    static constexpr double kTouchSlop = 18;
    static constexpr double kMouseSlop = 1;

    struct Config {
        GestureInsets insets = {};
        QSizeF screenSize = {};
        std::optional<double> edgeWidth = std::nullopt;
        DragDirection direction = DragDirection::none;
        std::optional<double> touchSlop = std::nullopt;  // the window's gesture settings
    };

    void configure(const Config &config, HorizontalDragCallbacks callbacks);

    /// Returns whether the pointer is tracked.
    bool pointerDown(QPointF position, PointerKind kind);
    void pointerMove(QPointF position);
    void pointerUp();
    void pointerCancel();

    bool isTracking() const { return _tracking; }
    bool isAccepted() const { return _accepted; }
    /// The direction actually enforced: `direction`, or right when only an edge width is given.
    DragDirection effectiveDirection() const;

private:
    bool _ignore(QPointF position) const;
    double _slop() const;
    void _reject();

    Config _config;
    HorizontalDragCallbacks _callbacks;
    bool _tracking = false;
    bool _accepted = false;
    PointerKind _kind = PointerKind::mouse;
    QPointF _last;
    double _distance = 0;  // accumulated horizontal distance since the pointer went down
    QElapsedTimer _clock;
    double _lastMoveSec = 0;
    double _velocity = 0;
};

struct SystemAwareHorizontalDragArgs {
    HorizontalDragCallbacks callbacks = {};
    std::optional<double> edgeWidth = std::nullopt;  // drags start only this far past the left zone
    DragDirection direction = DragDirection::none;
    WindowGestureMetrics metrics = {};
};

/// The drag area: presses that the child leaves unhandled start a drag here (the child keeps
/// its own buttons and fields).
class SystemAwareHorizontalDrag : public QWidget {
public:
    SystemAwareHorizontalDrag(QWidget *child, SystemAwareHorizontalDragArgs args, QWidget *parent = nullptr);

    void setArgs(SystemAwareHorizontalDragArgs args);
    const SystemAwareDragRecognizer &recognizer() const { return _recognizer; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _configure();
    QPointF _inWindow(QPointF local) const;

    QPointer<QWidget> _child;
    SystemAwareHorizontalDragArgs _args;
    SystemAwareDragRecognizer _recognizer;
};

struct SystemGestureGuardArgs {
    double bottomMin = 0;
    double bottomRightGap = 0;
    double top = 0;
    bool sides = true;
    bool bottom = true;
    WindowGestureMetrics metrics = {};
};

/// The strips a guard lays over a window of `size`.
QList<QRectF> systemGestureGuardStrips(QSizeF size, const SystemGestureGuardArgs &args);

/// Covers its parent; only its strips take pointer input, which they absorb.
class SystemGestureGuard : public QWidget {
public:
    SystemGestureGuard(SystemGestureGuardArgs args, QWidget *parent);

    const QList<QRectF> &strips() const { return _strips; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void _layout();

    SystemGestureGuardArgs _args;
    QList<QRectF> _strips;
};

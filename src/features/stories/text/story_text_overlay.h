#pragma once
// StoryTextOverlay: the layer of the story canvas that shows the placed text elements and lets
// the user select one (tap), edit it (double tap) and move, scale and turn it (a mouse drag, two
// touch points, a trackpad pinch, or Ctrl and Shift with the wheel). It reports every change and
// shows the owner's list as given: the owner stores a changed element and hands the list back.

#include "features/stories/text/story_text_gesture.h"
#include "models/story.h"

#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QNativeGestureEvent;
class QTouchEvent;

class StoryTextOverlay : public QWidget {
    Q_OBJECT
public:
    explicit StoryTextOverlay(QWidget *parent = nullptr);

    /// The owner's elements, later ones on top.
    void setElements(QList<StoryTextElement> elements);
    /// The story canvas this overlay covers, from its top-left corner.
    void setCanvasSize(QSizeF size);
    /// The element drawn with the selection border.
    void setSelected(std::optional<int> index);

    std::function<void(int, StoryTextElement)> onChanged;
    std::function<void(int)> onSelect;
    std::function<void(int)> onEdit;

    const QList<StoryTextElement> &elements() const { return _elements; }
    std::optional<int> activeIndex() const { return _gesture.active(); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    /// The topmost element whose transformed box holds `point`.
    std::optional<int> _hit(QPointF point) const;
    void _begin(int index);
    void _update(QPointF focal, double scale, double rotation);
    void _end();
    /// A tap on `index`: a second tap within the double-click interval edits, else it selects
    /// once the interval has passed.
    void _tapped(int index);
    bool _touch(QTouchEvent *event);
    bool _nativeGesture(QNativeGestureEvent *event);

    QList<StoryTextElement> _elements;
    QSizeF _canvas;
    std::optional<int> _selected;
    StoryTextGesture _gesture;

    // The mouse: where the press was and whether it has become a drag.
    QPointF _pressPos;
    bool _dragging = false;
    bool _editedByDoubleClick = false;
    // Touch: how many points the gesture follows now, and the span and angle of two points when
    // that count last changed (scale and turn are counted from there).
    int _touchPoints = 0;
    bool _touchMoved = false;
    QPointF _touchStart;
    double _baseSpan = 0;
    double _baseAngle = 0;
    // A trackpad pinch: its cumulative factor and turn.
    double _pinchScale = 1;
    double _pinchRotation = 0;

    QTimer _tapTimer;
    int _tapIndex = -1;
};

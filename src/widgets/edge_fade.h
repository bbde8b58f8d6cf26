#pragma once
// EdgeFade: holds one child over its whole area and fades the child's top and bottom bands to
// transparent, so that a scrolling list dissolves under the bars laid over it instead of ending
// at a hard line. The fade is a mask on the child's own pixels: what lies under the EdgeFade
// shows through. Used by the conversation pane around its message list.

#include <QPointer>
#include <QWidget>

class EdgeFade : public QWidget {
public:
    /// `top` and `bottom` are the bands' heights in logical pixels; `child` is reparented here.
    EdgeFade(double top, double bottom, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    double top() const { return _top; }
    double bottom() const { return _bottom; }
    /// Moves the bands; repaints only when one of them changed. Bands that together pass the
    /// height shrink in proportion.
    void setExtents(double top, double bottom);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> _child;
    double _top;
    double _bottom;
};

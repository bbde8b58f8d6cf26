#pragma once
// EdgeFade: holds one child over its whole area and fades the child's top and bottom bands to
// transparent, so that a scrolling list dissolves under the bars laid over it instead of ending
// at a hard line. The fade is a mask on the child's own pixels: what lies under the EdgeFade
// shows through. A child that can fade its own bands as it paints (EdgeFadeTarget, the message
// list) is handed them; any other is drawn through a graphics effect, which renders the whole
// child offscreen on every paint. Used by the conversation pane around its message list.

#include <QPointer>
#include <QWidget>

/// A child that masks its own top and bottom bands in its paint pass.
class EdgeFadeTarget {
public:
    virtual ~EdgeFadeTarget() = default;
    /// The bands in the child's coordinates, already shrunk to fit its height.
    virtual void setFadeBands(double top, double bottom) = 0;
};

class EdgeFade : public QWidget {
public:
    /// `top` and `bottom` are the bands' heights in logical pixels; `child` is reparented here.
    EdgeFade(double top, double bottom, QWidget *child, QWidget *parent = nullptr);

    /// Benchmarks only: EdgeFades made while this is on draw every child through the graphics
    /// effect, to compare the two ways of fading in one run.
    static void setEffectForEveryChild(bool on);
    /// Whether this fade draws its child through the graphics effect.
    bool usesEffect() const { return _target == nullptr; }

    QWidget *child() const { return _child; }
    double top() const { return _top; }
    double bottom() const { return _bottom; }
    /// Moves the bands; repaints only when one of them changed. Bands that together pass the
    /// height shrink in proportion.
    void setExtents(double top, double bottom);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _handOver();

    QPointer<QWidget> _child;
    EdgeFadeTarget *_target = nullptr;  // the child itself, when it fades its own bands
    double _top;
    double _bottom;
};

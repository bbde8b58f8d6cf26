#pragma once
// PressScale: press feedback for a tap target. While pressed, the child is drawn scaled down
// around its centre; a completed tap (released inside) runs the action. Without an action the
// wrapper is inert and draws the child unscaled.

#include <QWidget>

#include <functional>

class PressScale : public QWidget {
public:
    PressScale(QWidget *child, std::function<void()> onTap, double pressedScale, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool isPressed() const { return _pressed; }
    /// The scale the child is drawn at now.
    double scale() const { return _pressed && _onTap ? _pressedScale : 1.0; }
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _place();
    QWidget *_child;
    std::function<void()> _onTap;
    double _pressedScale;
    bool _pressed = false;
};

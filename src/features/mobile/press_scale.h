#pragma once
// PressScale: press feedback for a tap target. While pressed, the child is drawn scaled down
// around its centre (the scale eases there and back over 90 ms); a completed tap (released
// inside) runs the action. Without an action the press still shows.

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class PressScale : public QWidget {
public:
    PressScale(QWidget *child, std::function<void()> onTap, double pressedScale, QWidget *parent = nullptr);
    void setOnTap(std::function<void()> onTap);
    bool isPressed() const { return _pressed; }
    /// The scale the child is drawn at now (between the pressed scale and 1 while it eases).
    double scale() const;
    /// The scale the child is heading to.
    double targetScale() const { return _pressed ? _pressedScale : 1.0; }
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _set(bool pressed);
    void _place();
    QWidget *_child;
    std::function<void()> _onTap;
    double _pressedScale;
    bool _pressed = false;
    QVariantAnimation _anim;
};

#pragma once
// KeyboardAvoid: keeps its child above an on-screen keyboard: the child is padded by the top
// safe area and the keyboard's lift, and its height is capped to what remains. On a desktop the
// safe area and the lift are zero unless the caller reports them.

#include <QPointer>
#include <QWidget>

#include <optional>

struct KeyboardAvoidLayout {
    std::optional<double> childMaxHeight;  // none: unbounded
    double padTop = 0;
    double padBottom = 0;
    bool operator==(const KeyboardAvoidLayout &) const = default;
};

/// One layout pass: `maxHeight` is the incoming bound (none = unbounded), `safeTop` the top safe
/// padding, `lift` the keyboard's lift and `windowHeight` the window's logical height. The lift
/// counts as 0 when it is not positive, or when the bound is already smaller than the window by
/// more than 0.45 x lift (the window has shrunk for the keyboard).
KeyboardAvoidLayout keyboardAvoidLayout(std::optional<double> maxHeight, double safeTop, double lift,
                                        double windowHeight);

class KeyboardAvoid : public QWidget {
public:
    explicit KeyboardAvoid(QWidget *child, QWidget *parent = nullptr);

    /// The current top safe padding and keyboard lift, in logical pixels.
    void setInsets(double safeTop, double lift);
    KeyboardAvoidLayout currentLayout() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();

    QPointer<QWidget> _child;
    double _safeTop = 0;
    double _lift = 0;
};

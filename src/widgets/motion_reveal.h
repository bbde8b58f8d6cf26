#pragma once
// MotionReveal: the staggered entrance of a list item: after (index clamped to 0..12) x 40 ms it
// slides from (dx, dy) into place over 280 ms while fading in. Created with `animated` false
// (reduced motion) it shows the child at once, untouched. It runs once and never replays.

#include "widgets/motion_metrics.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

class QGraphicsOpacityEffect;

struct MotionRevealArgs {
    int index = 0;
    bool animated = true;
    int stepMs = motion::kRevealStepMs;
    double dy = motion::kRevealDy;
    double dx = motion::kRevealDx;
};

class MotionReveal : public QWidget {
    Q_OBJECT
public:
    /// The start delay of an item at `index`.
    static int startDelayMs(int index, int stepMs = motion::kRevealStepMs);

    MotionReveal(QWidget *child, MotionRevealArgs args, QWidget *parent = nullptr);

    /// A change to false while the entrance has not completed jumps to the end.
    void setAnimated(bool animated);

    bool animates() const { return _animates; }
    bool hasStarted() const { return _started; }
    /// The controller's value, 0..1 (1 when not animating).
    double progress() const;
    /// The child's current offset from its place and its opacity.
    QPointF offset() const;
    double opacity() const;
    QWidget *child() const { return _child; }
    /// The pending start timer (for tests).
    const QTimer &startTimer() const { return _timer; }

    // The wrapper takes its child's size rules, so a layout (or a scroll area) sizes it as it
    // would size the child.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void started();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _start();
    void _apply();
    void _finish();

    QPointer<QWidget> _child;
    MotionRevealArgs _args;
    bool _animates;
    bool _started = false;
    QVariantAnimation _ctrl;
    QTimer _timer;
    QGraphicsOpacityEffect *_effect = nullptr;
};

#pragma once
// RevealOverlay: shows and hides a modal layer: a dialog fades in while growing from 96% to full
// size (190 ms), and fades out faster (150 ms); other kinds slide up from one child height
// below. While hidden or hiding it takes no input; once hidden the child leaves the screen.

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

enum class RevealKind { dialog, sheet };

class RevealOverlay : public QWidget {
public:
    /// `child` fills the overlay. `instant` jumps to the end state without animating.
    RevealOverlay(QWidget *child, RevealKind kind, bool visible, bool instant = false, QWidget *parent = nullptr);

    /// Shows or hides the layer; nothing happens when `visible` is unchanged.
    void setRevealed(bool visible);
    bool isRevealed() const { return _visible; }
    void setInstant(bool instant) { _instant = instant; }

    /// The controller's value, 0 (hidden) .. 1 (shown).
    double progress() const { return _ctrl.currentValue().toDouble(); }
    /// The child is shown or on its way (false once fully hidden).
    bool childInTree() const;
    QWidget *child() const { return _child; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _apply();
    bool _dismissed() const { return progress() <= 0.0 && _ctrl.state() != QAbstractAnimation::Running; }
    double _curved() const;

    QPointer<QWidget> _child;
    RevealKind _kind;
    bool _visible;
    bool _instant;
    bool _forward = true;  // direction of the last run, for the curve
    QVariantAnimation _ctrl;
    QImage _snapshot;  // the dialog drawn once while it fades and scales
};

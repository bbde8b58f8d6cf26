#pragma once
// The busy spinner's arc: its geometry as a pure function, one paint function with the stroke as a
// parameter, the update banner's spin painter, and ArcSpinner, a view that turns the arc once per
// 900 ms. The sign-in spinners and the update banner draw with these.

#include <QColor>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

class QPainter;

/// The arc of a spinner box at progress t in [0, 1): the box shrunk by 2 on every side, starting
/// at t·2π from the positive x axis and sweeping 4.4 radians, both clockwise on screen.
struct SpinArc {
    QRectF ellipse;
    double startRadians = 0;  // clockwise on screen from three o'clock
    double sweepRadians = 0;  // clockwise on screen

    /// The point where the arc starts.
    QPointF startPoint() const;
};

SpinArc spinArcGeometry(const QRectF &box, double progress);

/// Strokes the arc with round caps and no fill.
void paintSpinArc(QPainter &painter, const QRectF &box, double progress, double strokeWidth, const QColor &color);

namespace update_banner {

/// The update banner's spinner painter: the arc with a stroke of 2.0 in the given colour.
struct SpinPainter {
    double progress = 0;
    QColor color;

    void paint(QPainter &painter, const QSizeF &size) const;
    /// Repaint when the progress or the colour differs from the painter that drew last.
    bool shouldRepaint(const SpinPainter &last) const { return last.progress != progress || last.color != color; }
};

}  // namespace update_banner

/// A self-turning spinner: one turn per 900 ms, linear, forever while shown. A fixed box, or
/// (with an empty size) the box its parent gives it.
class ArcSpinner : public QWidget {
public:
    ArcSpinner(QSize box, QColor tint, double strokeWidth, QWidget *parent = nullptr);

    double progress() const;
    /// Holds the arc at `progress` (tests and still pictures).
    void setProgress(double progress);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QSize _box;
    QColor _tint;
    double _stroke;
    QVariantAnimation _c;
    double _held = -1;
};

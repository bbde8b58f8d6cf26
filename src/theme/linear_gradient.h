#pragma once
// A linear gradient as the view kit describes one: begin and end as alignments in the unit square
// (-1..1 on both axes, x to the right, y downwards), colours, and optional stop positions.
// Built by Css::linear and ThemeTokens; painted through toQt().

#include <QColor>
#include <QPointF>
#include <QVarLengthArray>

class QLinearGradient;
class QRectF;

struct LinearGradient {
    QPointF begin{-1.0, 0.0};  // centre of the left edge
    QPointF end{1.0, 0.0};     // centre of the right edge
    // Small inline buffers: gradients of up to four stops need no heap memory.
    QVarLengthArray<QColor, 4> colors;
    /// Positions 0..1, one per colour; empty means evenly spaced.
    QVarLengthArray<double, 4> stops;

    /// A flat gradient: two stops of one colour with the default begin and end.
    static LinearGradient flat(const QColor &color);

    /// The position of colour `index`: its stop, or its even share when no stops are given.
    double stopAt(qsizetype index) const;
    /// The colour the gradient shows at `position` (clamped to the first and last stop);
    /// transparent when it has no colours.
    QColor colorAt(double position) const;

    /// Interpolation for animated changes: begin and end move linearly; the result carries a stop
    /// at every position that either side has, with the two sides' colours there interpolated.
    static LinearGradient lerp(const LinearGradient &a, const LinearGradient &b, double t);

    /// The Qt gradient over `box`. Positions are clamped to 0..1 and kept increasing.
    QLinearGradient toQt(const QRectF &box) const;

    bool operator==(const LinearGradient &) const = default;
};

/// Component-wise linear interpolation of two colours, alpha included, rounded to 8 bits.
QColor lerpColor(const QColor &a, const QColor &b, double t);

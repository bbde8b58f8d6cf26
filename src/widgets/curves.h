#pragma once
// Cubic Bezier timing curves through (0, 0) and (1, 1), as the kit's animations name them. The
// y values may leave 0..1 (curves that overshoot).

#include <QEasingCurve>

struct CubicCurve {
    double x1, y1, x2, y2;

    /// The curve's value at progress `t` (clamped to 0..1).
    double at(double t) const;
    /// The same curve for a QVariantAnimation.
    QEasingCurve toEasing() const;
};

namespace curves {
inline constexpr CubicCurve kEaseIn{0.42, 0.0, 1.0, 1.0};
inline constexpr CubicCurve kEaseOut{0.0, 0.0, 0.58, 1.0};
inline constexpr CubicCurve kEaseInOut{0.42, 0.0, 0.58, 1.0};
inline constexpr CubicCurve kEaseOutBack{0.175, 0.885, 0.32, 1.275};
inline constexpr CubicCurve kEaseOutCubic{0.215, 0.61, 0.355, 1.0};
}  // namespace curves

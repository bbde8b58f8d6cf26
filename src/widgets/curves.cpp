#include "widgets/curves.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

namespace {

double bezier(double a, double b, double s) {
    // One coordinate of the cubic through 0, a, b, 1 at parameter s.
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

}  // namespace

double CubicCurve::at(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0) return t;
    // x(s) is increasing for control x values in 0..1: bisect for the parameter.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(x1, x2, s) < t) lo = s;
        else hi = s;
    }
    return bezier(y1, y2, s);
}

QEasingCurve CubicCurve::toEasing() const {
    QEasingCurve c(QEasingCurve::BezierSpline);
    c.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return c;
}

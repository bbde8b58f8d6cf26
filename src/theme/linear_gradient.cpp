/*
 * Evaluates, blends and converts linear gradients. colorAt, lerp and toQt all take positions from
 * stopAt, so given and evenly spaced stops behave alike. lerp samples both sides through colorAt,
 * and toQt alone forces positions into the range and order Qt needs.
 */
#include "theme/linear_gradient.h"

#include <QLinearGradient>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHardEdge = 1e-6;

// The clamp keeps the channel a valid byte even when t lies outside 0..1.
int lerpChannel(int a, int b, double t) { return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255); }

QPointF lerpPoint(const QPointF &a, const QPointF &b, double t) { return a + (b - a) * t; }

}  // namespace

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                  lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

LinearGradient LinearGradient::flat(const QColor &color) {
    LinearGradient g;
    g.colors = {color, color};
    return g;
}

double LinearGradient::stopAt(qsizetype index) const {
    if (index < stops.size()) return stops[index];
    const qsizetype n = colors.size();
    return n > 1 ? static_cast<double>(index) / static_cast<double>(n - 1) : 0.0;
}

QColor LinearGradient::colorAt(double position) const {
    const qsizetype n = colors.size();
    if (n == 0) return QColor(0, 0, 0, 0);
    if (position <= stopAt(0)) return colors[0];
    // The first stop at or beyond the position ends the segment: 0.25 between stops 0 and 0.5
    // mixes the two colours half and half.
    for (qsizetype k = 1; k < n; ++k) {
        const double s0 = stopAt(k - 1);
        const double s1 = stopAt(k);
        if (position <= s1) {
            if (s1 <= s0) return colors[k];
            return lerpColor(colors[k - 1], colors[k], (position - s0) / (s1 - s0));
        }
    }
    return colors[n - 1];
}

LinearGradient LinearGradient::lerp(const LinearGradient &a, const LinearGradient &b, double t) {
    LinearGradient g;
    g.begin = lerpPoint(a.begin, b.begin, t);
    g.end = lerpPoint(a.end, b.end, t);
    QVarLengthArray<double, 8> positions;
    for (qsizetype k = 0; k < a.colors.size(); ++k) positions.append(a.stopAt(k));
    for (qsizetype k = 0; k < b.colors.size(); ++k) positions.append(b.stopAt(k));
    // std::unique drops only adjacent duplicates, so the sort has to come first. Stops 0, 1 and 0,
    // 0.5, 1 merge into 0, 0.5, 1.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (double p : positions) {
        g.colors.append(lerpColor(a.colorAt(p), b.colorAt(p), t));
        g.stops.append(p);
    }
    return g;
}

QLinearGradient LinearGradient::toQt(const QRectF &box) const {
    const QPointF centre = box.center();
    const QPointF half(box.width() / 2.0, box.height() / 2.0);
    // In a box from x = 0 to 200, alignment -1 lands on 0 and 1 on 200.
    const auto toBox = [&](const QPointF &align) {
        return QPointF(centre.x() + align.x() * half.x(), centre.y() + align.y() * half.y());
    };
    QLinearGradient q(toBox(begin), toBox(end));
    // QGradient replaces a stop at an existing position; a hair's offset keeps a hard edge
    // ("#000 50%, #fff 50%") as two stops.
    QGradientStops qs;
    double last = 0.0;
    for (qsizetype k = 0; k < colors.size(); ++k) {
        const double p = std::isfinite(stopAt(k)) ? std::clamp(stopAt(k), 0.0, 1.0) : 0.0;
        // A stop behind its predecessor is pushed just past it: 0.6 followed by 0.4 becomes 0.6
        // and 0.600001. Nothing goes beyond 1.
        last = k == 0 ? p : std::min(1.0, std::max(p, last + kHardEdge));
        qs.append({last, colors[k]});
    }
    // Qt paints a gradient without stops from black to white, so an empty one gets a transparent
    // stop.
    if (qs.isEmpty()) qs.append({0.0, QColor(0, 0, 0, 0)});
    q.setStops(qs);
    return q;
}

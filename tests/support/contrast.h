#pragma once
// The WCAG contrast ratio of a colour drawn over an opaque background, for tests that check that
// a text stays readable in both themes.

#include <QColor>

#include <algorithm>
#include <cmath>

namespace test_contrast {

/// `over` (with its alpha) blended onto the opaque `under`.
inline QColor blended(const QColor &over, const QColor &under) {
    const double a = over.alphaF();
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                            float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)));
}

inline double luminance(const QColor &c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

/// From 1 (no contrast) to 21 (black on white).
inline double ratio(const QColor &text, const QColor &background) {
    const double a = luminance(blended(text, background)), b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

}  // namespace test_contrast

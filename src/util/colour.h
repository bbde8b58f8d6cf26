#pragma once
// A colour at another opacity: the alpha set outright, set within 0…1, or scaled by a factor.

#include <QColor>

#include <algorithm>

/// `colour` with its alpha set to `alpha` (0…1).
inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

/// `colour` with its alpha set to `alpha` held within 0…1.
inline QColor withClampedAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

/// `colour` with its alpha multiplied by `factor`.
inline QColor scaledAlpha(QColor colour, double factor) {
    colour.setAlphaF(float(colour.alphaF() * factor));
    return colour;
}

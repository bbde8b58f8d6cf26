#pragma once
// Css: reads the CSS-like colour and gradient texts that travel in data (avatar and banner
// gradients, story backgrounds, folder and profile colours). A small, forgiving parser of a fixed
// subset of CSS that never consults the theme and never throws; it allocates nothing for colours
// and nothing for gradients of up to four stops.

#include "theme/linear_gradient.h"

#include <QColor>
#include <QStringView>
#include <QVarLengthArray>

#include <utility>

class Css {
public:
    /// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa"; "rgb(…)"/"rgba(…)"; "hsl(…)"/"hsla(…)".
    /// A "#" form of another length, or with a non-hexadecimal digit, is opaque black; any other
    /// text (colour names included) is fully transparent.
    static QColor color(QStringView text);

    /// "linear-gradient(<angle>deg, <colour> [<n>%], …)"; the angle defaults to 135. Any other
    /// text gives a flat gradient of color(text). A gradient without colour stops is one
    /// transparent colour without stops.
    static LinearGradient linear(QStringView text);

private:
    friend struct CssTestAccess;
    /// The comma-separated pieces of `text`, ignoring commas nested in parentheses; untrimmed,
    /// the last one possibly empty.
    static QVarLengthArray<QStringView, 8> _splitTopLevel(QStringView text);
    /// Begin and end alignments of a CSS angle: 90 runs left to right, 180 top to bottom.
    static std::pair<QPointF, QPointF> _alignFromDeg(double degrees);
};

#include "util/text_style.h"

#include <algorithm>

namespace {

// Sizes are logical pixels; QFont takes fractional sizes only in points, which Qt maps to
// logical pixels at 96 per inch.
constexpr double kPointsPerLogicalPixel = 72.0 / 96.0;

}  // namespace

const QStringList kFontFallback = {
    QStringLiteral("TwemojiFlags"),   QStringLiteral("Segoe UI Variable Text"),
    QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"),
    QStringLiteral("system-ui"),      QStringLiteral("Roboto"),
};

QFont TextStyle::font() const {
    static const QFont base = [] {
        QFont f;
        QStringList families{QStringLiteral("Inter")};
        families += kFontFallback;
        f.setFamilies(families);
        f.setStyleStrategy(QFont::PreferAntialias);
        return f;
    }();
    QFont f = base;
    f.setPointSizeF(std::max(1.0, size) * kPointsPerLogicalPixel);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

TextStyle ts(const QColor &color, const TextStyleArgs &args) {
    return TextStyle{color, args.size, args.weight, args.letterSpacing, args.height};
}

QFont textFont(double size, int weight) { return ts(QColor(), {.size = size, .weight = weight}).font(); }

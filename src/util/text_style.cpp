/*
 * Builds fonts and text styles from a few values. ts, mts and mtsH only fill a TextStyle; mtsH
 * goes through mts, and textFont through ts with an invalid colour. The families are resolved in
 * TextStyle::font(), which copies a base font and sets size, weight and spacing on the copy.
 */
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

const QStringList kMobileFallback = {
    QStringLiteral("TwemojiFlags"), QStringLiteral("SF Pro Text"), QStringLiteral("Roboto"),
    QStringLiteral("Segoe UI"),     QStringLiteral("system-ui"),
};

namespace {

QFont baseFont(const QStringList &fallback) {
    QFont f;
    QStringList families{QStringLiteral("Inter")};
    families += fallback;
    f.setFamilies(families);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace

QFont TextStyle::font() const {
    // The two usual family lists are prepared once, on the first call; any other list builds its
    // base font anew each time.
    static const QFont desktop = baseFont(kFontFallback);
    static const QFont mobile = baseFont(kMobileFallback);
    QFont f = fallback.isEmpty() ? desktop : fallback == kMobileFallback ? mobile : baseFont(fallback);
    // Raised to at least 1 first, since QFont rejects sizes of zero or less: 0 becomes 0.75
    // points, 13.5 becomes 10.125.
    f.setPointSizeF(std::max(1.0, size) * kPointsPerLogicalPixel);
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
    return f;
}

TextStyle ts(const QColor &color, const TextStyleArgs &args) {
    return TextStyle{color, args.size, args.weight, args.letterSpacing, args.height};
}

TextStyle mts(const QColor &color, const MobileTextArgs &args) {
    return TextStyle{color, args.size, args.weight, args.letterSpacing, args.height, kMobileFallback};
}

TextStyle mtsH(const QColor &color, int weight, double size, const MobileTextExtras &extras) {
    // Designated names must follow the member order of MobileTextArgs, where height precedes
    // letterSpacing.
    return mts(color, {.size = size, .weight = weight, .height = extras.height, .letterSpacing = extras.letterSpacing});
}

QFont textFont(double size, int weight) { return ts(QColor(), {.size = size, .weight = weight}).font(); }

/*
 * Derives the call colours from one brand colour shared by the whole process. The shades are
 * computed on each request, so a new brand shows only when callers ask again.
 */
#include "theme/call_palette.h"

#include <cmath>

namespace call_palette {
namespace {
inline constexpr double kAccentMix = 0.28;
inline constexpr double kSoftAlpha = 0.16;
inline constexpr double kPaleBrand = 0.55;

double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
}  // namespace
}  // namespace call_palette

QColor CallPalette::_brand = CallPalette::kDefaultBrand;

QColor CallPalette::brand() { return _brand; }

void CallPalette::setBrand(QColor colour) { _brand = colour.isValid() ? colour.toRgb() : kDefaultBrand; }

QColor CallPalette::lighter(const QColor &colour, double amount) {
    // Moves a channel towards 255 by the given share: 100 at 0.28 gives 143.4, rounded to 143.
    const auto mix = [amount](int c) { return int(std::lround(c + (255 - c) * amount)); };
    const QColor rgb = colour.toRgb();
    return QColor(mix(rgb.red()), mix(rgb.green()), mix(rgb.blue()), rgb.alpha());
}

QColor CallPalette::accent() { return lighter(_brand, call_palette::kAccentMix); }

QColor CallPalette::accentSoft() {
    QColor c = _brand;
    c.setAlphaF(float(call_palette::kSoftAlpha));
    return c;
}

QColor CallPalette::dangerSoftBg() {
    QColor c = kDanger;
    c.setAlphaF(float(call_palette::kSoftAlpha));
    return c;
}

double CallPalette::luminance(const QColor &colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * call_palette::linear(rgb.redF()) + 0.7152 * call_palette::linear(rgb.greenF()) +
           0.0722 * call_palette::linear(rgb.blueF());
}

// Pale brands get the dark text colour: pure yellow has a luminance of about 0.93, above 0.55,
// while pure blue has 0.07 and gets white.
QColor CallPalette::onBrand() { return luminance(_brand) > call_palette::kPaleBrand ? kOnDark : kWhite; }

/*
 * Turns the window's transparency and blur switches into plate alphas and colours. The free
 * functions hold the arithmetic, and GlassSettings feeds them its stored values. Its setters emit
 * a signal only when a value really changes.
 */
#include "widgets/glass_settings.h"

#include "theme/fixed_tokens.h"
#include "theme/theme_tokens.h"

#include <algorithm>

namespace {

constexpr double kBaseWithBlur = 0.5;
constexpr double kBaseWithoutBlur = 0.62;
constexpr double kFillFloor = 0.55;
constexpr double kFillWithBlur = 0.8;
constexpr double kFillWithoutBlur = 0.92;
constexpr double kReadableFloor = 0.8;
constexpr double kScrimMin = 0.2;
constexpr double kScrimMax = 0.92;

}  // namespace

// Transparency 0.25 gives 0.875 with live blur and 0.905 without; 0 is opaque in both cases.
double glassPlateAlpha(double transparency, bool liveBlur) {
    const double t = std::clamp(transparency, 0.0, 1.0);
    const double x = liveBlur ? kBaseWithBlur : kBaseWithoutBlur;
    return 1 - t * (1 - x);
}

double glassFillAlpha(double requested, bool liveBlur) {
    // A request of 0.3 is raised to 0.55; zero or less counts as no request.
    if (requested > 0) return std::clamp(requested, kFillFloor, 1.0);
    return liveBlur ? kFillWithBlur : kFillWithoutBlur;
}

QColor glassPlateColor(bool dark, double alpha) {
    QColor c = dark ? fixed::kGlassPlateDark : fixed::kGlassPlateLight;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

void GlassSettings::setTransparency(double transparency) {
    if (transparency == _transparency) return;
    _transparency = transparency;
    Q_EMIT transparencyChanged();
}

void GlassSettings::setBlurOff(bool off) {
    if (off == _blurOff) return;
    _blurOff = off;
    Q_EMIT blurChanged();
}

// Shares blurChanged with setBlurOff(), so the signal can come while useLiveBlur() stays false
// because of the other switch.
void GlassSettings::setLowPower(bool lowPower) {
    if (lowPower == _lowPower) return;
    _lowPower = lowPower;
    Q_EMIT blurChanged();
}

QColor GlassSettings::plateReadable(bool dark) const {
    // At full transparency the plate alpha is 0.5, which the floor lifts to 0.8.
    return glassPlateColor(dark, useLiveBlur() ? std::max(plateAlpha(), kReadableFloor) : 1.0);
}

QColor GlassSettings::glassPlate(const ThemeTokens &tokens) const {
    return glassPlateColor(tokens.isDark(), plateAlpha());
}

void GlassSettings::setWallImageUrl(const QString &url) {
    if (url == _wallImageUrl) return;
    _wallImageUrl = url;
    Q_EMIT wallImageChanged();
}

double GlassSettings::wallScrim() const { return std::clamp(_wallScrim, kScrimMin, kScrimMax); }

void GlassSettings::setWallScrim(double scrim) {
    // Compares the raw value: going from 1 to 2 still emits, though wallScrim() reads 0.92 both
    // times.
    if (scrim == _wallScrim) return;
    _wallScrim = scrim;
    Q_EMIT wallImageChanged();
}

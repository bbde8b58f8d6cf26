#pragma once
// The settings kit's colour rules and small helpers, all functions of the current ThemeTokens
// (read in paint, never stored).

#include <QColor>
#include <QPair>

struct ThemeTokens;
class QVariantAnimation;
class QWidget;
class TokenSource;

namespace kit {
inline constexpr double kGroupGap = 26;
inline constexpr double kCaptionGap = 8;
inline constexpr double kCardRadius = 16;
inline constexpr double kRowPadX = 16;
inline constexpr double kRowPadY = 14;
inline constexpr double kDividerInset = 16;
inline constexpr double kDividerHeight = 0.5;
inline constexpr double kPhoneWidth = 1000;
inline constexpr auto kChevronPath = "m9 6 6 6-6 6";
inline constexpr double kChevronSize = 22;
}  // namespace kit

/// Group card fill: white at 0.07 in the dark theme, `cardBg` in the light one.
QColor kitSurface(const ThemeTokens &tokens);
/// Dividers and outlines: white at 0.09, or `border`.
QColor kitHairline(const ThemeTokens &tokens);
/// Captions, footers, slider icons and idle labels: white at 0.5, or `dim`.
QColor kitSoftText(const ThemeTokens &tokens);
/// The link rows' trailing chevron: white at 0.3, or black at 77/255.
QColor kitChevronColor(const ThemeTokens &tokens);
/// The plate gradient of `color` (top, bottom): saturation x 0.78 and lightness x 0.88, the top
/// moved 7% towards white.
QPair<QColor, QColor> kitPlateFill(const QColor &color);
/// Runs `anim` towards its end (`forward`) or back to its start. With reduced motion, asked of
/// `tokens` at this moment (the one place every kit animation reads it), it jumps there instead.
void kitRunTowards(QVariantAnimation &anim, bool forward, const TokenSource &tokens);
/// Whether `view` is narrower than 1000 logical pixels.
bool kitIsPhone(const QWidget *view);
bool kitIsPhoneWidth(double width);

#pragma once
// The fixed colours and sizes of the card kit (membership card, tilt, hologram): the card is
// drawn the same in both themes.

#include <QColor>

namespace cardkit {
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kBlack(0, 0, 0);
inline constexpr int kRingAlpha = 22;         // contour rings
inline constexpr double kHairlineMax = 0.05;  // hairlines at the bottom edge
inline constexpr int kSheenAlpha = 36;
inline constexpr int kShadeAlpha = 64;  // bottom shade at the bottom edge
inline constexpr int kBorderAlpha = 36;
inline constexpr int kHighlightAlpha = 128;  // top highlight in the middle
inline constexpr double kGlowAlpha = 0.45;

// The hologram's sweep, clockwise from the right.
inline constexpr QColor kHoloStops[] = {QColor(0xFF, 0xE1, 0xF0), QColor(0xD8, 0xF3, 0xFF), QColor(0xE6, 0xFF, 0xE0),
                                        QColor(0xFF, 0xF4, 0xC9), QColor(0xF1, 0xDF, 0xFF), QColor(0xFF, 0xE1, 0xF0)};
inline constexpr int kHoloRingAlpha = 64;
inline constexpr double kHoloBandAlpha = 0.6;
inline constexpr int kHoloRimAlpha = 128;

inline constexpr double kGlareAlpha = 0.22;  // at full tilt
}  // namespace cardkit

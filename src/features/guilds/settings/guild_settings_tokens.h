#pragma once
// The guild settings screen's fixed colours: the section plates, the error and destructive red,
// the invite plate, the text on the accent fill, and the theme-dependent soft text and rail fill.

#include "theme/theme_tokens.h"

#include <QColor>

namespace guildsettingst {

inline constexpr QRgb kOverviewPlate = 0x0A84FF;
inline constexpr QRgb kRolesPlate = 0x5E5CE6;
inline constexpr QRgb kBansPlate = 0xFF453A;
inline constexpr QRgb kAuditPlate = 0xFF9F0A;
inline constexpr QRgb kError = 0xFFFF453A;
inline constexpr QRgb kLinkPlate = 0xFF30D158;
inline constexpr QRgb kOnAccent = 0xFFFFFFFF;

/// White at half alpha in the dark theme, the theme's dim colour in the light one.
inline QColor softText(const ThemeTokens &t) { return t.isDark() ? QColor(255, 255, 255, 128) : t.dim; }
/// White at 10/255 in the dark theme, black at 8/255 in the light one.
inline QColor railFill(const ThemeTokens &t) { return t.isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8); }

}  // namespace guildsettingst

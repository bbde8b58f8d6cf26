#pragma once
// The guild settings screen's fixed colours: the section plates, the error and destructive red,
// the invite plate, the text on the accent fill, the role palette, the audit action plates, and
// the theme-dependent soft text and rail fill.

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

/// The role colours after "no colour", as the role's colour text stores them.
inline constexpr const char *kRolePalette[] = {"#8B77F0", "#5B8DEF", "#38B6D3", "#3BA55D",
                                               "#C9A227", "#E07B39", "#D95757", "#D65C9E"};

// Audit action plates: added, changed, removed or lifted, moderated, roles and rights, neutral.
inline constexpr QRgb kAuditAdded = 0x30D158;
inline constexpr QRgb kAuditChanged = 0x0A84FF;
inline constexpr QRgb kAuditRemoved = 0xFF453A;
inline constexpr QRgb kAuditModerated = 0xFF9F0A;
inline constexpr QRgb kAuditRights = 0x5E5CE6;
inline constexpr QRgb kAuditNeutral = 0x8E8E93;

/// White at half alpha in the dark theme, the theme's dim colour in the light one.
inline QColor softText(const ThemeTokens &t) { return t.isDark() ? QColor(255, 255, 255, 128) : t.dim; }
/// White at 10/255 in the dark theme, black at 8/255 in the light one.
inline QColor railFill(const ThemeTokens &t) { return t.isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8); }

}  // namespace guildsettingst

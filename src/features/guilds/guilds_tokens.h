#pragma once
// The fixed colours of the guild views, the same in both themes, and the soft text colour the
// member column and the channel rows share.

#include "theme/theme_tokens.h"
#include "util/colour.h"

#include <QColor>

namespace guilds_colours {

inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kBlack(0, 0, 0);
inline constexpr QColor kMention(0xE2, 0x3B, 0x4A);  // the mention badge
inline constexpr QColor kCrown(0xFF, 0xC1, 0x5C);
inline constexpr QColor kRoleDefault(0x8E, 0x8E, 0x93);  // a role without a colour of its own
inline constexpr QColor kAddGreen(0x30, 0xD1, 0x58);     // the rail's "+"

// The plates of the menus' rows.
inline constexpr QColor kBlue(0x0A, 0x84, 0xFF);
inline constexpr QColor kIndigo(0x5E, 0x5C, 0xE6);
inline constexpr QColor kOrange(0xFF, 0x9F, 0x0A);
inline constexpr QColor kRed(0xFF, 0x45, 0x3A);
inline constexpr QColor kGreen(0x34, 0xC7, 0x59);
inline constexpr QColor kTeal(0x30, 0xB0, 0xC7);
inline constexpr QColor kGray(0x8E, 0x8E, 0x93);

/// Secondary text: white at half alpha in the dark theme, the dim colour in the light one.
inline QColor soft(const ThemeTokens &t) { return t.isDark() ? withAlpha(kWhite, 0.5) : t.dim; }

}  // namespace guilds_colours

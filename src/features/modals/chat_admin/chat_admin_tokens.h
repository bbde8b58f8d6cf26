#pragma once
// Colours of the administration form kit that are the same in every theme, and the secondary
// text colour rule of its fields.

#include "theme/theme_tokens.h"

#include <QColor>

namespace modkit {

inline constexpr QColor kOwnerChipFill(0xF5, 0xB9, 0x42, 46);  // gold at 0.18
inline constexpr QColor kOwnerChipText(0xF5, 0xB9, 0x42);
inline constexpr QColor kSecondaryDark(255, 255, 255, 128);  // white at 0.5
inline constexpr QColor kDestructive(0xFF, 0x45, 0x3A);

/// Prefixes, hints and subtitles: white at half strength in the dark theme, `dim` in the light.
inline QColor secondaryText(const ThemeTokens &tokens) { return tokens.isDark() ? kSecondaryDark : tokens.dim; }

}  // namespace modkit

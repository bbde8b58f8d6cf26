#pragma once
// The tab bar's colours that do not follow the theme: the unread badge's red, the glass shadow of
// each theme, the lens hairline and the active tab's glyph in the dark theme.

#include <QColor>

namespace mobile_tab_bar {

inline constexpr QColor kBadgeRed(0xE5, 0x48, 0x4D);
inline constexpr QColor kShadowDark(0, 0, 0, 60);
inline constexpr QColor kShadowLight(0, 0, 0, 24);
inline constexpr QColor kLensHairline(255, 255, 255);
inline constexpr QColor kActiveDark(255, 255, 255);

}  // namespace mobile_tab_bar

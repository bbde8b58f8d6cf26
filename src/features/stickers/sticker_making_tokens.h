#pragma once
// The fixed colours of the sticker manager, the new-pack dialog, the sticker editor and the
// custom emoji dialog: the remove badges and the delete icon, the editor's checkerboard and its
// four text colours. Everything else comes from ThemeTokens.

#include <QColor>

namespace sticker_making_tokens {

inline constexpr QColor kRemoveBadge(0xEF, 0x44, 0x44);
inline constexpr QColor kBadgeInk(0xFF, 0xFF, 0xFF);
inline constexpr QColor kDeleteIcon(0xF8, 0x71, 0x71);  // light red
inline constexpr QColor kScrim(0, 0, 0, 179);           // about 70 % black behind the dialogs
inline constexpr QColor kCheckerLight(0xE7, 0xE8, 0xE9);
inline constexpr QColor kCheckerDark(0xBF, 0xC0, 0xC2);
inline constexpr QColor kTextWhite(0xFF, 0xFF, 0xFF);
inline constexpr QColor kTextBlack(0x00, 0x00, 0x00);
inline constexpr QColor kTextRed(0xF4, 0x43, 0x36);
inline constexpr QColor kTextBlue(0x21, 0x96, 0xF3);

}  // namespace sticker_making_tokens

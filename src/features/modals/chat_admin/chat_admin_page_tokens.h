#pragma once
// Colours of the administration pages that are the same in every theme: the tag status line,
// the revoke cross and the recent-action icons.

#include <QColor>

namespace chatadmin {

inline constexpr QColor kTagBad(0xFF, 0x5C, 0x7A);
inline constexpr QColor kTagFree(0x3D, 0xDC, 0x97);
inline constexpr QColor kRevoke(0xFF, 0x7D, 0x8A);
inline constexpr QColor kActionRed(0xFF, 0x45, 0x3A);
inline constexpr QColor kActionGreen(0x34, 0xC7, 0x59);
inline constexpr QColor kActionBlue(0x0A, 0x84, 0xFF);

}  // namespace chatadmin

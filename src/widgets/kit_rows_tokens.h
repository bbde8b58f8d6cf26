#pragma once
// The fixed colours of the settings rows: the default icon plate and the destructive title.

#include <QColor>

namespace kit {
inline constexpr QColor kDefaultPlate(0x8E, 0x8E, 0x93);
inline constexpr QColor kDestructive(0xFF, 0x45, 0x3A);
}  // namespace kit

#pragma once
// The edge fade's mask: only the alpha of these is read, so they are the same in every theme.

#include <QColor>

namespace edgefade {
inline constexpr QColor kKeep(0, 0, 0, 255);  // the child shows as drawn
inline constexpr QColor kDrop(0, 0, 0, 0);    // the child is gone
}  // namespace edgefade

#pragma once
// The fixed colours of the floating round video: the shadow, the ring and the pause disc are
// the same in every theme.

#include <QColor>

namespace pip_circle {

inline constexpr QColor kBlack(0, 0, 0);
inline constexpr QColor kShadow(0, 0, 0, 128);
inline constexpr QColor kRing(255, 255, 255, 230);
inline constexpr QColor kPauseFill(0, 0, 0, 77);
inline constexpr QColor kWhite(255, 255, 255);

}  // namespace pip_circle

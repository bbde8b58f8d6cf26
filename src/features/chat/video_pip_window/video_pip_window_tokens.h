#pragma once
// The fixed colours of the video picture-in-picture window: dark in every theme.

#include <QColor>

namespace pip_window_tokens {

inline constexpr QColor kFrame(0x0C, 0x0C, 0x10);
inline constexpr QColor kBorder(0x26, 0x26, 0x2E);
inline constexpr QColor kButton(0, 0, 0, 115);
inline constexpr QColor kVeil(0, 0, 0, 89);
inline constexpr QColor kTrack(255, 255, 255, 77);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kClear(0, 0, 0, 0);

}  // namespace pip_window_tokens

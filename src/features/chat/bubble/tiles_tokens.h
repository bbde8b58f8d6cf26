#pragma once
// The fixed colours of the tiles drawn over pictures and video (the round note's ring, pills and
// sweep, the favourite star's outline): white at set strengths whatever the theme.

#include <QColor>

namespace bubble {

inline constexpr QColor kTileWhite(255, 255, 255);
inline constexpr QColor kTileWhite90(255, 255, 255, 230);  // white at 0.9
inline constexpr QColor kTileWhite80(255, 255, 255, 204);  // white at 0.8
inline constexpr QColor kTileWhiteClear(255, 255, 255, 0);

}  // namespace bubble

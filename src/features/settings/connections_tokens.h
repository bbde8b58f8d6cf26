#pragma once
// The fixed colours of the connections page: the live green, the source plates and the tile's
// gradients.

#include <QColor>

namespace connectionsm {
inline constexpr QColor kLive(0x1D, 0xB9, 0x54);         // the live dot, status and media plate
inline constexpr QColor kGamesPlate(0x5E, 0x5C, 0xE6);   // "Игры и приложения"
inline constexpr QColor kAppPlate(0x8E, 0x8E, 0x93);     // a detected application
inline constexpr QColor kLiveTileTop(0x2B, 0xD6, 0x6A);  // the icon tile while live
inline constexpr QColor kLiveTileBottom(0x12, 0x8A, 0x3D);
inline constexpr QColor kIdleTileTop(0x8E, 0x8E, 0x93);  // and when nothing is live
inline constexpr QColor kIdleTileBottom(0x5E, 0x5E, 0x63);
inline constexpr QColor kTileIcon(255, 255, 255);
inline constexpr double kLiveWashFrom = 0.22;  // alpha of the live green over the surface, top left
inline constexpr double kLiveWashTo = 0.04;    // and bottom right
}  // namespace connectionsm

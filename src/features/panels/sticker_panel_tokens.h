#pragma once
// The sticker panel's fixed colours, the same in every theme.

#include <QColor>

namespace stickerpanel {

inline const QColor kStarSelected = QColor(0xFF, 0xCB, 0x45);  // the favourites tab's star while selected
inline constexpr QColor kGifBadgeFill(0x08, 0x05, 0x10, 128);  // the small dark "GIF" badge on a tile
inline constexpr QColor kOnGifTile(0xFF, 0xFF, 0xFF);          // texts and marks over a GIF tile

}  // namespace stickerpanel

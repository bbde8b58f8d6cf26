#pragma once
// The sticker panel's fixed colours, the same in every theme.

#include <QColor>

namespace stickerpanel {

inline const QColor kStarSelected = QColor(0xFF, 0xCB, 0x45);  // the favourites tab's star while selected

}  // namespace stickerpanel

#pragma once
// The sticker preview's fixed colour, the same in every theme.

#include <QColor>

namespace stickercell {

inline const QColor kPreviewScrim = QColor(0, 0, 0, 102);  // black at 40 %

}  // namespace stickercell

#pragma once
// The fixed colour of the profile music bar's plates.

#include <QColor>

namespace profilemusic {
inline const QColor kMusicPlate{0xFF, 0x37, 0x5F};
}  // namespace profilemusic

#pragma once
// Fixed colours of the recording rows.

#include <QColor>

namespace composerrec {
inline const QColor kRoundHoldRed(0xFF, 0x4D, 0x67);
}

#pragma once
// Colours of the forward views that are the same in every theme.

#include <QColor>
#include <QString>

namespace forward_colors {
inline constexpr QColor kDanger(0xFF, 0x6B, 0x7E);  // "Не пересылать"
/// The avatar of the stand-alone saved-messages entry.
inline QString savedGradient() { return QStringLiteral("linear-gradient(135deg,#7C5CFF,#5B3BE8)"); }
}  // namespace forward_colors

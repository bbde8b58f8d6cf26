#pragma once
// The fixed colours of the player capsule's popups.

#include <QColor>

namespace capsule {
inline const QColor kEqWarning{0xFF, 0x6B, 0x6B};
/// The speed menu's and the equaliser panel's shadow: black at 45 %.
inline const QColor kPopupShadow{0, 0, 0, 115};
}  // namespace capsule

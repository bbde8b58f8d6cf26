#pragma once
// The pack sheet's fixed colours: the dimming layer and the enabled button's label.

#include <QColor>

namespace packsheet {
inline const QColor kScrim{0, 0, 0, 102};  // black at 40 %
inline const QColor kButtonLabel{255, 255, 255};
}  // namespace packsheet

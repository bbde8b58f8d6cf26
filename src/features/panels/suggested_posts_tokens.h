#pragma once
// The suggested-posts box's fixed colours, the same in every theme.

#include <QColor>

namespace suggest_tokens {

inline constexpr QColor kDarkLabel(17, 17, 24);      // an accent button's label on a light accent
inline constexpr QColor kLightLabel(255, 255, 255);  // an accent button's label on a dark accent

}  // namespace suggest_tokens

#pragma once
// Colours of the article composer and of the article PDF. Paper has no theme: the PDF is black
// on white whatever the window's theme.

#include <QRgb>

namespace article_tokens {

inline constexpr QRgb kError = 0xFFFF453A;
inline constexpr QRgb kInk = 0xFF000000;
inline constexpr QRgb kPaper = 0xFFFFFFFF;
inline constexpr QRgb kTableLine = 0xFF9E9E9E;

}  // namespace article_tokens

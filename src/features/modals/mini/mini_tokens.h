#pragma once
// Colours of the floating mini chat that are the same in every theme: the own bubble's gradient,
// the faint violet border and the fills of incoming bubbles, and the mini chat sub-window's look.

#include <QColor>

namespace mini_tokens {

inline constexpr QColor kOutTop{0x7C, 0x5C, 0xFF};
inline constexpr QColor kOutBottom{0x5B, 0x3B, 0xE8};
inline constexpr QColor kOutText{255, 255, 255};
inline constexpr QColor kOutTime{255, 255, 255, 166};
inline constexpr QColor kBorder{0x9D, 0x86, 0xFF, 56};
inline constexpr QColor kInDark{255, 255, 255, 20};
inline constexpr QColor kInLight{0, 0, 0, 13};
inline constexpr QColor kSendIcon{255, 255, 255};

// The mini chat sub-window always wears the dark look, whatever the main window's theme.
inline constexpr QColor kSubFill{0x14, 0x14, 0x19, 245};
inline constexpr QColor kSubBorder{255, 255, 255, 26};
inline constexpr QColor kSubIncoming{0x2C, 0x2C, 0x33};
inline constexpr QColor kSubWhite{255, 255, 255};
inline constexpr QColor kSubHint{255, 255, 255, 110};
inline constexpr QColor kSubGlyph{255, 255, 255, 170};
inline constexpr QColor kSubNotice{255, 255, 255, 140};
inline constexpr QColor kSubWindowBackground{0, 0, 0, 0};  // the window itself: see-through

}  // namespace mini_tokens

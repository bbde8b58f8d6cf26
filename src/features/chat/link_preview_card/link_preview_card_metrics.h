#pragma once
// Sizes and the fixed colours of the link preview card under a message's text.

#include <QColor>

namespace linkcard {

inline constexpr double kMaxWidth = 320;
inline constexpr double kGapAbove = 6;  // below the message text
inline constexpr double kRadius = 10;
inline constexpr double kBarWidth = 3;
inline constexpr double kPadLeft = 12;  // from the card's left edge, the bar included
inline constexpr double kPadRight = 10;
inline constexpr double kPadV = 8;
inline constexpr double kPictureHeight = 160;
inline constexpr double kPictureWidth = 320;  // the width pictures are decoded at
inline constexpr double kAvatar = 42;
inline constexpr double kAvatarRadius = 10;
inline constexpr double kAvatarGap = 10;
inline constexpr double kLineGap = 2;
inline constexpr double kSiteSize = 11, kTitleSize = 13, kDescSize = 12, kOpenSize = 12, kLetterSize = 18;
inline constexpr int kTitleLines = 2, kDescLines = 3;

// On the user's own bubble the card is white on a translucent white plate.
inline constexpr QColor kOwnText(255, 255, 255);
inline constexpr QColor kOwnDim(255, 255, 255, 190);
inline constexpr QColor kOwnPlate(255, 255, 255, 38);
inline constexpr QColor kOwnPicturePlate(255, 255, 255, 26);
inline constexpr QColor kLetter(255, 255, 255);

}  // namespace linkcard

#pragma once
// Sizes, durations and the fixed light-on-dark colours of the legal page and the terms row.

#include <QColor>

namespace legalm {
inline constexpr QColor kPage(0x0A, 0x07, 0x12);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kPlain(0xF4, 0xF1, 0xFF, 140);  // about 55 %
inline constexpr QColor kLink(0xB9, 0xA6, 0xFF);
inline constexpr QColor kBoxOn(0x7C, 0x5C, 0xFF);
inline constexpr QColor kBoxOnBorder(0x9B, 0x7D, 0xFF);
inline constexpr QColor kBoxOff(255, 255, 255, 20);
inline constexpr QColor kBoxOffBorder(255, 255, 255, 31);
inline constexpr QColor kHairline(255, 255, 255, 20);
inline constexpr int kFadeInMs = 220, kFadeOutMs = 180, kBoxMs = 150;
inline constexpr int kHeaderHeight = 52, kBox = 20, kBoxRadius = 6;
inline constexpr double kSentenceSize = 12.5, kBodySize = 14;
inline constexpr int kSniff = 160;
}  // namespace legalm

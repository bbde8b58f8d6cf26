#pragma once
// Sizes of the encrypted-history recovery page, and the paper its QR codes are drawn on.

#include <QColor>

namespace recovery_metrics {

inline constexpr int kQrSide = 224;     // the code's picture
inline constexpr int kQrMargin = 12;    // white around it
inline constexpr int kGap = 12;         // before each element of the content
inline constexpr int kMessageGap = 8;   // before the message line
inline constexpr int kCodeSize = 18;    // the shown recovery code, monospace
inline constexpr int kMaxInput = 4096;  // characters of any field
inline constexpr int kBodySize = 14;
inline constexpr int kButtonRadius = 18;
inline constexpr int kFieldRadius = 6;
inline constexpr int kCopyIcon = 18;
inline constexpr QColor kQrPaper(255, 255, 255);

}  // namespace recovery_metrics

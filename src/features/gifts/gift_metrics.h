#pragma once
// Sizes, durations and curves of the gift screens' kit, theme, page stacks, dialogs and pattern
// spray, in logical pixels and milliseconds. Colours are in gift_tokens.h.

#include <QEasingCurve>

namespace gift_metrics {

// Theme and routes.
inline constexpr int kThemeFadeMs = 200;
inline constexpr int kRouteInMs = 240;
inline constexpr int kRouteOutMs = 200;
inline constexpr double kRouteSlide = 0.04;  // of the page's width
inline constexpr QEasingCurve::Type kRouteCurve = QEasingCurve::OutCubic;

// Dialog, sheet and snack bar.
inline constexpr int kDialogWidth = 420;
inline constexpr int kDialogSideGap = 32;  // window width minus this at most
inline constexpr int kDialogMinHeight = 200;
inline constexpr int kDialogEndGap = 48;  // window height minus this at most
inline constexpr int kDialogRadius = 32;
inline constexpr int kDialogMs = 220;
inline constexpr double kDialogScaleFrom = 0.96;
inline constexpr double kBarrierOpacity = 0.7;
inline constexpr int kSheetRadius = 24;
inline constexpr int kSheetMs = 220;
inline constexpr int kSheetDragClose = 80;  // a drag down this far closes the sheet
inline constexpr int kSnackMs = 4000;
inline constexpr int kSnackHeight = 48;
inline constexpr int kSnackMargin = 16;
inline constexpr int kSnackRadius = 14;
inline constexpr int kSnackFont = 14;
inline constexpr int kRefreshPull = 72;
inline constexpr int kRefreshSpinner = 28;

// Buttons and headers.
inline constexpr int kSpinnerBox = 20;
inline constexpr double kSpinnerStroke = 2.4;
inline constexpr int kButtonHeight = 52;
inline constexpr int kButtonRadius = 14;
inline constexpr int kButtonFont = 16;
inline constexpr int kSheenBand = 60;
inline constexpr int kSheenPeriodMs = 3200;
inline constexpr int kSheenAlpha = 64;
inline constexpr double kSheenCross = 0.6;  // of the period; the band rests for the rest

struct HeaderMetrics {
    int left, top, right, bottom;
    int row;
    int back;
    int chevron;
    int gap;
    int titleSize;
    int titleWeight;
    bool framed;
};
inline constexpr HeaderMetrics kHeaderNarrow{12, 12, 16, 0, 52, 44, 26, 8, 20, 700, false};
inline constexpr HeaderMetrics kHeaderWide{32, 18, 32, 18, 40, 40, 22, 12, 24, 800, true};
inline constexpr int kHeaderBackRadius = 12;

inline constexpr int kChipHeight = 28;
inline constexpr int kChipPad = 12;
inline constexpr int kChipFont = 13;
inline constexpr int kCaptionWide = 12;
inline constexpr int kCaptionNarrow = 11;
inline constexpr double kCaptionSpacing = 0.9;
inline constexpr int kSoldBarHeight = 8;
inline constexpr int kRetryFont = 15;
inline constexpr int kRetryGap = 12;
inline constexpr int kTierDot = 6;
inline constexpr int kTierPadImage = 8;
inline constexpr int kTierGapImage = 5;
inline constexpr int kTierPad = 10;
inline constexpr int kTierGap = 6;
inline constexpr double kTierImageFillAlpha = 0.7;
inline constexpr double kFeatherDecode = 3.0;  // decode size per logical pixel of the icon

// Figures and faces.
inline constexpr int kStillDecode = 320;
inline constexpr int kFloatPeriodMs = 4500;
inline constexpr double kFaceFigureTop = 0.32;  // of the height left under the figure
inline constexpr double kFaceLiftPer250 = 10;   // the live figure's lift per 250 of its size
inline constexpr double kFaceWidthPx = 390;     // the pixel-mode spray's face width

// Pattern spray.
inline constexpr int kSprayPeriodMs = 12600;

}  // namespace gift_metrics

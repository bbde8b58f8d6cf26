#pragma once
// Sizes, durations and thresholds of the phone shell, its conversation layer and its tab bar
// (logical pixels, milliseconds, pixels per second).

namespace mobileshell {

inline constexpr int kChatMs = 280;                  // the conversation layer's slide
inline constexpr int kDrawerMs = 260;                // the phone drawer's slide
inline constexpr int kSearchDebounceMs = 80;         // a non-blank home search waits this long
inline constexpr double kEdgeWidth = 40;             // drags start this far past the system zone
inline constexpr double kKeepOpenAt = 0.6;           // a released layer this far in settles back
inline constexpr double kFlingHome = 400;            // a release faster than this goes home
inline constexpr double kFlingBack = 250;            // reduced motion, sub-screens and settings
inline constexpr double kSettingsCoverBelow = 1000;  // settings hide the layers below this width
inline constexpr double kCallStripHeight = 36;
inline constexpr double kMorphRadius = 20;
inline constexpr double kVoicePlateHeight = 124;  // until the plate reports its own
inline constexpr double kPlayerSide = 12;
inline constexpr double kPlayerOverBar = 86;
inline constexpr double kPlayerOverSearch = 50;
inline constexpr double kPlateOverChat = 72;
inline constexpr double kGuardChatBottom = 72;
inline constexpr double kGuardBarBottom = 78;
inline constexpr double kGuardRightGap = 81;
inline constexpr double kGuardChatRightGap = 72;
inline constexpr double kGuardTop = 56;
inline constexpr double kPlateSide = 10;

// The guild member sheet.
inline constexpr int kSheetChevron = 20;
inline constexpr int kSheetChevronPad = 10;
inline constexpr double kSheetTitleSize = 17;
inline constexpr int kSheetTitleWeight = 700;

// The tab bar.
inline constexpr int kBarSide = 14;
inline constexpr int kBarBottom = 18;
inline constexpr int kBarGap = 9;
inline constexpr int kBarButton = 58;
inline constexpr int kCapsuleHeight = 60;
inline constexpr int kCapsuleSearchHeight = 58;
inline constexpr double kCapsuleRadius = 28;
inline constexpr double kCapsuleSearchRadius = 29;
inline constexpr double kGlassFill = 0.09;
inline constexpr double kGlassSearchFill = 0.5;
inline constexpr double kBarBlur = 30;
inline constexpr int kStripPad = 5;
inline constexpr int kLensHeight = 48;
inline constexpr double kLensRadius = 22;
inline constexpr double kLensFillAlpha = 0.3;
inline constexpr double kLensBorderAlpha = 0.2;
inline constexpr double kLensBorderWidth = 0.5;
inline constexpr double kStretchPerVelocity = 0.06;
inline constexpr double kStretchMax = 0.18;
inline constexpr int kTabHeight = 50;
inline constexpr double kTabIcon = 22;
inline constexpr double kTabStrokeActive = 2.1;
inline constexpr double kTabStroke = 1.8;
inline constexpr int kTabIconGap = 3;
inline constexpr double kTabLabelSize = 10;
inline constexpr int kBadgeHeight = 16;
inline constexpr int kBadgePad = 4;
inline constexpr double kBadgeRadius = 8;
inline constexpr int kBadgeAbove = 6;
inline constexpr int kBadgeBeyond = 10;
inline constexpr double kBadgeTextSize = 9;
inline constexpr int kBadgeTextWeight = 800;
inline constexpr double kButtonIcon = 21;
inline constexpr double kButtonStroke = 1.9;
inline constexpr double kCrossIcon = 20;
inline constexpr double kCrossStroke = 2;
inline constexpr int kFieldPad = 16;
inline constexpr double kFieldIcon = 18;
inline constexpr double kFieldStroke = 1.8;
inline constexpr int kFieldGap = 10;
inline constexpr int kFieldMinHeight = 40;
inline constexpr double kFieldTextSize = 15;
inline constexpr double kSelectionAlpha = 0.28;
inline constexpr double kKeyboardGap = 8;
inline constexpr double kKeyboardShrunk = 0.45;
inline constexpr double kLayoutShorter = 0.5;

}  // namespace mobileshell

#pragma once
// Sizes, spacings and durations of the conversation pane and its message list.

namespace pane {
// The pane.
inline constexpr double kHeaderDefault = 58;    // the header column before it is measured
inline constexpr double kComposerDefault = 76;  // the composer before it is measured
inline constexpr double kSideInset = 14;
inline constexpr double kListSideMargin = 18;
inline constexpr double kFadeBelowHeader = 12;    // the list's top fade: header height plus this
inline constexpr double kFadeAboveComposer = 16;  // the list's bottom fade
inline constexpr double kBlurBelowHeader = 10;    // the top edge band: header height plus this
inline constexpr double kBlurAboveComposer = 18;  // the bottom edge band: composer height plus this
inline constexpr double kEmptyTitlePx = 16;
inline constexpr double kEmptyTextPx = 13;
inline constexpr double kEmptyLineHeight = 22;
inline constexpr double kEmptyGap = 6;
// The message list.
inline constexpr double kAtBottomBand =
    0.28;  // share of the height the newest row may move and still count as at bottom
inline constexpr double kNearBottomPx = 240;  // the desktop list's "near the bottom"
inline constexpr double kOpenUnreadAlign = 0.85;
inline constexpr double kJumpMessageAlign = 0.4;
inline constexpr double kJumpDateAlign = 0.85;
inline constexpr int kJumpMessageMs = 250;
inline constexpr int kJumpBottomMs = 300;
inline constexpr int kHighlightMs = 1600;
inline constexpr int kHighlightFadeMs = 300;  // the highlight box fading in and out
inline constexpr int kPillHideMs = 1000;
inline constexpr double kSeparatorAtTop = 0.82;
inline constexpr int kOlderRowsWithin = 2;  // the oldest rows that ask for an older page
// The jump button.
inline constexpr double kJumpSize = 44;
inline constexpr double kJumpBox = 52;  // the circle plus the badge's overhang
inline constexpr double kJumpRight = 16;
inline constexpr double kJumpAboveInset = 8;
inline constexpr int kJumpFadeMs = 160;
// Day pills.
inline constexpr double kDayPillRadius = 13;
inline constexpr double kDayPillPadX = 12;
inline constexpr double kDayPillPadY = 4;
inline constexpr double kDayPillAbove = 4;
inline constexpr double kDayPillPhoneLift = 2;  // the phone's separators sit this much higher
inline constexpr double kDayPillBelow = 8;
inline constexpr double kDayPillFont = 11;
inline constexpr int kFloatingPillMs = 180;
// The start-of-discussion marker under an open thread's root message.
inline constexpr double kDiscussionPadX = 12;
inline constexpr double kDiscussionPadY = 5;
inline constexpr double kDiscussionMargin = 10;  // above and below the pill
inline constexpr double kDiscussionRadius = 12;
inline constexpr double kDiscussionFont = 12.5;
}  // namespace pane

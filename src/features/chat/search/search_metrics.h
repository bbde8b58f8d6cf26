/*
 * Gives layout code named compile-time constants to share, with no state and no functions. Each
 * one is inline constexpr, so every source file that includes the header uses the same definition
 * and can fold the value into its own arithmetic. Lengths are doubles because several are
 * fractional, while the decode width and the snap duration are whole numbers.
 */
#pragma once
// Sizes of the in-chat search bar and the date calendar, in logical pixels and milliseconds.

#include <QtGlobal>

namespace chat_search {

// The search bar.
inline constexpr double kBarHeight = 44;
inline constexpr double kBarRadius = 14;
inline constexpr double kBarPadding = 12;
inline constexpr double kSearchIconPx = 16;
inline constexpr double kFieldTextPx = 14;
inline constexpr double kStatusTextPx = 12;
inline constexpr double kChevronPx = 18;
inline constexpr double kChevronBox = 28;
inline constexpr double kCloseIconPx = 16;
inline constexpr double kCloseTouchMargin = 10;
inline constexpr double kPreviewMaxHeight = 124;
inline constexpr double kPreviewGap = 4;
inline constexpr double kPreviewPadding = 10;
inline constexpr double kPreviewHeaderPx = 12;
inline constexpr double kPreviewTextPx = 14;

// The date calendar.
inline constexpr double kCalendarWidth = 322;
inline constexpr double kCalendarRadius = 18;
inline constexpr double kCalendarPadding = 12;
inline constexpr double kHeaderHeight = 44;
inline constexpr double kTitlePx = 15;
inline constexpr double kArrowBox = 30;
inline constexpr double kWeekdayHeight = 24;
inline constexpr double kWeekdayPx = 11.5;
inline constexpr double kCellHeight = 38;
inline constexpr double kDisc = 34;
// Half of kCellHeight (38 / 2 = 19), which gives a band as tall as a cell fully round ends; change
// the two together.
inline constexpr double kBandRadius = 19;
inline constexpr double kDayPx = 13;
inline constexpr double kThumbDayPx = 12.5;
inline constexpr double kTodayRing = 1.5;
// Three times kDisc (3 * 34 = 102), enough for a picture to cover the disc at a device pixel ratio
// of 3.
inline constexpr int kThumbDecodePx = 102;
inline constexpr double kWheelHeight = 148;
inline constexpr double kWheelItem = 36;
inline constexpr double kWheelTextPx = 13.5;
inline constexpr double kWheelDiameterRatio = 2;
inline constexpr double kWheelFaintOpacity = 0.45;
inline constexpr double kFooterHeight = 48;
inline constexpr double kFooterTextPx = 13;
inline constexpr double kConfirmHeight = 24;
inline constexpr double kConfirmPx = 12.5;
inline constexpr double kDisabledOpacity = 0.4;
inline constexpr double kOutsideOpacity = 0.45;
inline constexpr int kWheelSnapMs = 180;
// Pictures held in memory are decoded here only below this size.
inline constexpr qint64 kThumbBytesLimit = 16ll << 20;

}  // namespace chat_search

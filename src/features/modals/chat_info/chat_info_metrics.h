/*
 * Gives the modal and its pages one shared set of sizes and icon paths, so a change here reaches
 * each place that reads them. ChatInfoModal uses the panel group to bound and shape its box, and
 * the recent actions page takes its row icons from the strings at the end. The sizes are plain
 * constants with no font scale applied.
 */
#pragma once
// Sizes of the chat info modal and its pages, in logical pixels, and the icons of its rows.

namespace chatinfo {

// An upper bound: a window 1000 wide gives a panel of 420, one 400 wide gives 400 - 24 = 376.
inline constexpr double kPanelMaxWidth = 420;
// Covers both sides together; the panel is centred, so a narrow window keeps 12 on each side.
inline constexpr double kPanelMargin = 24;  // window width minus this bounds the panel
// In a window 800 high the panel stops at 720, and a shorter page gives a shorter panel.
inline constexpr double kPanelMaxHeightFraction = 0.9;
inline constexpr double kPanelRadius = 20;

inline constexpr double kInfoPadX = 16;
inline constexpr double kInfoPadTop = 12;
inline constexpr double kInfoPadBottom = 18;
inline constexpr double kAvatarSize = 96;
inline constexpr double kAvatarGap = 12;
inline constexpr double kNameSize = 20;
inline constexpr double kBadgeSize = 18;
inline constexpr double kSubtitleSize = 13.5;
inline constexpr double kSubtitleGap = 4;
inline constexpr double kPillHeight = 32;
inline constexpr double kPillPadX = 12;
inline constexpr double kPillIcon = 16;
inline constexpr double kPillGap = 6;
inline constexpr double kPillTextSize = 13.5;
inline constexpr double kPillTop = 12;
inline constexpr double kFormTop = 18;
inline constexpr double kDescriptionSize = 14.5;

// The member and banned lists.
inline constexpr double kListPadX = 12;
inline constexpr double kRowHeight = 60;
inline constexpr double kRowAvatar = 40;
inline constexpr double kRowGap = 12;
inline constexpr double kRowNameSize = 15;
inline constexpr double kRowNoteSize = 12.5;
inline constexpr double kRowButton = 32;
inline constexpr double kRowIcon = 18;
inline constexpr double kActionRowHeight = 44;
inline constexpr double kActionTextSize = 13;
inline constexpr double kAddRowHeight = 52;
inline constexpr double kEmptyHeight = 80;
inline constexpr double kEmptyTextSize = 14;
inline constexpr double kTagTextSize = 11.5;
inline constexpr double kTagPadX = 8;
inline constexpr double kTagHeight = 20;
inline constexpr double kUnbanPadX = 12;
inline constexpr double kListMinHeight = 320;

// Icons (SVG stroke paths in a 24 box).
inline constexpr auto kPencilIcon = "M17 3a2.85 2.85 0 1 1 4 4L7.5 20.5 2 22l1.5-5.5L17 3Z";
inline constexpr auto kCloseIcon = "M18 6 6 18M6 6l12 12";
inline constexpr auto kLinkIcon =
    "M10 13a5 5 0 0 0 7.5.5l3-3a5 5 0 0 0-7-7l-1.7 1.7M14 11a5 5 0 0 0-7.5-.5l-3 3a5 5 0 0 0 7 7l1.7-1.7";
inline constexpr auto kCopyIcon = "M9 9h11v11H9zM5 15H4V4h11v1";
inline constexpr auto kPhotoLibraryIcon = "M7 3h14v14H7zM3 7v14h14M7 14l4-4 3 3 2-2 5 5";
// Adjacent literals join with nothing between them, so the space ending the first piece must stay:
// without it "4" and "0" would read as 40.
inline constexpr auto kGroupIcon =
    "M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8ZM22 21v-2a4 4 0 0 0-3-3.87M16 3.13a4 4 "
    "0 0 1 0 7.75";
inline constexpr auto kBarChartIcon = "M4 20V10M10 20V4M16 20v-8M22 20H2";
inline constexpr auto kShieldIcon = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z";
inline constexpr auto kTuneIcon = "M4 6h10M18 6h2M4 12h4M12 12h8M4 18h12M20 18h0M14 4v4M8 10v4M16 16v4";
// Every break falls inside an arc's numbers, so the space that ends each piece but the last is
// part of the path.
inline constexpr auto kSettingsIcon =
    "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6ZM19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 "
    "0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 "
    "1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 "
    "0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 "
    "1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 "
    "0 4h-.1a1.7 1.7 0 0 0-1.5 1Z";
inline constexpr auto kBlockIcon = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18ZM5.6 5.6l12.8 12.8";
inline constexpr auto kHistoryIcon = "M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l4 2";
inline constexpr auto kDeleteIcon = "M3 6h18M8 6V4h8v2M19 6l-1 14H6L5 6M10 11v6M14 11v6";
inline constexpr auto kLogOutIcon = "M9 21H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h4M16 17l5-5-5-5M21 12H9";
// Each dot is a stroke of almost no length, so it shows as a round dot only when drawn with round
// line caps.
inline constexpr auto kDotsIcon = "M5 12h.01M12 12h.01M19 12h.01";
inline constexpr auto kLabelIcon =
    "M20.6 13.4 13.4 20.6a2 2 0 0 1-2.8 0L3 13V3h10l7.6 7.6a2 2 0 0 1 0 2.8ZM7.5 7.5h.01";
inline constexpr auto kAddPersonIcon =
    "M16 21v-2a4 4 0 0 0-4-4H5a4 4 0 0 0-4 4v2M8.5 3a4 4 0 1 1 0 8 4 4 0 0 1 0-8ZM20 8v6M23 11h-6";

}  // namespace chatinfo

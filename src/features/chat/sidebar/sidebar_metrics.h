#pragma once
// Sizes of the chat-list sidebar, in logical pixels and milliseconds.

namespace sidebar_metrics {

inline constexpr double kCompactBelow = 150;      // narrower sidebars use the compact layout
inline constexpr double kWidenTo = 332;           // the compact magnifier widens to this
inline constexpr double kHeaderInsetBefore = 92;  // list inset before the header was measured
inline constexpr double kHeaderGap = 12;          // list inset = header height + this
inline constexpr double kHeaderEdge = 8;          // header from the left, top and right edges
inline constexpr double kHeaderRadius = 24;
inline constexpr double kListTop = 2;  // above the first row, under the inset
inline constexpr double kListBottom = 14;
inline constexpr double kSideFull = 8;
inline constexpr double kSideCompact = 6;
inline constexpr int kSearchDebounceMs = 300;

inline constexpr double kIconBtn = 32;
inline constexpr double kFieldHeight = 32;
inline constexpr double kChipHeight = 26;
inline constexpr double kChipGap = 6;
inline constexpr int kChipMs = 160;  // a change of the selected chip
inline constexpr double kComposeMenuWidth = 220;
inline constexpr double kComposeMenuGap = 6;
inline constexpr double kComposeMenuMinLeft = 8;
inline constexpr double kComposeItemHeight = 40;

// Full chat row.
inline constexpr double kRowHeight = 58;
inline constexpr double kRowPadX = 8;
inline constexpr double kRowRadius = 12;
inline constexpr double kAvatar = 40;
inline constexpr double kAvatarGap = 10;
inline constexpr double kPinMinText = 72;   // the pin icon needs a wider text column
inline constexpr double kTimeMinText = 96;  // the time cell needs a wider text column
inline constexpr double kTitleSize = 13.5;
inline constexpr double kPreviewSize = 12;
inline constexpr double kTimeSize = 11;
inline constexpr double kStateIcon = 12;
inline constexpr double kPinIcon = 11;
inline constexpr double kPill = 17;
inline constexpr double kPillText = 9.5;
inline constexpr double kOnlineDot = 10;
inline constexpr double kVerified = 12;  // the verified badge after the title
inline constexpr double kBadgeGap = 4;
inline constexpr double kRowEmojiStatus = 14;  // the glyph size of a peer's emoji status after the title

// Compact tile.
inline constexpr double kTileHeight = 56;
inline constexpr double kTileRadius = 14;
inline constexpr double kPillOverhang = 4;

// Other rows.
inline constexpr double kEntryHeight = 44;  // archive entry, back header, archived guild
inline constexpr double kEntryRadius = 14;
inline constexpr double kIconColumn = 34;
inline constexpr double kSurfaceRow = 46;
inline constexpr double kSurfaceAvatar = 34;
inline constexpr double kSectionHeader = 30;
inline constexpr double kSkeletonRows = 9;
inline constexpr double kSkeletonAvatarFull = 34;
inline constexpr double kSkeletonAvatarCompact = 40;
inline constexpr double kPinnedFrameWidth = 0.5;
inline constexpr double kTabWheelStep = 48;  // how far one wheel notch moves the search tabs sideways

// The story strip under the filter chips (full) or the compact bar (compact).
inline constexpr double kStoriesHeight = 78;
inline constexpr double kStoriesHeightCompact = 52;
inline constexpr double kStoryItem = 56;  // width of one item
inline constexpr double kStoryItemCompact = 42;
inline constexpr double kStoryGap = 14;  // between items
inline constexpr double kStoryGapCompact = 8;
inline constexpr double kStoryRing = 54;  // outer size of the ring circle
inline constexpr double kStoryRingCompact = 42;
inline constexpr double kStoryRingWidth = 2.5;
inline constexpr double kStoryAvatar = 49;
inline constexpr double kStoryAvatarCompact = 37;
inline constexpr double kStoryInitials = 15;
inline constexpr double kStoryInitialsCompact = 12;
inline constexpr double kStoryBadge = 19;  // the plus badge circle
inline constexpr double kStoryBadgeCompact = 15;
inline constexpr double kStoryPlus = 10;  // the plus icon in it
inline constexpr double kStoryPlusCompact = 8;
inline constexpr double kStoryBadgeOutline = 2.5;
inline constexpr double kStoryBadgeOverhang = 1;  // past the ring's bottom-right corner
inline constexpr double kStoryLabelSize = 10;
inline constexpr double kStoryLabelGap = 4;     // between the ring and the label
inline constexpr double kStoryTop = 4;          // above the ring
inline constexpr double kStoryWheelStep = 0.5;  // strip pixels per wheel angle unit (120 per notch)

}  // namespace sidebar_metrics

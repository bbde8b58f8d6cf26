#pragma once
// Sizes, durations and fixed colours of the phone home: its top row, quick filters, chat list
// cards, chat rows, swipe actions, the chat peek and the phone search.

#include <QColor>

namespace mobile_home {

// The top row.
inline constexpr double kTopRowHeight = 44;
inline constexpr double kTopRowGap = 6;    // below the top inset
inline constexpr double kTopRowAfter = 8;  // between the row and the list's first row
inline constexpr double kTopRowSide = 12;
inline constexpr double kGlassButton = 42;
inline constexpr double kCapsuleHeight = 40;
inline constexpr double kCapsuleGap = 9;
inline constexpr double kChipText = 13;
inline constexpr double kChipPadX = 14;
inline constexpr double kChipGap = 2;
inline constexpr double kChipStrip = 4;
// The compose menu.
inline constexpr double kComposeMenuWidth = 220;
inline constexpr double kComposeMenuRight = 12;
inline constexpr double kComposeMenuBelow = 8;
inline constexpr double kComposeMenuRadius = 14;
inline constexpr double kComposeEntryText = 15;
inline constexpr double kComposeEntryPadX = 14;
inline constexpr double kComposeEntryPadY = 12;
// Insets of the body.
inline constexpr double kBottomPad = 150;
inline constexpr double kBottomPadSearching = 94;
inline constexpr double kBottomPadVoicePlate = 218;
// The list.
inline constexpr double kCardSide = 12;
inline constexpr double kCardRadius = 16;
inline constexpr double kCardTop = 2;
inline constexpr double kCardBottom = 10;
inline constexpr double kSpinner = 24;
inline constexpr double kSpinnerPad = 20;
inline constexpr double kEmptyPad = 40;
inline constexpr double kEmptyText = 14;
inline constexpr int kSkeletonRows = 9;
inline constexpr double kSkeletonAvatar = 50;
inline constexpr double kSkeletonRow = 66;
inline constexpr double kPagingSlack = 200;  // ask for more chats this near the end
inline constexpr int kFadeMs = 160;
inline constexpr double kFadeFrom = 0.4;
inline constexpr double kPullToRefresh = 80;  // a pull released past this syncs
inline constexpr double kRefreshStroke = 2.5;
// The archive entry.
inline constexpr double kFoldedEntryHeight = 26;
inline constexpr double kFullEntryHeight = 70;
inline constexpr double kArchiveBox = 50;
inline constexpr int kArchiveFadeMs = 180;
inline constexpr int kArchiveHeightMs = 220;
inline constexpr double kServerRowHeight = 70;
// The chat row.
inline constexpr double kRowPadX = 14;
inline constexpr double kRowAvatarGap = 12;
inline constexpr double kRowTextBottom = 11;
inline constexpr double kNameSize = 15;
inline constexpr double kPreviewSize = 13;
inline constexpr double kTimeSize = 11.5;
inline constexpr double kMutedBell = 13;
inline constexpr double kCheck = 14;
inline constexpr double kPinMark = 14;
inline constexpr double kOnlineDot = 12;
inline constexpr double kOnlineRing = 2.2;
inline constexpr double kBadgeHeight = 20;
inline constexpr double kBadgePadX = 6;
inline constexpr double kBadgeText = 11.5;
inline constexpr double kVerified = 15;
inline constexpr double kLineGap = 3;
// Swipe actions.
inline constexpr double kSwipeOpen = -152;
inline constexpr double kSwipeMin = -182;
inline constexpr double kSwipeThreshold = -76;
inline constexpr double kSwipeFling = 400;
inline constexpr double kSwipeAction = 76;
inline constexpr int kSwipeSnapMs = 190;
inline constexpr double kSwipeIcon = 22;
inline constexpr double kSwipeIconStroke = 1.9;
// The chat peek.
inline constexpr int kPeekMs = 200;
inline constexpr double kPeekScaleFrom = 0.92;
inline constexpr double kPeekCardMax = 380;
inline constexpr double kPeekCardRadius = 20;
inline constexpr double kPeekActionsRadius = 16;
inline constexpr double kPeekSide = 16;
inline constexpr double kPeekTopBottom = 24;
inline constexpr double kPeekGap = 12;
inline constexpr double kPeekBlurSigma = 8;
inline constexpr int kPeekMessages = 30;
// The phone search.
inline constexpr int kPeopleMax = 12;
inline constexpr double kPeopleRowHeight = 92;
inline constexpr double kPersonTile = 68;
inline constexpr double kSegmentsHeight = 42;
inline constexpr double kSegmentsSide = 14;
inline constexpr double kRecentAvatar = 44;

// Fixed colours.
inline constexpr QColor kOnlineDotColor(0x3D, 0xD6, 0x8C);
inline constexpr QColor kDraftMark(0xFF, 0x6B, 0x5E);
inline constexpr QColor kDeleteAction(0xE8, 0x65, 0x7A);
inline constexpr QColor kWhite(255, 255, 255);
inline constexpr QColor kDimDark(255, 255, 255, 122);             // white at 0.48
inline constexpr QColor kFaintDark(255, 255, 255, 97);            // white at 0.38
inline constexpr QColor kLineDark(255, 255, 255, 20);             // white at 0.08
inline constexpr QColor kMutedBadgeDark(255, 255, 255, 41);       // white at 0.16
inline constexpr QColor kMutedBadgeTextDark(255, 255, 255, 153);  // white at 0.6
inline constexpr QColor kPeekBackdrop(0, 0, 0, 102);              // black at 0.4 over the blur
inline constexpr QColor kPeekBackdropPlain(0, 0, 0, 140);         // black at 0.55 without it

}  // namespace mobile_home

#pragma once
// Sizes and durations of the desktop shell, in logical pixels and milliseconds.

#include <cstddef>

namespace shell {
inline constexpr int kWideMinWidth = 720;
inline constexpr int kChatMinWidth = 520;
inline constexpr int kSqueezedListMinWidth = 150;  // the full chat list's narrowest
inline constexpr int kHandleAllowance = 28;        // the resize handle and the gaps around the chat
inline constexpr int kRailMs = 240;
inline constexpr int kRailWidth = 72;  // until the rail sizes itself
inline constexpr double kHandleMinWidth = 6;
inline constexpr int kHandleMinHit = 10;
inline constexpr double kHandleBarIdle = 2;
inline constexpr double kHandleBarActive = 3;
inline constexpr double kHandleInset = 6;
inline constexpr double kHandleRadius = 2;
inline constexpr int kHandleMs = 120;
inline constexpr double kDefaultSidebar = 332;
inline constexpr int kMemberListWidth = 240;
inline constexpr int kWallpaperMaxDecodeWidth = 1600;
inline constexpr double kWallScrimMin = 0.2;
inline constexpr double kWallScrimMax = 0.92;
inline constexpr double kWallLayerFade = 0.6;
// How many painted wallpapers the process keeps for wallpapers made anew at the same size.
inline constexpr std::size_t kKeptWallpapers = 3;
}  // namespace shell

#pragma once
// The icon paths of the call views (24 x 24 view box, stroked).

namespace call_icons {

inline constexpr char kMic[] = "M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3zM5 11a7 7 0 0 0 14 0M12 18v3";
inline constexpr char kCamera[] = "M3 7h12v10H3zM15 10l6-3v10l-6-3";
inline constexpr char kPhone[] =
    "M5 4h4l2 5-2.5 1.5a11 11 0 0 0 5 5L15 13l5 2v4a2 2 0 0 1-2 2A16 16 0 0 1 3 6a2 2 0 0 1 2-2z";
inline constexpr char kScreen[] = "M3 4h18v12H3zM8 20h8M12 16v4";
inline constexpr char kSpeaker[] = "M4 9v6h4l5 4V5L8 9H4zM16 9a4 4 0 0 1 0 6";
inline constexpr char kCross[] = "M6 6l12 12M18 6L6 18";
inline constexpr char kCheck[] = "M5 12.5l4.5 4.5L19 7.5";
inline constexpr char kPlus[] = "M12 5v14M5 12h14";
inline constexpr char kMore[] = "M6 12h.01M12 12h.01M18 12h.01";
// The diagonal that crosses an icon out, from the box's top-left to its bottom-right corner.
inline constexpr char kCrossOut[] = "M2 2L22 22";

}  // namespace call_icons

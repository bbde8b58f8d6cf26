/*
 * Holds SVG path data as compile-time strings that staff_kit.cpp pairs with plate colours. The
 * strings are plain ASCII, which its conversion from Latin-1 relies on. Lower-case commands are
 * relative to the current point and upper-case ones absolute, so moving a shape means changing its
 * absolute coordinates.
 */
#pragma once
// The moderation screens' icons: stroke paths in a 0 0 24 24 box, drawn white on their plates.

namespace staff_icons {

// The circle is two half arcs, from (12,3) to (12,21) and back, because an SVG arc whose ends
// coincide draws nothing.
inline constexpr auto kNoEntry = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM7.5 12h9";
inline constexpr auto kDoNotDisturb = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM5.6 5.6l12.8 12.8";
// The last stroke is 0.3 long and serves as the dot of the exclamation mark.
inline constexpr auto kWarning = "M12 3.5 2.5 20h19L12 3.5zM12 10v4.5M12 17.2v.3";
// Adjacent literals are joined as they stand: without the space that ends the first one, "9" and
// "6" would read as 96.
inline constexpr auto kEyeOff =
    "M3 3l18 18M10.6 6.2A9.9 9.9 0 0 1 12 6c5 0 9 6 9 6a16.6 16.6 0 0 1-2.6 3.2M6.6 7.6C4.3 9.2 3 12 3 12s4 6 9 "
    "6a8.6 8.6 0 0 0 4.4-1.2M9.9 9.9a3 3 0 0 0 4.2 4.2";
inline constexpr auto kLinkOff =
    "M9.5 14.5 8 16a3.5 3.5 0 0 1-5-5l1.5-1.5M14.5 9.5 16 8a3.5 3.5 0 0 1 5 5l-1.5 1.5M8 3v2.5M3 8h2.5M16 "
    "21v-2.5M21 16h-2.5";
inline constexpr auto kLockClosed = "M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3";
// Same body as kLockClosed, but the shackle stops at (15.3, 6.8) and does not come back down to
// the body.
inline constexpr auto kLockOpen = "M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 6.8-1.2";
inline constexpr auto kBin = "M4 7h16M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13M10.5 11v5.5M13.5 11v5.5";
inline constexpr auto kTickCircle = "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM8 12.3l2.7 2.7L16.2 9.5";
inline constexpr auto kReply = "M10 8 5 12.5l5 4.5M5.5 12.5H14a5 5 0 0 1 5 5V19";
inline constexpr auto kHistory = "M3.5 12a8.5 8.5 0 1 0 2.5-6M3.5 4v4h4M12 7.5V12l3 2";
inline constexpr auto kGavel =
    "M13.5 4.5l6 6M11 7l6 6M12.2 5.8 16.8 10.4l-2.4 2.4-4.6-4.6zM11.6 11.2 4.5 18.3a1.2 1.2 0 0 0 1.7 1.7l7.1-7.1M12 "
    "21h8";
inline constexpr auto kBubble = "M4 5.5h16v10H9.5L5 19.5v-4H4z";
inline constexpr auto kPerson = "M12 4a3.8 3.8 0 1 0 0 7.6A3.8 3.8 0 0 0 12 4zM4.5 20a7.5 7.5 0 0 1 15 0";
inline constexpr auto kGroup =
    "M9 5a3.2 3.2 0 1 0 0 6.4A3.2 3.2 0 0 0 9 5zM2.5 19.5a6.5 6.5 0 0 1 13 0M15.5 5.3a3.2 3.2 0 0 1 0 6M17.5 "
    "13.6a6.5 6.5 0 0 1 4 5.9";
// No space is needed at the joint here, since the minus sign starts a new number.
inline constexpr auto kSparkles =
    "M10 3.5l1.6 4.4L16 9.5l-4.4 1.6L10 15.5l-1.6-4.4L4 9.5l4.4-1.6zM17.5 14l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2"
    "-2.2-.8 2.2-.8z";
inline constexpr auto kSupportAgent =
    "M5 13v-1.5a7 7 0 0 1 14 0V13M5 12.5h2.5V17H5zM16.5 12.5H19V17h-2.5zM19 17a3 3 0 0 1-3 3h-3";
inline constexpr auto kFlag = "M5.5 21V4M5.5 4.5h12l-2.5 4 2.5 4h-12";
inline constexpr auto kLockClock =
    "M5 10.5h9M6.5 10.5V7.5a3.5 3.5 0 0 1 6.5-1.8M5 10.5v8.5h6.5M17 12a4.5 4.5 0 1 0 0 9 4.5 4.5 0 0 0 0-9zM17 "
    "14.3v2.4l1.6 1";
inline constexpr auto kRefresh = "M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4v4h-4";
inline constexpr auto kSignOut = "M14 4.5H6v15h8M10.5 12h10M17 8.5l3.5 3.5-3.5 3.5";

}  // namespace staff_icons

/*
 * Holds the guild views' icons as SVG path strings, fixed at compile time, for callers to turn
 * into a QString and hand to an icon painter, as the member rows do with the crown and the clock.
 * In the path data an uppercase command takes absolute coordinates and a lowercase one takes
 * offsets from the current point.
 */
#pragma once
// The icon paths of the guild views (24 x 24 view box, stroked unless noted).

namespace guild_icons {

// Three bars from x 4 to x 20 at y 7, 12 and 17; h16 is an offset, so moving a bar means changing
// its M alone.
inline constexpr char kDrawer[] = "M4 7h16M4 12h16M4 17h16";
inline constexpr char kChats[] = "M5 6h14a2 2 0 0 1 2 2v7a2 2 0 0 1-2 2h-7l-4 3v-3H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z";
inline constexpr char kPlus[] = "M12 5v14M5 12h14";
inline constexpr char kFolderSettings[] = "M4 6h16M4 12h10M4 18h6M17 14l3 3-3 3";
inline constexpr char kChevronDown[] = "M6 9l6 6 6-6";
inline constexpr char kHash[] = "M5 9h14M4 15h14M10 3L8 21M16 3l-2 18";
inline constexpr char kSpeaker[] = "M4 9v6h4l5 4V5L8 9H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11";
inline constexpr char kMegaphone[] =
    "M3 11v2a1 1 0 0 0 1 1h2l6 4V6L6 10H4a1 1 0 0 0-1 1zM15 8a5 5 0 0 1 0 8M7 14l1 5h2";
inline constexpr char kInvite[] =
    "M15 19v-1a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v1M8.5 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM19 8v6M22 11h-6";
inline constexpr char kMembers[] =
    "M17 20v-1a4 4 0 0 0-3-3.9M9 11a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM2 20v-1a4 4 0 0 1 4-4h6a4 4 0 0 1 4 4v1";
inline constexpr char kSettings[] =
    "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 12l2-1-1-3-2 .5-1.5-1.5.5-2-3-1-1 2h-2l-1-2-3 1 .5 2L6 7.5 4 7l-1 3 2 "
    "1v2l-2 1 1 3 2-.5 1.5 1.5-.5 2 3 1 1-2h2l1 2 3-1-.5-2 1.5-1.5 2 .5 1-3-2-1z";
inline constexpr char kAddChannel[] = "M5 9h10M4 15h9M10 3L8 21M18 14v6M15 17h6";
inline constexpr char kAddCategory[] = "M3 7h7l2 2h9v10H3zM12 12v5M9.5 14.5h5";
// The h.01 strokes at x 4 are almost without length, so round line caps turn them into dots beside
// the bars.
inline constexpr char kReorder[] = "M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01";
inline constexpr char kRename[] = "M4 20h4L19 9l-4-4L4 16zM13 7l4 4";
inline constexpr char kPicture[] = "M4 5h16v14H4zM4 15l4-4 5 5 3-3 4 4M15 9h.01";
inline constexpr char kBell[] = "M6 16V11a6 6 0 0 1 12 0v5l2 2H4zM10 20a2 2 0 0 0 4 0";
// Unlike kBell, the right shoulder is left open between 15.5,6.1 and 18,11, and a slash runs from
// 3,3 to 21,21.
inline constexpr char kBellOff[] = "M6 16V11a6 6 0 0 1 9.5-4.9M18 11v5l2 2H4M10 20a2 2 0 0 0 4 0M3 3l18 18";
inline constexpr char kArchive[] = "M3 5h18v4H3zM5 9v10h14V9M10 13h4";
inline constexpr char kDelete[] = "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13";
inline constexpr char kLeave[] = "M15 4h4v16h-4M10 17l-5-5 5-5M5 12h11";
inline constexpr char kPerson[] = "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 20a8 8 0 0 1 16 0";
inline constexpr char kShield[] = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z";
inline constexpr char kTimer[] = "M12 8v5l3 2M10 2h4M12 22a8 8 0 1 0 0-16 8 8 0 0 0 0 16z";
// The same path as kLeave under a second name; a change to the drawing has to be made in both to
// keep them alike.
inline constexpr char kLogout[] = "M15 4h4v16h-4M10 17l-5-5 5-5M5 12h11";
// The slash ends on the circle: 12 - 9 × 0.707 is about 5.6, and 5.6 + 12.8 = 18.4 is the opposite
// point.
inline constexpr char kBlock[] = "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM5.6 5.6l12.8 12.8";
inline constexpr char kAddModerator[] = "M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6zM12 9v6M9 12h6";
inline constexpr char kCheck[] = "M5 12.5l4.5 4.5L19 7.5";
inline constexpr char kCrown[] = "M3 8l4 3 5-6 5 6 4-3-2 10H5L3 8z";  // filled
// The circle is two half arcs, 21,12 to 3,12 and back, because an arc whose ends coincide draws
// nothing.
inline constexpr char kClock[] = "M12 7v5l3 2M21 12a9 9 0 1 1-18 0 9 9 0 0 1 18 0z";

// The shackle stops in the air at 15.5,5, while kLock's comes back down to the body at 16,11.
inline constexpr char kLockOpen[] = "M6 11h12v10H6zM8 11V7a4 4 0 0 1 7.5-2";
inline constexpr char kLock[] = "M6 11h12v10H6zM8 11V7a4 4 0 0 1 8 0v4";
inline constexpr char kTimerOff[] = "M10 2h4M12 8v3M7.5 7.7A8 8 0 0 0 18.3 18.5M19.6 15A8 8 0 0 0 9 6.4M3 3l18 18";
inline constexpr char kServer[] = "M4 4h16v6H4zM4 14h16v6H4zM8 7h.01M8 17h.01";
inline constexpr char kFolder[] = "M3 6h7l2 2h9v11H3z";
inline constexpr char kAtSign[] =
    "M16 12a4 4 0 1 1-8 0 4 4 0 0 1 8 0zM16 12v1.5a2.5 2.5 0 0 0 5 0V12a9 9 0 1 0-3.5 7.1";
inline constexpr char kLink[] =
    "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1";
// kLink's path with the corner-to-corner slash appended.
inline constexpr char kLinkOff[] =
    "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1M3 3l18 18";
inline constexpr char kHistory[] = "M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 7v5l3 3";
inline constexpr char kCross[] = "M18 6 6 18M6 6l12 12";
inline constexpr char kBack[] = "M15 18l-6-6 6-6";

}  // namespace guild_icons

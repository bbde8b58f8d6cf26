#pragma once
// The sizes and fixed colours of the guild dialogs: the name prompts, the danger confirmations,
// the channel and category menus, the move and permissions dialogs and the invite dialog.

#include <QColor>

namespace guild_dialogs_metrics {

inline constexpr double kPromptWidth = 380;  // prompts, confirmations, the permissions dialog
inline constexpr double kMenuWidth = 320;
inline constexpr double kMoveWidth = 340;
inline constexpr double kInviteWidth = 420;
inline constexpr int kInviteInset = 12;  // on top of the frame's padding of 10: 22 in all

inline constexpr double kTitle = 16;
inline constexpr double kBody = 13.5;
inline constexpr double kSubtitle = 13;
inline constexpr double kInviteNote = 12.5;
inline constexpr int kTitleGap = 10;
inline constexpr int kButtonGap = 16;
inline constexpr int kButtonHeight = 40;
inline constexpr double kButtonRadius = 12;
inline constexpr double kButtonText = 14;
inline constexpr double kHoverOpacity = 0.85;

inline constexpr int kLinkHeight = 42;
inline constexpr double kLinkRadius = 12;
inline constexpr double kLinkText = 13.5;
inline constexpr int kCopyWidth = 150;
inline constexpr int kCopiedMs = 1500;

inline constexpr double kCheck = 22;

inline constexpr qint64 kSendMessages = 256;

inline constexpr QColor kRed(0xFF, 0x45, 0x3A);
inline constexpr QColor kBlue(0x0A, 0x84, 0xFF);
inline constexpr QColor kPurple(0xBF, 0x5A, 0xF2);
inline constexpr QColor kCyan(0x40, 0xC8, 0xE0);
inline constexpr QColor kOrange(0xFF, 0x9F, 0x0A);

}  // namespace guild_dialogs_metrics

// The menus' glyphs that the guild icon set lacks (24-unit stroke paths).
namespace guild_dialogs_icons {

inline constexpr char kImageOff[] = "M4 5h16v14H4zM4 15l4-4 5 5 3-3 4 4M3 3l18 18";
inline constexpr char kLock[] = "M6 11h12v9H6zM8.5 11V8a3.5 3.5 0 0 1 7 0v3";
inline constexpr char kMoveToFolder[] = "M3 7h7l2 2h9v10H3zM10 14h6M13.5 11.5L16 14l-2.5 2.5";

}  // namespace guild_dialogs_icons

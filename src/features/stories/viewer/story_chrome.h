#pragma once
// What the story viewer's parts share: the icon paths of the chrome, the footers and the sheets,
// the round chrome button, and a plain text painter for one line on the card.

#include <QColor>
#include <QString>

#include <functional>

class HoverButton;
class QWidget;

namespace story_icons {
inline constexpr const char *kMore = "M5 12h.01M12 12h.01M19 12h.01";
inline constexpr const char *kClose = "M18 6 6 18M6 6l12 12";
inline constexpr const char *kEye = "M1 12s4-7 11-7 11 7 11 7-4 7-11 7-11-7-11-7ZM12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6Z";
inline constexpr const char *kHeart =
    "M20.84 4.61a5.5 5.5 0 0 0-7.78 0L12 5.67l-1.06-1.06a5.5 5.5 0 0 0-7.78 7.78L12 21.23l8.84-8.84a5.5 5.5 0 0 0 "
    "0-7.78Z";
inline constexpr const char *kTrash =
    "M3 6h18M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2m3 0v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6h14Z";
inline constexpr const char *kSend = "M22 2 11 13M22 2l-7 20-4-9-9-4 20-7Z";
}  // namespace story_icons

/// The round icon button of the viewer's chrome: the icon stroked in white, a light hover fill
/// and the click cursor. `name` is read by assistive technology.
HoverButton *storyChromeButton(const QString &iconPath, const QString &name, std::function<void()> onTap,
                               QWidget *parent, double strokeWidth = 2);

/// A text on the card that a parent places: one line with an ellipsis (or up to `maxLines`
/// lines, the last one ellipsised), in a fixed colour; takes no pointer events.
class StoryText;
StoryText *storyText(double px, int weight, QColor color, QWidget *parent, int maxLines = 1);

#pragma once
// The chat-list sidebar's colours: each answers by the theme's darkness, from fixed translucent
// whites and blacks in the dark theme and from theme roles in the light one.

#include "theme/theme_tokens.h"

#include <QColor>

namespace sidebar_colors {

inline QColor white(int alpha) { return QColor(255, 255, 255, alpha); }
inline QColor black(int alpha) { return QColor(0, 0, 0, alpha); }

inline QColor navIcon(const ThemeTokens &t) { return t.isDark() ? white(138) : t.dim; }      // icons, chips, headers
inline QColor navField(const ThemeTokens &t) { return t.isDark() ? white(18) : t.fieldBg; }  // field, chip fill
inline QColor navFg(const ThemeTokens &t) { return t.isDark() ? white(255) : t.text; }       // compose icon
inline QColor navHover(const ThemeTokens &t) { return t.isDark() ? white(15) : black(15); }
inline QColor navPrev(const ThemeTokens &t) { return t.isDark() ? white(117) : t.faint; }     // hint, previews
inline QColor navTime(const ThemeTokens &t) { return t.isDark() ? white(87) : t.faint; }      // times, small icons
inline QColor navActive(const ThemeTokens &t) { return t.isDark() ? white(28) : black(20); }  // the open chat's row

// The search field's selection: the accent at 28 %.
inline QColor selection(const ThemeTokens &t) {
    QColor c = t.accent;
    c.setAlphaF(0.28);
    return c;
}

// The unread pill of a muted chat, and its text.
inline QColor mutedPill() { return white(38); }
inline QColor mutedPillText() { return white(148); }
// The thin frame around the pinned chats.
inline QColor pinnedFrame() { return white(33); }
// "Черновик: " before a draft.
inline QColor draftMark() { return QColor(0xFF, 0x6B, 0x5E); }

}  // namespace sidebar_colors

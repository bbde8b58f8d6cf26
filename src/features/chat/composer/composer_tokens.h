#pragma once
// The theme a composer piece falls back to when it is shown outside a window with an AppState
// (the format menu over a bare widget, a lock rail in a sample): the dark theme, default accent.

#include "theme/theme_tokens.h"

#include <memory>

inline std::shared_ptr<const ThemeTokens> composerFallbackTokens() {
    static const auto tokens =
        std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QString(), 1.0);
    return tokens;
}

/*
 * Views under test read their theme from here: set() replaces the shared tokens before it emits
 * changed(), so listeners already see the new theme, while writing version or reduced directly
 * emits nothing.
 */
#pragma once
// A TokenSource with a settable theme for view tests.

#include "theme/watch_tokens.h"

class FakeTokens : public TokenSource {
public:
    explicit FakeTokens(AppTheme theme = AppTheme::dark) { set(theme); }

    std::shared_ptr<const ThemeTokens> tokens() const override { return current; }
    int localeVersion() const override { return version; }
    bool motionReduced() const override { return reduced; }

    void set(AppTheme theme) {
        current =
            std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0);
        Q_EMIT changed();
    }

    std::shared_ptr<const ThemeTokens> current;
    int version = 0;
    bool reduced = false;
};

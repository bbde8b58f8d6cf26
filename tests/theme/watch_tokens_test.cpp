/*
 * Checks that watchTokens applies the current tokens at once, applies them again only when the
 * tokens or the locale version differ, and stops once the view is destroyed. A fake source holds
 * both values and emits the change signal itself, so the tests need no event loop.
 */
#include "theme/watch_tokens.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace watch_tokens_test {

namespace {

class FakeSource : public TokenSource {
public:
    std::shared_ptr<const ThemeTokens> tokens() const override { return current; }
    int localeVersion() const override { return version; }

    void set(AppTheme theme, int v = 0) {
        // Builds a new object on each call, so an equal set arrives under another pointer and only
        // a comparison by value can tell that nothing changed.
        current =
            std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), theme, 1, QStringLiteral("purple"), 1.0);
        version = v;
        Q_EMIT changed();
    }

    std::shared_ptr<const ThemeTokens> current =
        std::make_shared<const ThemeTokens>(QColor(0x7C, 0x5C, 0xFF), AppTheme::dark, 1, QStringLiteral("purple"), 1.0);
    int version = 0;
};

TEST(WatchTokens, AppliesAtOnceThenOnlyOnTokenOrLocaleChanges) {
    FakeSource source;
    QWidget view;
    QList<AppTheme> applied;
    const auto first = watchTokens(&view, source, [&](const ThemeTokens &t) { applied.append(t.theme); });
    EXPECT_EQ(first, source.current);
    EXPECT_EQ(applied, QList<AppTheme>{AppTheme::dark});

    Q_EMIT source.changed();     // something else of the state changed
    source.set(AppTheme::dark);  // a rebuilt but equal set
    EXPECT_EQ(applied.size(), 1);

    source.set(AppTheme::light);     // theme change
    source.set(AppTheme::light, 1);  // language change
    EXPECT_EQ(applied, (QList<AppTheme>{AppTheme::dark, AppTheme::light, AppTheme::light}));
}

TEST(WatchTokens, StopsWithTheView) {
    FakeSource source;
    int calls = 0;
    {
        QWidget view;
        // This call already applies once, so a final count of 1 means the later change added
        // nothing.
        watchTokens(&view, source, [&](const ThemeTokens &) { ++calls; });
    }
    source.set(AppTheme::light);
    EXPECT_EQ(calls, 1);
}

}  // namespace

}  // namespace watch_tokens_test

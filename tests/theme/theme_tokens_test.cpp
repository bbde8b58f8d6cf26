/*
 * Checks the values ThemeTokens derives from accent, theme, variant, wallpaper name and font
 * scale, and how ThemeTokens::lerp blends two such sets. The first tests build sets through make()
 * and compare them with literal colours and sizes. The lerp tests then rely on those values as end
 * points: colours and sizes move gradually, theme, variant and wallpaper name switch at halfway,
 * and layer or shadow lists of unequal length are padded.
 */
#include "theme/theme_tokens.h"

#include <gtest/gtest.h>

namespace theme_tokens_test {

namespace {

// Expected values below repeat this colour as 0x7C5CFF or are worked out from it, such as both
// accentText colours, so a change here means working them out again.
const QColor kAccent(0x7C, 0x5C, 0xFF);

// Takes the theme first, unlike the constructor, which takes the accent first; a test then names
// just the arguments it is about.
ThemeTokens make(AppTheme theme = AppTheme::dark, int variant = 1, const QString &wall = QStringLiteral("purple"),
                 QColor accent = kAccent, double fontScale = 1.0) {
    return ThemeTokens(accent, theme, variant, wall, fontScale);
}

// The top byte of `rgb` is not read, so six-digit literals work as they are and the opacity comes
// from `alpha` alone.
QColor rgba(QRgb rgb, int alpha = 255) { return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), alpha); }

// Sizes come from the variant limited to 0..2, so -3 gets the sizes of 0 and 7 those of 2, while
// the variant field keeps -3 or 7. The drawer has sizes of its own: at variant 0 it keeps a gap of
// 10 and a radius of 18 where the general ones are 0.
TEST(ThemeTokens, VariantClampsForSizesButIsStoredAsGiven) {
    struct Case {
        int variant;
        double blur, gap, rad, gapDrawer, drawerRad;
    };
    const Case cases[] = {
        {-3, 0, 0, 0, 10, 18},   {0, 0, 0, 0, 10, 18},    {1, 14, 10, 22, 10, 22},
        {2, 24, 16, 26, 16, 26}, {7, 24, 16, 26, 16, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        const ThemeTokens t = make(AppTheme::dark, c.variant);
        EXPECT_EQ(t.variant, c.variant);
        EXPECT_EQ(t.blur, c.blur);
        EXPECT_EQ(t.gap, c.gap);
        EXPECT_EQ(t.rad, c.rad);
        EXPECT_EQ(t.gapDrawer, c.gapDrawer);
        EXPECT_EQ(t.drawerRad, c.drawerRad);
    }
}

TEST(ThemeTokens, ColoursFollowThemeAndAccent) {
    const ThemeTokens dark = make(AppTheme::dark);
    const ThemeTokens light = make(AppTheme::light);
    EXPECT_EQ(dark.text, rgba(0xFFFFFF));
    EXPECT_EQ(light.text, rgba(0x000000));
    EXPECT_EQ(dark.dim, rgba(0xA8A8B2));
    EXPECT_EQ(light.borderHi, rgba(0xD0D0D6));
    EXPECT_EQ(dark.scrim, rgba(0x000000, 153));  // 0.6
    EXPECT_EQ(light.scrim, rgba(0x000000, 89));  // 0.35
    EXPECT_EQ(dark.pillBg, rgba(0x141418));
    EXPECT_EQ(light.search, rgba(0xEDEDF0));
    EXPECT_EQ(light.storyGap, rgba(0xFFFFFF));
    EXPECT_EQ(dark.online, kAccent);
    // Accent derivatives: alpha replaced, or the accent moved towards white / black.
    EXPECT_EQ(dark.accentSoft, rgba(0x7C5CFF, 41));   // 0.16
    EXPECT_EQ(light.accentSoft, rgba(0x7C5CFF, 31));  // 0.12
    // Alphas are shares of 255, rounded: 102 is 0.4, 128 is 0.5 (127.5) and 77 is 0.3 (76.5).
    EXPECT_EQ(dark.accentBord, rgba(0x7C5CFF, 102));
    EXPECT_EQ(dark.coverA, rgba(0x7C5CFF, 128));
    EXPECT_EQ(dark.coverB, rgba(0x7C5CFF, 77));
    // Worked per channel: for dark, red is 124 + 0.3 * (255 - 124) = 163.3, so 163; for light, it
    // is 124 * 0.88 = 109.12, so 109.
    EXPECT_EQ(dark.accentText, QColor(163, 141, 255));  // 30% towards white
    EXPECT_EQ(light.accentText, QColor(109, 81, 224));  // 12% towards black
    // Neither theme has shadows, which is why the shadow test further down has to put one in by
    // hand.
    for (const ThemeTokens *t : {&dark, &light}) {
        EXPECT_TRUE(t->shadow.isEmpty() && t->bigShadow.isEmpty() && t->inputShadow.isEmpty() && t->sendGlow.isEmpty());
    }
}

// The dark theme uses white at fixed alphas, while the light one reuses its faint and dim tokens;
// the hover colour keeps alpha 20 and changes from white to black.
TEST(ThemeTokens, ChromeColours) {
    const ThemeTokens dark = make(AppTheme::dark);
    const ThemeTokens light = make(AppTheme::light);
    EXPECT_EQ(dark.chromeMuted(), QColor(255, 255, 255, 0x8A));
    EXPECT_EQ(dark.chromeIcon(), QColor(255, 255, 255, 0x99));
    EXPECT_EQ(dark.chromeHover(), QColor(255, 255, 255, 20));
    EXPECT_EQ(light.chromeMuted(), light.faint);
    EXPECT_EQ(light.chromeIcon(), light.dim);
    EXPECT_EQ(light.chromeHover(), QColor(0, 0, 0, 20));
}

// Names are matched exactly, case included: "Purple" is as unknown as "sunset" or an empty name.
// An unknown name gets the theme's flat colour, still held as a gradient of two equal colours, and
// no glow.
TEST(ThemeTokens, NamedWallpapersHaveOneGlowAndOthersAreFlat) {
    struct Case {
        const char *wall;
        AppTheme theme;
        QRgb from, to;
        QColor glow;  // invalid: no layer
    };
    const QColor green(0x3D, 0xDC, 0x97);
    const Case cases[] = {
        {"purple", AppTheme::dark, 0x1A1230, 0x08080C, rgba(0x7C5CFF, 87)},
        {"purple", AppTheme::light, 0xE6DCFF, 0xF4F1FA, rgba(0x7C5CFF, 56)},
        {"blue", AppTheme::dark, 0x101828, 0x08080C, rgba(0x5C8CFF, 77)},
        {"pink", AppTheme::light, 0xFFD6E8, 0xFBF4F7, rgba(0xFF5C9E, 46)},
        {"green", AppTheme::dark, 0x0E1C16, 0x08080C, rgba(0x3DDC97, 66)},
        {"green", AppTheme::light, 0xD4F5E4, 0xF3F8F5, rgba(0x3DDC97, 41)},
        {"Purple", AppTheme::dark, 0x08080B, 0x08080B, QColor()},
        {"", AppTheme::light, 0xF3F3F6, 0xF3F3F6, QColor()},
        {"sunset", AppTheme::dark, 0x08080B, 0x08080B, QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wall);
        const ThemeTokens t = make(c.theme, 1, QString::fromUtf8(c.wall));
        ASSERT_EQ(t.wallBase.colors.size(), 2);
        EXPECT_EQ(t.wallBase.colors[0], rgba(c.from));
        EXPECT_EQ(t.wallBase.colors[1], rgba(c.to));
        EXPECT_EQ(t.wallBase.begin, QPointF(-1, -1));
        EXPECT_EQ(t.wallBase.end, QPointF(1, 1));
        // An invalid QColor marks a row without a glow. The loop must move on here, as the checks
        // below index the first layer.
        if (!c.glow.isValid()) {
            EXPECT_TRUE(t.wallLayers.isEmpty());
            continue;
        }
        ASSERT_EQ(t.wallLayers.size(), 1);
        EXPECT_EQ(t.wallLayers[0].color, c.glow);
        EXPECT_EQ(t.wallLayers[0].center, QPointF(-0.4, -0.7));
        EXPECT_DOUBLE_EQ(t.wallLayers[0].radius, 1.15);
    }
    // Only the purple glow follows the accent.
    const QColor orange(0xFF, 0x80, 0x00);
    EXPECT_EQ(make(AppTheme::dark, 1, "purple", orange).wallLayers[0].color, rgba(0xFF8000, 87));
    EXPECT_EQ(make(AppTheme::dark, 1, "blue", orange).wallLayers[0].color, rgba(0x5C8CFF, 77));
}

// A position at or beyond an end gives that end's set, with no extrapolation. The two sets differ
// in all five constructor arguments, and the comparison is of whole sets.
TEST(ThemeTokens, LerpEndsReturnTheSetsThemselves) {
    const ThemeTokens a = make(AppTheme::dark, 0, "purple");
    const ThemeTokens b = make(AppTheme::light, 2, "blue", QColor(0xFF, 0, 0), 1.2);
    EXPECT_EQ(ThemeTokens::lerp(a, b, 0), a);
    EXPECT_EQ(ThemeTokens::lerp(a, b, -0.5), a);
    EXPECT_EQ(ThemeTokens::lerp(a, b, 1), b);
    EXPECT_EQ(ThemeTokens::lerp(a, b, 1.5), b);
}

TEST(ThemeTokens, LerpSwitchesDiscreteValuesAtHalfway) {
    const ThemeTokens a = make(AppTheme::dark, 0, "purple", kAccent, 1.0);
    const ThemeTokens b = make(AppTheme::light, 2, "blue", kAccent, 2.0);

    const ThemeTokens early = ThemeTokens::lerp(a, b, 0.49);
    EXPECT_EQ(early.theme, AppTheme::dark);
    EXPECT_EQ(early.variant, 0);
    EXPECT_EQ(early.wall, "purple");
    EXPECT_EQ(early.text, QColor(130, 130, 130));  // 255 -> 0, 49% of the way
    EXPECT_DOUBLE_EQ(early.fontScale, 1.49);
    // Variant 0 has a blur of 0, yet the set reads 11.76 here: sizes are blended between the two
    // sets and not looked up from the variant.
    EXPECT_DOUBLE_EQ(early.blur, 24 * 0.49);
    // Not re-derived: dark-theme chrome rules still apply to the dark discrete theme, but the
    // stored colours are the interpolated ones.
    EXPECT_EQ(early.panel, lerpColor(a.panel, b.panel, 0.49));

    // Exactly 0.5 already belongs to the second set. Sizes show no jump there: gapDrawer is
    // halfway from 10 to 16.
    const ThemeTokens half = ThemeTokens::lerp(a, b, 0.5);
    EXPECT_EQ(half.theme, AppTheme::light);
    EXPECT_EQ(half.variant, 2);
    EXPECT_EQ(half.wall, "blue");
    EXPECT_DOUBLE_EQ(half.gapDrawer, 13);
}

// The flat wallpaper has no layer to pair with the glow, so the glow is blended with a transparent
// black one at (0, 0) with radius 1. At 0.5 the green channel goes from 220 to 110, alpha from 66
// to 33 and the radius from 1.15 to 1.075.
TEST(ThemeTokens, LerpFadesAGlowTowardsACentredTransparentLayer) {
    const ThemeTokens named = make(AppTheme::dark, 1, "green");
    const ThemeTokens flat = make(AppTheme::dark, 1, "none");
    const ThemeTokens mid = ThemeTokens::lerp(named, flat, 0.5);
    ASSERT_EQ(mid.wallLayers.size(), 1);
    EXPECT_EQ(mid.wallLayers[0].color, QColor(31, 110, 76, 33));  // half way to transparent black
    EXPECT_DOUBLE_EQ(mid.wallLayers[0].center.x(), -0.2);
    EXPECT_DOUBLE_EQ(mid.wallLayers[0].center.y(), -0.35);
    EXPECT_DOUBLE_EQ(mid.wallLayers[0].radius, 1.075);
    // The base gradients cross-fade stop by stop.
    ASSERT_EQ(mid.wallBase.colors.size(), 2);
    EXPECT_EQ(mid.wallBase.colors[0], lerpColor(rgba(0x0E1C16), rgba(0x08080B), 0.5));

    // Padding reaches only the length of the longer list, so two flat wallpapers get no layer,
    // even across themes.
    EXPECT_TRUE(ThemeTokens::lerp(flat, make(AppTheme::light, 1, ""), 0.3).wallLayers.isEmpty());
}

// The missing shadow counts as one of zero offset, blur and spread. Unlike the glow, the colour
// does not darken on its way out: blue stays 255 while alpha goes from 200 to 100.
TEST(ThemeTokens, LerpPadsShadowListsWithFadedZeroShadows) {
    ThemeTokens a = make();
    ThemeTokens b = make();
    EXPECT_TRUE(ThemeTokens::lerp(a, b, 0.5).shadow.isEmpty());

    a.shadow = {BoxShadow{QColor(0, 0, 255, 200), QPointF(0, 8), 20, 2}};
    const QList<BoxShadow> mid = ThemeTokens::lerp(a, b, 0.5).shadow;
    ASSERT_EQ(mid.size(), 1);
    EXPECT_EQ(mid[0].color, QColor(0, 0, 255, 100));
    EXPECT_EQ(mid[0].offset, QPointF(0, 4));
    EXPECT_DOUBLE_EQ(mid[0].blurRadius, 10);
    EXPECT_DOUBLE_EQ(mid[0].spreadRadius, 1);
}

// The name carries the type's prefix, so code that compares or stores it has to use the full text.
TEST(ThemeTokens, ThemeNames) {
    EXPECT_EQ(appThemeName(AppTheme::dark), "AppTheme.dark");
    EXPECT_EQ(appThemeName(AppTheme::light), "AppTheme.light");
}

}  // namespace

}  // namespace theme_tokens_test

/*
 * Derives the theme's colours, sizes and wallpaper from an accent, a theme, a glass variant, a
 * wallpaper name and a font scale. The constructor picks rows from the constant tables and fills
 * the fields in order; later fields read earlier ones, so the order matters. ThemeTokens::lerp
 * blends two finished sets field by field for animated changes, with helpers that pair up lists of
 * unequal length. The chrome colours are not stored but chosen on each call.
 */
#include "theme/theme_tokens.h"

#include <algorithm>

namespace {

struct Sizes {
    double blur, gap, rad;
};

// Glass variants 0 (flat), 1 and 2; the drawer keeps a gap of at least 10 and a radius of at
// least 18 even when the glass is flat.
constexpr Sizes kSizes[3] = {{0, 0, 0}, {14, 10, 22}, {24, 16, 26}};
constexpr double kMinDrawerGap = 10;
constexpr double kMinDrawerRad = 18;

// kDark and kLight fill this by position, so a new member needs its value at the same place in
// both. The colours carry no alpha byte and go through opaque() before use.
struct Palette {
    QRgb text, dim, faint, border, borderHi, hover, titlebar, bubbleIn, panel, panelChat, panelStrong, field, headerBg,
        avatarRing, storyGap, flatWall;
    double scrimAlpha, accentSoftAlpha;
    QRgb accentTextTowards;
    double accentTextAmount;
};

constexpr Palette kDark{0xFFFFFF, 0xA8A8B2, 0x8E8E98, 0x222228, 0x33333B, 0x1E1E25, 0x050507,
                        0x1A1A20, 0x030305, 0x08080B, 0x101014, 0x141418, 0x08080B, 0x222228,
                        0x0C0C0F, 0x08080B, 0.6,      0.16,     0xFFFFFF, 0.3};
constexpr Palette kLight{0x000000, 0x55555C, 0x6E6E76, 0xE2E2E6, 0xD0D0D6, 0xECECF0, 0xFFFFFF,
                         0xE7E7EB, 0xFFFFFF, 0xF7F7F9, 0xFFFFFF, 0xEDEDF0, 0xF7F7F9, 0xE2E2E6,
                         0xFFFFFF, 0xF3F3F6, 0.35,     0.12,     0x000000, 0.12};

struct Wallpaper {
    const char *name;
    QRgb darkFrom, darkTo, lightFrom, lightTo;
    QRgb glow;  // 0 stands for the accent
    double darkAlpha, lightAlpha;
};

// The rows are filled by position as well: name, dark pair, light pair, glow, then the glow's
// alpha in the dark and light themes.
constexpr Wallpaper kWallpapers[] = {
    {"purple", 0x1A1230, 0x08080C, 0xE6DCFF, 0xF4F1FA, 0, 0.34, 0.22},
    {"blue", 0x101828, 0x08080C, 0xD7E4FF, 0xF3F6FB, 0x5C8CFF, 0.3, 0.2},
    {"pink", 0x241018, 0x08080C, 0xFFD6E8, 0xFBF4F7, 0xFF5C9E, 0.28, 0.18},
    {"green", 0x0E1C16, 0x08080C, 0xD4F5E4, 0xF3F8F5, 0x3DDC97, 0.26, 0.16},
};
constexpr QPointF kGlowCenter{-0.4, -0.7};
constexpr double kGlowRadius = 1.15;

QColor opaque(QRgb rgb) { return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb)); }

// Replaces the colour's own alpha rather than scaling it; 0.4 becomes 102.
QColor withAlpha8(QColor c, double alpha) {
    c.setAlpha(std::clamp(qRound(alpha * 255.0), 0, 255));
    return c;
}

// White at `alpha` as the kit has always set it (a float alpha, not rounded to 8 bits).
QColor whiteAt(double alpha) {
    QColor c(255, 255, 255);
    c.setAlphaF(float(alpha));
    return c;
}

// Black with the same fine alpha as whiteAt, so it may differ slightly from the same fraction put
// through withAlpha8.
QColor blackAt(double alpha) {
    QColor c(0, 0, 0);
    c.setAlphaF(float(alpha));
    return c;
}

double lerpReal(double a, double b, double t) { return a + (b - a) * t; }

QList<BoxShadow> lerpShadows(const QList<BoxShadow> &a, const QList<BoxShadow> &b, double t) {
    QList<BoxShadow> out;
    const qsizetype n = std::max(a.size(), b.size());
    out.reserve(n);
    // k is below the longer size, so when one list has no entry k the other does, and borrowing
    // its colour is valid. Only the alpha then fades, without a shift in tint.
    for (qsizetype k = 0; k < n; ++k) {
        // A side without entry k fades in from (or out to) a zero shadow of the other's colour.
        const BoxShadow sa = k < a.size() ? a[k] : BoxShadow{withAlpha8(b[k].color, 0), {}, 0, 0};
        const BoxShadow sb = k < b.size() ? b[k] : BoxShadow{withAlpha8(a[k].color, 0), {}, 0, 0};
        out.append(BoxShadow::lerp(sa, sb, t));
    }
    return out;
}

// A shorter list repeats its last layer, and an empty one stands for a transparent layer. The
// empty test must come first, or the index would be -1.
WallLayer layerOf(const QList<WallLayer> &layers, qsizetype k) {
    if (layers.isEmpty()) return WallLayer{QColor(0, 0, 0, 0), QPointF(0, 0), 1.0};
    return layers[std::min(k, layers.size() - 1)];
}

// Going from the dark purple wallpaper to a flat one, half-way the glow's alpha has dropped from
// 87 to 44, its centre has moved from (-0.4, -0.7) to (-0.2, -0.35) and its radius has shrunk from
// 1.15 to 1.075.
QList<WallLayer> lerpLayers(const QList<WallLayer> &a, const QList<WallLayer> &b, double t) {
    QList<WallLayer> out;
    const qsizetype n = std::max(a.size(), b.size());
    out.reserve(n);
    for (qsizetype k = 0; k < n; ++k) {
        const WallLayer la = layerOf(a, k);
        const WallLayer lb = layerOf(b, k);
        out.append(
            WallLayer{lerpColor(la.color, lb.color, t),
                      QPointF(lerpReal(la.center.x(), lb.center.x(), t), lerpReal(la.center.y(), lb.center.y(), t)),
                      lerpReal(la.radius, lb.radius, t)});
    }
    return out;
}

}  // namespace

QString appThemeName(AppTheme theme) {
    return theme == AppTheme::dark ? QStringLiteral("AppTheme.dark") : QStringLiteral("AppTheme.light");
}

// The blur is kept at 0 or above because a t outside 0..1 could push it below; the spread may be
// negative.
BoxShadow BoxShadow::lerp(const BoxShadow &a, const BoxShadow &b, double t) {
    return BoxShadow{lerpColor(a.color, b.color, t), a.offset + (b.offset - a.offset) * t,
                     std::max(0.0, lerpReal(a.blurRadius, b.blurRadius, t)),
                     lerpReal(a.spreadRadius, b.spreadRadius, t)};
}

ThemeTokens::ThemeTokens(QColor accent_, AppTheme theme_, int variant_, QString wall_, double fontScale_)
    : theme(theme_),
      variant(variant_),
      accent(accent_),
      wall(std::move(wall_)),
      fontScale(fontScale_) {
    const bool dark = theme == AppTheme::dark;
    const Palette &p = dark ? kDark : kLight;

    // Only the table index is clamped: variant 7 uses the last row, yet the field keeps the 7.
    const Sizes &s = kSizes[std::clamp(variant, 0, 2)];
    blur = s.blur;
    gap = s.gap;
    rad = s.rad;
    // Variant 1 gets a drawer gap of 10 and a radius of 22; flat glass gets 10 and 18.
    gapDrawer = std::max(gap, kMinDrawerGap);
    drawerRad = std::max(rad, kMinDrawerRad);

    text = opaque(p.text);
    dim = opaque(p.dim);
    faint = opaque(p.faint);
    border = opaque(p.border);
    borderHi = opaque(p.borderHi);
    hover = opaque(p.hover);
    online = accent;
    scrim = withAlpha8(QColor(0, 0, 0), p.scrimAlpha);
    titlebar = opaque(p.titlebar);
    bubbleIn = opaque(p.bubbleIn);
    // Moves the accent towards white in the dark theme and towards black in the light one, for
    // contrast with the ground. An accent channel of 92 becomes 141 in the dark theme.
    accentText = lerpColor(accent, opaque(p.accentTextTowards), p.accentTextAmount);
    panel = opaque(p.panel);
    panelChat = opaque(p.panelChat);
    panelStrong = opaque(p.panelStrong);
    // Five roles share one colour here but stay separate fields, each blended by itself in lerp.
    cardBg = fieldBg = search = inputBg = pillBg = opaque(p.field);
    headerBg = opaque(p.headerBg);
    avatarRing = opaque(p.avatarRing);
    storyGap = opaque(p.storyGap);
    accentSoft = withAlpha8(accent, p.accentSoftAlpha);
    accentBord = withAlpha8(accent, 0.4);
    coverA = withAlpha8(accent, 0.5);
    coverB = withAlpha8(accent, 0.3);

    // The light side of the kit roles reuses cardBg, border and dim, so these must already be set.
    kitSurface = dark ? whiteAt(0.07) : cardBg;
    kitHairline = dark ? whiteAt(0.09) : border;
    kitSoftText = dark ? whiteAt(0.5) : dim;
    kitChevron = dark ? whiteAt(0.3) : QColor(0, 0, 0, 77);
    kitPressFill = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    kitSwitchOff = dark ? QColor(0x39, 0x39, 0x3D) : QColor(0xE5, 0xE5, 0xEA);
    kitSegmentTrack = dark ? whiteAt(0.12) : QColor(0, 0, 0, 20);
    kitSegmentThumb = dark ? QColor(0x5A, 0x5A, 0x62) : QColor(255, 255, 255);
    kitSliderTrack = dark ? QColor(255, 255, 255, 41) : blackAt(0.12);

    // Shadow lists stay empty in every theme and variant: decorations given them draw nothing.

    const Wallpaper *named = nullptr;
    // The name must match exactly, case included; otherwise `named` stays null and the wall is
    // flat. The pointer refers into the constant table, so it stays valid after the loop.
    for (const Wallpaper &w : kWallpapers) {
        if (wall == QLatin1String(w.name)) named = &w;
    }
    wallBase.begin = QPointF(-1, -1);
    wallBase.end = QPointF(1, 1);
    if (!named) {
        // Two equal colours rather than one, matching the two of a named wallpaper, so both kinds
        // have stops at 0 and 1 when blended.
        wallBase.colors = {opaque(p.flatWall), opaque(p.flatWall)};
    } else {
        wallBase.colors = {opaque(dark ? named->darkFrom : named->lightFrom),
                           opaque(dark ? named->darkTo : named->lightTo)};
        // Of the table's wallpapers only purple has a zero glow and so follows the accent. A pure
        // black glow can't be expressed this way.
        const QColor glow = named->glow ? opaque(named->glow) : accent;
        wallLayers = {
            WallLayer{withAlpha8(glow, dark ? named->darkAlpha : named->lightAlpha), kGlowCenter, kGlowRadius}};
    }
}

ThemeTokens ThemeTokens::lerp(const ThemeTokens &a, const ThemeTokens &b, double t) {
    // The ends return the given set itself, so a finished animation has its exact values,
    // including the fine alphas that lerpColor would round to 8 bits.
    if (t <= 0) return a;
    if (t >= 1) return b;
    // Theme, variant and wallpaper name have no values in between, so they switch together
    // half-way; at exactly 0.5 they are already b's.
    const ThemeTokens &discrete = t < 0.5 ? a : b;
    ThemeTokens r;
    r.theme = discrete.theme;
    r.variant = discrete.variant;
    r.wall = discrete.wall;
    r.accent = lerpColor(a.accent, b.accent, t);
    r.fontScale = lerpReal(a.fontScale, b.fontScale, t);

    const auto c = [&](QColor ThemeTokens::*m) { r.*m = lerpColor(a.*m, b.*m, t); };
    // r starts default-constructed, so a colour field left out of this list would keep its default
    // during an animation and jump at the end. The same goes for the lists of sizes and shadows
    // below.
    for (auto m : {&ThemeTokens::text,
                   &ThemeTokens::dim,
                   &ThemeTokens::faint,
                   &ThemeTokens::border,
                   &ThemeTokens::borderHi,
                   &ThemeTokens::hover,
                   &ThemeTokens::online,
                   &ThemeTokens::scrim,
                   &ThemeTokens::titlebar,
                   &ThemeTokens::bubbleIn,
                   &ThemeTokens::panel,
                   &ThemeTokens::panelChat,
                   &ThemeTokens::panelStrong,
                   &ThemeTokens::cardBg,
                   &ThemeTokens::fieldBg,
                   &ThemeTokens::search,
                   &ThemeTokens::inputBg,
                   &ThemeTokens::headerBg,
                   &ThemeTokens::pillBg,
                   &ThemeTokens::accentSoft,
                   &ThemeTokens::accentBord,
                   &ThemeTokens::coverA,
                   &ThemeTokens::coverB,
                   &ThemeTokens::avatarRing,
                   &ThemeTokens::storyGap,
                   &ThemeTokens::accentText,
                   &ThemeTokens::kitSurface,
                   &ThemeTokens::kitHairline,
                   &ThemeTokens::kitSoftText,
                   &ThemeTokens::kitChevron,
                   &ThemeTokens::kitPressFill,
                   &ThemeTokens::kitSwitchOff,
                   &ThemeTokens::kitSegmentTrack,
                   &ThemeTokens::kitSegmentThumb,
                   &ThemeTokens::kitSliderTrack})
        c(m);
    for (auto m :
         {&ThemeTokens::blur, &ThemeTokens::gap, &ThemeTokens::gapDrawer, &ThemeTokens::rad, &ThemeTokens::drawerRad})
        r.*m = lerpReal(a.*m, b.*m, t);
    for (auto m : {&ThemeTokens::shadow, &ThemeTokens::bigShadow, &ThemeTokens::inputShadow, &ThemeTokens::sendGlow})
        r.*m = lerpShadows(a.*m, b.*m, t);
    // The blended wall carries explicit stops where the constructor leaves them empty, so it can
    // look the same as a constructed one without comparing equal.
    r.wallBase = LinearGradient::lerp(a.wallBase, b.wallBase, t);
    r.wallLayers = lerpLayers(a.wallLayers, b.wallLayers, t);
    return r;
}

// In the dark theme a white at about 54 % opacity, which lets the surface behind show through; the
// light theme takes the palette's opaque grey.
QColor ThemeTokens::chromeMuted() const { return isDark() ? QColor(255, 255, 255, 0x8A) : faint; }

// Stronger than chromeMuted: 0x99 is 60 % opacity.
QColor ThemeTokens::chromeIcon() const { return isDark() ? QColor(255, 255, 255, 0x99) : dim; }

// Both themes use the same alpha of 20, about 8 %: white lightens a dark ground and black darkens
// a light one.
QColor ThemeTokens::chromeHover() const { return isDark() ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20); }

#pragma once
// ThemeTokens: the one set of visual values every view reads (colours, glass sizes, shadows,
// wallpaper), derived from five appearance inputs. The window's state builds and caches sets;
// during an animated appearance change it hands out ThemeTokens::lerp of the old and new set.
//
// A set is immutable once built: it is shared as std::shared_ptr<const ThemeTokens> and read as
// const ThemeTokens&. Views read colours in paint and never keep them in members.

#include "theme/linear_gradient.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

enum class AppTheme { dark, light };

/// The text form of a theme: "AppTheme.dark" or "AppTheme.light".
QString appThemeName(AppTheme theme);

struct BoxShadow {
    QColor color;
    QPointF offset;
    double blurRadius = 0.0;
    double spreadRadius = 0.0;

    /// Offsets, radii and colour move linearly; the blur never drops below 0.
    static BoxShadow lerp(const BoxShadow &a, const BoxShadow &b, double t);
    bool operator==(const BoxShadow &) const = default;
};

/// A radial glow over the wallpaper base, painted from `color` at stop 0 to the same colour at
/// alpha 0 at stop 0.6, over the base and in list order.
struct WallLayer {
    QColor color;
    QPointF center;       // alignment in the unit square, -1..1 on both axes
    double radius = 1.0;  // fraction of the shorter side of the painted box

    bool operator==(const WallLayer &) const = default;
};

struct ThemeTokens {
    /// Derives every value from the five inputs. `variant` is stored as given and clamped to
    /// 0..2 for the sizes; `wall` names a wallpaper ("purple", "blue", "pink", "green", exact
    /// spelling), any other text gives the flat one.
    ThemeTokens(QColor accent, AppTheme theme, int variant, QString wall, double fontScale);

    /// The set between `a` and `b` at `t`: `a` itself for t <= 0, `b` itself for t >= 1.
    /// Theme, variant and wallpaper name switch to b's at t = 0.5; colours, sizes, shadows and
    /// the wallpaper interpolate. The result is not re-derived from its inputs.
    static ThemeTokens lerp(const ThemeTokens &a, const ThemeTokens &b, double t);

    /// Title-bar colours, computed on each read.
    QColor chromeMuted() const;
    QColor chromeIcon() const;
    QColor chromeHover() const;

    bool isDark() const { return theme == AppTheme::dark; }

    bool operator==(const ThemeTokens &) const = default;

    // The five inputs, stored unchanged.
    AppTheme theme = AppTheme::dark;
    int variant = 0;
    QColor accent;
    QString wall;
    double fontScale = 1.0;  // views multiply their base text sizes by it

    QColor text, dim, faint, border, borderHi, hover, online, scrim, titlebar, bubbleIn;

    // Logical pixels.
    double blur = 0, gap = 0, gapDrawer = 0, rad = 0, drawerRad = 0;

    QColor panel, panelChat, panelStrong, cardBg, fieldBg, search, inputBg, headerBg, pillBg, accentSoft, accentBord,
        coverA, coverB, avatarRing, storyGap, accentText;

    QList<BoxShadow> shadow, bigShadow, inputShadow, sendGlow;

    // The settings kit: card surface, hairlines, secondary text, chevrons, the pressed fill,
    // the switch's off track, the segmented choice's track and thumb, the slider's track.
    QColor kitSurface, kitHairline, kitSoftText, kitChevron, kitPressFill, kitSwitchOff, kitSegmentTrack,
        kitSegmentThumb, kitSliderTrack;

    LinearGradient wallBase;  // top-left to bottom-right
    QList<WallLayer> wallLayers;

private:
    ThemeTokens() = default;
};

#pragma once
// The window's glass settings: the user's transparency, the switches that turn live blur off
// (reduce motion and the adaptive-quality governor), and the custom wallpaper image with its
// scrim; plus the rules that turn them into plate colours and alphas. One GlassSettings per
// window, written by the window's state (appearance operations) and by the quality governor;
// glass views only read it. UI thread only.

#include <QColor>
#include <QObject>
#include <QString>

struct ThemeTokens;

inline constexpr double kDefaultGlassTransparency = 0.25;
inline constexpr double kDefaultWallScrim = 0.72;

/// 1 - t x (1 - x): t is the transparency clamped to 0..1, x is 0.5 with live blur, 0.62 without.
double glassPlateAlpha(double transparency, bool liveBlur);
/// A requested fill alpha > 0 clamped to 0.55..1; otherwise 0.8 with live blur, 0.92 without.
double glassFillAlpha(double requested, bool liveBlur);
/// The plate colour: #141419 in the dark theme, white in the light one, at `alpha`.
QColor glassPlateColor(bool dark, double alpha);

class GlassSettings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Stored as given; the rules clamp it to 0..1.
    double transparency() const { return _transparency; }
    void setTransparency(double transparency);

    /// Kept equal to the user's reduce-motion setting.
    bool blurOff() const { return _blurOff; }
    void setBlurOff(bool off);
    /// The adaptive-quality governor's blur switch (low power).
    bool lowPower() const { return _lowPower; }
    void setLowPower(bool lowPower);

    /// True unless blur is off for either reason.
    bool useLiveBlur() const { return !_blurOff && !_lowPower; }
    double plateAlpha() const { return glassPlateAlpha(_transparency, useLiveBlur()); }
    double fillAlpha(double requested = 0) const { return glassFillAlpha(requested, useLiveBlur()); }
    /// Fully opaque without live blur, else at max(plateAlpha, 0.8).
    QColor plateReadable(bool dark) const;
    /// The tokens' glass plate: glassPlateColor(tokens are dark, plateAlpha).
    QColor glassPlate(const ThemeTokens &tokens) const;

    /// Stored path or address of a custom wallpaper image; empty = none.
    const QString &wallImageUrl() const { return _wallImageUrl; }
    void setWallImageUrl(const QString &url);
    /// Darkness of the scrim over a custom wallpaper, clamped to 0.2..0.92 on read.
    double wallScrim() const;
    void setWallScrim(double scrim);

Q_SIGNALS:
    void transparencyChanged();
    void blurChanged();
    void wallImageChanged();

private:
    double _transparency = kDefaultGlassTransparency;
    bool _blurOff = false;
    bool _lowPower = false;
    QString _wallImageUrl;
    double _wallScrim = kDefaultWallScrim;
};

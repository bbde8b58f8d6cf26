#pragma once
// The one text style of every screen: ts() builds it from a colour and a few named values, with
// the family "Inter" and the fallback families of kFontFallback.

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

/// Tried in order after "Inter": flag glyphs, the Windows text and colour-emoji faces, the colour
/// emoji of Linux desktops, then the system faces.
extern const QStringList kFontFallback;

/// The phone layout's fallback families, tried in order after "Inter".
extern const QStringList kMobileFallback;

struct TextStyle {
    QColor color;
    double size = 13.5;  // logical pixels
    int weight = 400;
    std::optional<double> letterSpacing = std::nullopt;  // logical pixels; none = the font's own
    std::optional<double> height = std::nullopt;         // line height as a multiple of the size
    /// The families tried after "Inter"; empty means kFontFallback.
    QStringList fallback = {};

    /// The font: "Inter" with `fallback`, at `size` logical pixels, `weight` and
    /// `letterSpacing`; no decoration.
    QFont font() const;

    bool operator==(const TextStyle &) const = default;
};

struct TextStyleArgs {
    double size = 13.5;
    int weight = 400;
    // Explicit initialisers keep callers that name only some fields free of
    // -Wmissing-field-initializers.
    std::optional<double> letterSpacing = std::nullopt;
    std::optional<double> height = std::nullopt;
};

/// The text style of the system, e.g. ts(tokens.dim, {.size = 12, .weight = 600}).
TextStyle ts(const QColor &color, const TextStyleArgs &args = {});

struct MobileTextArgs {
    double size = 14;
    int weight = 400;
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
};

struct MobileTextExtras {
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
};

/// The phone layout's text style: ts() with kMobileFallback and a default size of 14.
TextStyle mts(const QColor &color, const MobileTextArgs &args = {});
/// mts() with the weight and size given in that order.
TextStyle mtsH(const QColor &color, int weight, double size, const MobileTextExtras &extras = {});

/// The font of ts() at `size` and `weight`, for measuring and drawing where the colour is set apart.
QFont textFont(double size, int weight = 400);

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

struct TextStyle {
    QColor color;
    double size = 13.5;  // logical pixels
    int weight = 400;
    std::optional<double> letterSpacing = std::nullopt;  // logical pixels; none = the font's own
    std::optional<double> height = std::nullopt;         // line height as a multiple of the size

    /// The font: "Inter" with kFontFallback, at `size` logical pixels, `weight` and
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

/// The font of ts() at `size` and `weight`, for measuring and drawing where the colour is set apart.
QFont textFont(double size, int weight = 400);

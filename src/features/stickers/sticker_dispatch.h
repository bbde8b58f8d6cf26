#pragma once
// The pure rules of the sticker drawing (see stickers.h for the renderer that follows them).

#include "models/sticker.h"

#include <QString>
#include <QStringView>

namespace stickers {

/// How a sticker is drawn, from its format and data.
enum class Drawing { fallback, glyph, svg, lottie, raster, hostedSvg, hostedLottie, hostedRaster };

/// The dispatch: empty data → fallback; "svg", "lottie" and "image" by their names (a hosted
/// reference → the hosted form); any other format → SVG when it is not "emoji" and the data
/// begins "<" after white space, else the glyph.
Drawing drawingOf(const CustomSticker &sticker);
/// round(dpr × box), halves away from zero, clamped to 32..256 device pixels.
int decodeSize(double box, double dpr);
/// The Base64 of an inline raster: what follows the first comma of a data address, trimmed.
QStringView base64Of(QStringView data);

inline constexpr qsizetype kMaxLottieBytes = 2 * 1024 * 1024;
inline constexpr qsizetype kMaxSvgBytes = 1024 * 1024;
inline constexpr int kImageBytesEntries = 64;
inline constexpr int kCompositionEntries = 160;
inline constexpr qint64 kFrameCacheBytes = 50'000'000;
inline constexpr int kRetryStepMs = 600;

}  // namespace stickers

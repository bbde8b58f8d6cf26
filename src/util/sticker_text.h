#pragma once
// The text of an SVG or Lottie sticker file: its bytes read as UTF-8 (malformed sequences
// replaced), a gzip ".tgs" Lottie file inflated first. The import of sticker files, the sticker
// creation dialog, the custom emoji dialog and the sticker bot read files through it, so a ".tgs"
// never reaches a renderer as gzip bytes. Bounded: inflating stops at the Lottie cap.

#include <QByteArray>
#include <QString>

#include <optional>

namespace sticker_text {

/// The largest texts a renderer parses; larger ones are refused on the way in.
inline constexpr qsizetype kMaxLottieBytes = 2 * 1024 * 1024;
inline constexpr qsizetype kMaxSvgBytes = 1024 * 1024;

/// The gzip magic 0x1F 0x8B at 0..1.
bool isGzip(const QByteArray &bytes);
/// The content of a gzip stream, at most `limit` bytes; nothing when the stream is damaged,
/// truncated or inflates beyond the limit.
std::optional<QByteArray> inflateCapped(const QByteArray &bytes, qsizetype limit);
/// The bytes a Lottie file stands for: gzip inflated (at most kMaxLottieBytes), anything else
/// as it is; nothing for a broken gzip stream.
std::optional<QByteArray> lottieBytes(const QByteArray &bytes);
/// The UTF-8 text of a Lottie file (inflated when gzip), untrimmed; nothing for a broken gzip.
std::optional<QString> lottieText(const QByteArray &bytes);

}  // namespace sticker_text

#pragma once
// Raster pictures that become stickers or custom emoji are stored inline, so they are brought to
// one of two drawable formats first: GIF kept as it is (its animation survives) and everything
// else re-encoded as PNG. Photos in HEIC or HEIF are turned into JPEG before the photo path
// compresses them. Nothing here throws: unusable input gives nothing.
//
// The input comes from files the user picked or stickers another user sent, so it is bounded
// before any decoder sees it: at most 16 MiB of bytes and 4096 pixels a side (read from the
// header), and the decoders run under an allocation limit.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

struct StickerRaster {
    QByteArray bytes;
    QString ext;  // "gif" or "png"

    bool operator==(const StickerRaster &) const = default;
};

namespace sticker_raster {
inline constexpr qsizetype kMaxInputBytes = 16 * 1024 * 1024;
inline constexpr int kMaxSide = 4096;
/// The decoders' allocation limit in MiB (a 4096 × 4096 RGBA picture is 64 MiB).
inline constexpr int kAllocationLimitMb = 96;

/// "GIF" at 0..2.
bool isGif(const QByteArray &bytes);
/// 0x89 "PNG" at 0..3 (the rest of the PNG signature is not looked at).
bool isPng(const QByteArray &bytes);
/// "ftyp" at 4..7 and one of the brands "heic", "heix", "heif", "mif1", "msf1" at 8..11.
bool isHeic(const QByteArray &bytes);
/// Whether `bytes` are within the byte cap and, where the header tells a size, within 4096
/// pixels a side. Reads only the header.
bool withinLimits(const QByteArray &bytes);

/// The work of normalizeStickerRaster on the calling thread (the worker and the fuzzer call it).
std::optional<StickerRaster> normalizeNow(const QByteArray &bytes);
/// The work of heicToJpeg on the calling thread.
std::optional<QByteArray> heicToJpegNow(const QByteArray &bytes);
}  // namespace sticker_raster

/// GIF and PNG input back unchanged (with "gif" or "png"); any other picture a decoder reads
/// comes back as PNG; empty, oversized or undecodable input gives nothing. Decodes on a worker.
QCoro::Task<std::optional<StickerRaster>> normalizeStickerRaster(QByteArray bytes);
/// JPEG (quality 85) of a HEIC or HEIF picture; nothing for other input or when no decoder here
/// reads HEIC. Decodes on a worker.
QCoro::Task<std::optional<QByteArray>> heicToJpeg(QByteArray bytes);
/// True when the lower-cased name ends ".heic" or ".heif"; otherwise, when there are bytes,
/// whether they carry a HEIC or HEIF file type.
bool looksLikeHeic(const std::optional<QByteArray> &bytes, const QString &name);

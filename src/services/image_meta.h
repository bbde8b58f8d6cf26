#pragma once
// The byte-level rules of the upload pipeline that decode nothing: metadata stripping of JPEG and
// PNG files, the JPEG frame size, the GIF header, and what is read from ffmpeg's log or refused
// as its input. Pure functions over QtCore only (the fuzz build links them alone).

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

/// The duration in ffmpeg's log ("Duration: 00:02:05.31" → "2:05"); empty without one.
QString durationFromFfmpegLog(const QString &log);
/// Whether the bytes are an HLS playlist or a concat list, which ffmpeg would follow.
bool looksLikeMediaList(const QByteArray &bytes);
/// `ext` in lower case when it is 1 to 8 of [a-z0-9], else "bin": the only part of a temporary
/// file's name that comes from outside.
QString safeTempExt(const QString &ext);

/// For "jpg", "jpeg" and "png" (any case) the bytes without their metadata; anything else, and
/// anything the filter does not accept, unchanged.
QByteArray stripImageMetadata(const QByteArray &bytes, const QString &ext);
std::optional<QByteArray> _stripPng(const QByteArray &bytes);
std::optional<QByteArray> _stripJpeg(const QByteArray &bytes);
/// The pixel size of a JPEG from its frame header.
std::optional<std::pair<int, int>> jpegDimensions(const QByteArray &bytes);
/// At least 10 bytes beginning "GIF87a" or "GIF89a".
bool isGifBytes(const QByteArray &bytes);
/// The GIF's logical screen size (little-endian width and height after the signature); 0 × 0
/// for fewer than 10 bytes.
std::pair<int, int> gifLogicalSize(const QByteArray &bytes);

#pragma once
// Whether a file the user picked or dropped is a picture the app can show as a photo.

#include <QByteArray>
#include <QString>

#include <optional>

/// True for an "image/" MIME type other than SVG, TIFF and DNG; false for a "video/" one;
/// otherwise true when the name's extension is jpg, jpeg, png, gif, webp, bmp, heic or heif, or
/// the bytes begin like a JPEG, PNG, GIF, BMP or WebP file.
bool looksLikeImage(const std::optional<QByteArray> &bytes, const std::optional<QString> &mime, const QString &name);

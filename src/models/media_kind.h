#pragma once
// Pure rules about the kind of a picked file: whether it is a picture, which extension its
// upload names, which audio type its name implies. The state and the views share them.

#include "models/message_media.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// A picture: an image type other than SVG, TIFF and DNG, a photo extension, or bytes of a
/// known raster format; never a video type or a video, TIFF or DNG extension.
bool looksLikeImage(const QByteArray &bytes, const std::optional<QString> &mime, const QString &name);
/// The lower-cased extension of the file's name, else one implied by its MIME type, else "bin".
QString uploadExtFor(const MediaFile &file);
/// The given MIME type when not empty, else the audio type the name's extension implies.
std::optional<QString> inferredAudioMime(const QString &name, const std::optional<QString> &mime);
/// An audio MIME type, or an extension MP3, M4A, AAC, FLAC, OGG, OPUS, WAV, WMA, AIFF or ALAC.
bool isAudioFile(const MediaFile &file);

#pragma once
// Making photos and videos ready to send: photos re-encoded on a worker with their longer side
// at most 2560 pixels, videos transcoded by the external ffmpeg to at most 848 pixels wide with a
// poster frame and the duration, and a byte-level filter that drops the metadata of JPEG and PNG
// files (location, camera data, comments, time stamps) without decoding the picture.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "services/image_meta.h"
#include "services/presigned_upload.h"  // UploadCancel

inline constexpr int kCompressMaxSide = 2560;
inline constexpr int kCompressQuality = 92;

struct CompressedImage {
    QByteArray bytes{};
    int width = 0;  // 0 when the source could not be decoded
    int height = 0;
    std::optional<QString> ext{};  // "jpg" or "png"; none: the source passed through unchanged
};

struct PreparedVideo {
    QByteArray bytes{};  // the transcoded MP4, or the source unchanged
    std::optional<QByteArray> poster{};
    int width = 0;  // of the poster; 0 when unknown
    int height = 0;
    QString duration{};       // "m:ss" or "h:mm:ss"; empty when unknown
    bool transcoded = false;  // false: `bytes` is the source as given
};

/// How video preparation reaches ffmpeg. The defaults find the program and wait up to ten
/// minutes per run; tests point `program` at a fake.
struct VideoPrepEnv {
    QString program{};  // empty: _ffmpegPath()
    std::chrono::milliseconds runLimit{600'000};
};

/// The photo made smaller off the UI thread: decoded with its stored orientation applied,
/// scaled to at most 2560 on its longer side, PNG when a pixel is translucent, else JPEG 92.
/// An undecodable source comes back unchanged with size 0 × 0 and no extension.
QCoro::Task<CompressedImage> compressImage(QByteArray bytes);
CompressedImage _compressImageSync(QByteArray bytes, int maxSide = kCompressMaxSide, int quality = kCompressQuality);

/// The video transcoded by ffmpeg in a private folder of its own, with a poster of its first
/// frame; the source unchanged when ffmpeg is missing or fails, or when the source is a playlist
/// or a concat list. A cancel of `cancel` (or the run limit) kills the running ffmpeg.
QCoro::Task<PreparedVideo> prepareVideo(QByteArray bytes, QString ext,
                                        std::optional<UploadCancel> cancel = std::nullopt, VideoPrepEnv env = {});

/// "ffmpeg" next to the running program when it is there, else the bare name (the search path).
QString _ffmpegPath();
/// mp4, mov, webm, m4v, avi, mkv, 3gp, mpeg, mpg, wmv, flv, ogv, ts (any case).
bool isVideoExt(const QString &ext);

#pragma once
// The artwork of a published activity: Base64 text that another user's client chose, bounded
// before it is decoded, and its picture decoded off the UI thread to cover a square.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace activityart {

inline constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

/// The artwork's bytes; none when the text is empty, not strict Base64 or decodes past 2 MiB.
std::optional<QByteArray> bytesOf(const QString &art);

/// The picture scaled so that it covers a `pixels` square (its shorter side fits), decoded with
/// QImageReader under a 64 MiB allocation limit; a null image when the bytes are no picture.
QImage decodeCovering(QByteArray bytes, int pixels);

/// Decodes `bytes` on a worker and hands the picture to `done` on `context`'s thread, unless
/// `context` is gone by then.
void decodeCoveringLater(QByteArray bytes, int pixels, QObject *context, std::function<void(const QImage &)> done);

}  // namespace activityart

/*
 * Turns artwork text into a picture in two separate steps. bytesOf bounds and decodes the text,
 * and its result can go to decodeCovering directly or through decodeCoveringLater, which runs the
 * same function on the thread pool and reports back through a future watcher.
 */
#include "util/activity_art.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QObject>
#include <QtConcurrent>

#include <algorithm>

namespace activityart {

std::optional<QByteArray> bytesOf(const QString &art) {
    // The longest Base64 text for 2097152 bytes is 699051 groups of four, 2796204 characters,
    // which is exactly this limit, so longer text is refused before any decoding.
    if (art.isEmpty() || art.size() > kMaxBytes / 3 * 4 + 4) return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(art.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxBytes) return std::nullopt;
    return decoded.decoded;
}

QImage decodeCovering(QByteArray bytes, int pixels) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(64);  // MiB: a cover of a few megapixels at most
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        // Dividing by the shorter side makes the picture cover the square: 1200x600 for 300 pixels
        // gives 0.5, so 600x300.
        const double scale = double(pixels) / std::min(size.width(), size.height());
        reader.setScaledSize(QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale))));
    }
    return reader.read();
}

void decodeCoveringLater(QByteArray bytes, int pixels, QObject *context, std::function<void(const QImage &)> done) {
    auto *watcher = new QFutureWatcher<QImage>(context);
    QObject::connect(watcher, &QFutureWatcher<QImage>::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // Set only after the connection, so a quick decode cannot finish unnoticed.
    watcher->setFuture(QtConcurrent::run(decodeCovering, std::move(bytes), pixels));
}

}  // namespace activityart

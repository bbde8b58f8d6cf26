/*
 * Cuts the largest centred box of an asked aspect out of a picture and tells image formats apart
 * by their first bytes.
 */
#include "features/auth/photo_crop.h"

#include <QBuffer>
#include <QImage>

QCoro::Task<std::optional<QByteArray>> showPhotoCrop(QWidget *, QByteArray bytes, bool, double aspect) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull() || aspect <= 0) co_return std::nullopt;
    // The largest centred box of the asked aspect.
    int w = image.width(), h = image.height();
    // At aspect 1 a 400 × 300 picture takes this branch: w becomes 300 and the copy starts at (50,
    // 0).
    if (w > h * aspect) w = int(h * aspect);
    else h = int(w / aspect);
    const QImage cropped = image.copy((image.width() - w) / 2, (image.height() - h) / 2, w, h);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!cropped.save(&buffer, "JPEG", 90)) co_return std::nullopt;
    co_return out;
}

QString imageExtFor(const QByteArray &bytes) {
    if (bytes.startsWith("\x89PNG")) return QStringLiteral("png");
    if (bytes.startsWith("GIF8")) return QStringLiteral("gif");
    // Other formats share the RIFF wrapper, so the tag at offset 8 decides.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("webp");
    return QStringLiteral("jpg");
}

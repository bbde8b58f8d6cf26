/*
 * Turns a text into a matrix of dark and light modules with libqrencode and paints such a matrix
 * into an image. encodeQr copies the encoder's result into a QrMatrix and frees the original, so
 * callers hold no library memory. renderQrPicture lays the matrix out in logical pixels on an
 * image allocated in device pixels, and asks isQrFinderModule which colour a dark module gets.
 */
#include "widgets/qr_code.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <cmath>

namespace {

QRecLevel levelOf(QrEcc ecc) {
    switch (ecc) {
    case QrEcc::low: return QR_ECLEVEL_L;
    case QrEcc::medium: return QR_ECLEVEL_M;
    case QrEcc::quartile: return QR_ECLEVEL_Q;
    case QrEcc::high: return QR_ECLEVEL_H;
    }
    return QR_ECLEVEL_M;
}

constexpr int kFinder = 7;

}  // namespace

std::optional<QrMatrix> encodeQr(const QString &text, QrEcc ecc) {
    const QByteArray utf8 = text.toUtf8();
    // 8-bit data with an explicit length: the text may hold bytes that the string mode would
    // read as a terminator or re-encode.
    QRcode *code =
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, levelOf(ecc));
    if (!code) return std::nullopt;
    QrMatrix out;
    out.width = code->width;
    out.dark.resize(qsizetype(code->width) * code->width);
    // The higher bits of each byte carry the encoder's own flags; the lowest one alone tells dark
    // from light.
    for (int i = 0; i < out.dark.size(); ++i) out.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

bool isQrFinderModule(int x, int y, int width) {
    const bool left = x < kFinder, top = y < kFinder;
    const bool right = x >= width - kFinder, bottom = y >= width - kFinder;
    // The bottom right corner has no finder pattern. For width 21 the right and bottom bands start
    // at 14.
    return (left && top) || (right && top) || (left && bottom);
}

QImage renderQrPicture(const QrMatrix &code, const QrPictureArgs &args) {
    const double ratio = args.devicePixelRatio > 0 ? args.devicePixelRatio : 1.0;
    // 216 logical pixels at ratio 1.25 give 270; the lower bound of 1 keeps the image from being
    // null.
    const int px = std::max(1, int(std::lround(args.size * ratio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(args.background);
    // An empty matrix gives the plain background, and the division below never sees a zero width.
    if (code.width <= 0) return image;
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    // Left fractional so that the modules fill the area exactly: 216 less two margins of 12 is
    // 192, which gives 25 modules 7.68 each.
    const double cell = (args.size - 2 * args.margin) / code.width;
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x) {
            if (!code.at(x, y)) continue;
            painter.setBrush(isQrFinderModule(x, y, code.width) ? args.finder : args.module);
            // A hair of overlap so that neighbouring squares leave no seam when scaled.
            painter.drawRect(
                QRectF(args.margin + x * cell, args.margin + y * cell, cell, cell).adjusted(-0.01, -0.01, 0.01, 0.01));
        }
    return image;
}

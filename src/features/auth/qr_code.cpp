#include "features/auth/qr_code.h"

#include "features/auth/signin_metrics.h"

#include <QPainter>

#include <qrencode.h>

namespace signin {

QImage renderQr(const QString &payload, int size) {
    const QByteArray utf8 = payload.toUtf8();
    QRcode *code = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!code) return {};
    const int modules = code->width;
    const int total = modules + 2;  // one module of quiet zone on each side
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(signinm::kWhite);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(signinm::kBlack);
    const double cell = double(size) / total;
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                painter.drawRect(QRectF((x + 1) * cell, (y + 1) * cell, cell, cell).adjusted(-0.01, -0.01, 0.01, 0.01));
    QRcode_free(code);
    return image;
}

}  // namespace signin

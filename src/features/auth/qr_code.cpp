/*
 * Turns text into an opaque square picture in two steps: encoding to a module matrix, then
 * painting that with the shared QR painter.
 */
#include "features/auth/qr_code.h"

#include "features/auth/signin_metrics.h"
#include "widgets/qr_code.h"

#include <QPainter>

namespace signin {

QImage renderQr(const QString &payload, int size) {
    const std::optional<QrMatrix> code = encodeQr(payload, QrEcc::medium);
    if (!code) return {};
    // One module of quiet zone on each side.
    const double cell = double(size) / (code->width + 2);
    // A 25-module code at size 270 gives a cell of 270 / 27 = 10, which is also the margin.
    QImage image = renderQrPicture(*code, QrPictureArgs{.size = size,
                                                        .margin = cell,
                                                        .devicePixelRatio = 1,
                                                        .background = signinm::kWhite,
                                                        .finder = signinm::kBlack,
                                                        .module = signinm::kBlack});
    return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace signin

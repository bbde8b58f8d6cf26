#pragma once
// Reads the QR code in a picture with ZXing, for the tests of views that draw one (the sign-in
// code, the recovery code, the profile card). A test that includes it links ZXing.

#include <QImage>
#include <QString>
#include <ZXing/ReadBarcode.h>

#include <string>

namespace testing_support {

// ZXing gives the text as UTF-8 or as UTF-16, by whether the including test asked it for UTF-8.
inline QString qrText(const std::string &text) { return QString::fromStdString(text); }
inline QString qrText(const std::wstring &text) { return QString::fromStdWString(text); }

/// The text of the QR code in `picture`, or "" when none is found.
inline QString decodeQr(const QImage &picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return QString();
    return qrText(result.text());
}

}  // namespace testing_support

#pragma once
// A widget rendered on its own into a transparent picture at a device pixel ratio, as a screen of
// that density shows it. Tests of kept pictures compare such renders of one view in two states.

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace testing_support {

inline QImage renderedAtRatio(QWidget *widget, int ratio) {
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

/// The largest difference of one colour channel (or alpha) between two pictures of one size, in
/// levels of 255; 256 when their sizes differ. A kept picture blended in one step may round an
/// antialiased edge a level or two apart from drawing its parts one over the other.
inline int largestRenderDifference(const QImage &a, const QImage &b) {
    if (a.size() != b.size()) return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            largest = std::max({largest, std::abs(qRed(p[i]) - qRed(q[i])), std::abs(qGreen(p[i]) - qGreen(q[i])),
                                std::abs(qBlue(p[i]) - qBlue(q[i])), std::abs(qAlpha(p[i]) - qAlpha(q[i]))});
    }
    return largest;
}

}  // namespace testing_support

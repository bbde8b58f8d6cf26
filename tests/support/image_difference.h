#pragma once
// How far two pictures of one size are apart: the largest difference of one colour channel at
// any pixel. Tests of pictures kept or drawn another way compare with it to a rounding tolerance.

#include <QImage>

#include <algorithm>
#include <cstdlib>

namespace testing_support {

inline int largestChannelDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

}  // namespace testing_support

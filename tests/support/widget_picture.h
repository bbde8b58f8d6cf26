#pragma once
// A widget rendered on its own into a transparent picture at a device pixel ratio, as a screen of
// that density shows it. Tests of kept pictures compare such renders of one view in two states.

#include <QImage>
#include <QWidget>

namespace testing_support {

inline QImage renderedAtRatio(QWidget *widget, int ratio) {
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget->render(&image);
    return image;
}

}  // namespace testing_support

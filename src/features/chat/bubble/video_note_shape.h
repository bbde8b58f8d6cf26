#pragma once
// The frame shapes of round video notes ("circle", "square"): the round video tile of a bubble
// and the round video recorder draw a note inside its shape's outline.

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>

struct VideoNoteShape {
    QString id;
    double radiusFactor = 0.5;  // the corner radius as a share of the size

    /// The rounded-rectangle outline of a frame of `size` on `box` (a square of that size).
    QPainterPath border(double size, const QRectF &box) const;
};

/// "circle" (radius s / 2), then "square" (radius 0.24 × s).
const std::array<VideoNoteShape, 2> &kVideoNoteShapes();
/// The shape of `id`; the first ("circle") for an unknown id.
const VideoNoteShape &shapeById(const QString &id);

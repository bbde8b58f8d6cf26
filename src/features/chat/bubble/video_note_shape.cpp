// The round video notes' shapes.

#include "features/chat/bubble/video_note_shape.h"

QPainterPath VideoNoteShape::border(double size, const QRectF &box) const {
    QPainterPath path;
    const double r = radiusFactor * size;
    path.addRoundedRect(box, r, r);
    return path;
}

const std::array<VideoNoteShape, 2> &kVideoNoteShapes() {
    static const std::array<VideoNoteShape, 2> shapes{
        VideoNoteShape{QStringLiteral("circle"), 0.5},
        VideoNoteShape{QStringLiteral("square"), 0.24},
    };
    return shapes;
}

const VideoNoteShape &shapeById(const QString &id) {
    for (const VideoNoteShape &s : kVideoNoteShapes())
        if (s.id == id) return s;
    // An unknown id still yields a valid reference, into the static array.
    return kVideoNoteShapes().front();
}

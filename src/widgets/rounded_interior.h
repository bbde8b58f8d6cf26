#pragma once
// Where a rounded box painted with antialiasing and a 1 px border shows its fill alone: the two
// bands that cross it, inside the border and clear of the corners. A repaint that lies there
// (a caret, a typed letter in a field above the box) can fill its rectangle with the box's colour
// and get the same pixels without rasterising the whole outline again.

#include <QPainter>
#include <QRect>
#include <QRegion>

#include <cmath>

inline bool insideRoundedFill(const QRect &dirty, const QRect &box, double radius) {
    const int corner = int(std::ceil(radius)) + 1;
    const QRect across = box.adjusted(1, corner, -1, -corner);
    const QRect down = box.adjusted(corner, 1, -corner, -1);
    return across.contains(dirty) || down.contains(dirty);
}

// Draws the box's rounded outline (half a pixel inside `box`) with the painter's pen and brush,
// over `dirty` only, giving there the pixels that drawing the whole outline gives: the part that
// lies in the fill bands is filled as a plain rectangle, and the outline is rasterised only over
// the rest, clipped to one band at a time. For a capsule (two round ends and a straight middle)
// that costs well under rasterising the whole outline; for a tall box, whose two long sides are
// separate bands, drawing it whole is cheaper.
inline void drawRoundedBox(QPainter &p, const QRect &box, double radius, const QRect &dirty) {
    const int corner = int(std::ceil(radius)) + 1;
    const QRegion plain = QRegion(box.adjusted(1, corner, -1, -corner)) + QRegion(box.adjusted(corner, 1, -corner, -1));
    const QRegion area(dirty & box);
    for (const QRect &r : area &plain) p.fillRect(r, p.brush());
    const QRectF shape = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    for (const QRect &r : area - plain) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawRoundedRect(shape, radius, radius);
        p.restore();
    }
}

#pragma once
// Where a rounded box painted with antialiasing and a 1 px border shows its fill alone: the two
// bands that cross it, inside the border and clear of the corners. A repaint that lies there
// (a caret, a typed letter in a field above the box) can fill its rectangle with the box's colour
// and get the same pixels without rasterising the whole outline again.

#include <QRect>

#include <cmath>

inline bool insideRoundedFill(const QRect &dirty, const QRect &box, double radius) {
    const int corner = int(std::ceil(radius)) + 1;
    const QRect across = box.adjusted(1, corner, -1, -corner);
    const QRect down = box.adjusted(corner, 1, -corner, -1);
    return across.contains(dirty) || down.contains(dirty);
}

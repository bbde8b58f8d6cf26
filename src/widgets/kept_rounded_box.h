#pragma once
// A rounded box as drawRoundedBox draws it (the painter's pen along the outline half a pixel inside
// the box, its brush inside), painted from kept pictures: the rows that hold the corners come from
// a picture of a short box of the same width, drawn once per width, radius, colours and pixel
// ratio; the straight sides are copied from that picture's middle row and the rest is a plain
// fill; a box too short for that (a capsule) is kept whole. A large panel repainted under a list (every frame of a
// scroll or of a row that grows) then costs what its dirty area costs, not a rasterisation of its whole outline.

#include <QPainter>
#include <QRect>

/// Paints the box over the painter's clip and returns true; false, painting nothing, where the
/// box does not lie on whole device pixels (the caller then draws the outline itself).
bool drawKeptRoundedBox(QPainter &p, const QRect &box, double radius);

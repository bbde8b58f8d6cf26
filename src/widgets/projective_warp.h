#pragma once
// Draws a picture under a projective transform by sampling it once per target pixel, with a
// bilinear filter and a soft glare folded into the same pass. QPainter's own path for a
// projective transform fills the picture as a textured polygon through its generic span code,
// several times slower; a card that leans with every pointer move cannot pay that per frame.

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QTransform>

class QPainter;

namespace warp {

/// A white radial glare over the picture, in the picture's logical coordinates: `alpha` at
/// `centre`, fading linearly to nothing at `radius`, inside a rounded rectangle of `size` at the
/// origin with corners of `cornerRadius`.
struct Glare {
    QPointF centre;
    double radius = 0;
    double alpha = 0;
    QSizeF size;
    double cornerRadius = 0;
};

/// The picture `source` (any format; premultiplied ARGB32 is used as it is) warped by
/// `toDevice`, which maps the picture's pixel coordinates to target pixels. The result covers
/// `bounds` in target pixels and is transparent wherever no picture lands. A non-null `glare`
/// is drawn over the picture through `toLogical`, which maps the picture's pixel coordinates to
/// the glare's coordinates. An empty image when `toDevice` has no inverse.
QImage warped(const QImage &source, const QTransform &toDevice, const QRect &bounds, const Glare *glare = nullptr,
              const QTransform &toLogical = {});

/// The target pixels that `source` covers under `toDevice`, grown by a pixel for the filter's
/// fringe.
QRect deviceBounds(QSize source, const QTransform &toDevice);

/// Draws `source` on `painter` where its current transform, then `toLogical`, puts it: the
/// picture is warped into the painter's device pixels and blitted without a further transform.
/// `toLogical` maps the picture's pixels to the painter's logical coordinates.
void drawWarped(QPainter &painter, const QImage &source, const QTransform &toLogical, const Glare *glare = nullptr,
                const QTransform &glareFromPixels = {});

}  // namespace warp

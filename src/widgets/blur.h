#pragma once
// Gaussian blur of images and box shadows for the kit's painters. Both are costly: callers keep
// the results (glass caches its blurred backdrop; shadows are cached by shape and pixel ratio).

#include "theme/theme_tokens.h"

#include <QImage>

class QPainter;
class QRectF;

/// A copy of `image` blurred with a Gaussian of standard deviation `sigma` device pixels, as a
/// premultiplied ARGB image of the same size and pixel ratio. Pixels outside the image count as
/// the nearest edge pixel. sigma <= 0 returns the image converted, unblurred.
QImage gaussianBlur(const QImage &image, double sigma);

/// The Gaussian sigma of a shadow's blur radius, as the kit's box shadows define it.
double shadowSigma(double blurRadius);

/// How far a shadow reaches beyond its box on each side (blur, spread and offset included).
QMarginsF shadowExtent(const BoxShadow &shadow);

/// Paints `shadow` of the rounded rectangle `box` (corner `radius`). Cached by size, radius,
/// shadow and the painter's pixel ratio.
void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow);

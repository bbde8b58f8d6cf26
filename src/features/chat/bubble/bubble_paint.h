#pragma once
// The painting kit of the bubble's blocks and tiles: fonts with their metrics kept once per
// look, cached text widths, one-line text, icons kept as rasters, and the read-check paths.

#include "util/colour.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
struct Message;

namespace bubblepaint {

inline constexpr const char *kSingleCheck = "M20 6 9 17l-5-5";
inline constexpr const char *kDoubleCheck = "M2.5 13.5l4 4L15 9M9.5 17.5l2 2L22 9";

/// The font of a size, weight and letter spacing; the reference stays valid for the process.
const QFont &fontOf(double size, int weight = 400, double spacing = 0);
const QFontMetricsF &metricsOf(const QFont &font);
/// The advance of `text`, rounded up; short texts are cached per font.
double textWidth(const QString &text, const QFont &font);
double lineHeight(const QFont &font);
/// One line at `topLeft`, elided at `maxWidth` when it is positive.
void drawLine(QPainter &p, QPointF topLeft, const QString &text, const QFont &font, const QColor &color,
              double maxWidth = -1);
/// An icon path stroked in `box`; `path` must be a literal (its address keys the raster).
void drawIcon(QPainter &p, const QRectF &box, const char *path, const QColor &color, double stroke);
/// A rounded box filled with `brush` inside a 1-pixel `pen` outline on the box's inner edge
/// (a reaction chip), drawn as drawRoundedRect would; `clearUnder` when the pixels under it are
/// clear (a row's kept picture), where it is copied from a kept raster.
void drawOutlinedBox(QPainter &p, const QRectF &box, double radius, const QColor &pen, const QColor &brush,
                     bool clearUnder);
/// The message's time label, with " · изм." when it was edited.
QString timeText(const Message &m);

}  // namespace bubblepaint

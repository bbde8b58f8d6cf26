#pragma once
// How a placed story text element is drawn: its size on a canvas, its font, its box with the
// transform about the box's centre, and the painting itself. The text overlay and the story
// viewer share it, so an element looks the same while placed and when watched.

#include "models/story.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <optional>

class QPainter;

/// 20 px on a 360-wide canvas, scaled with the width and kept within 14 … 34 px.
double storyTextSize(double canvasWidth);

/// The placed-text font of a style key at the canvas width: "bold" the default family at 700,
/// "serif", "mono" and "cursive" their generic families (with style hints, so that the platform
/// picks installed faces), anything else the default family at 400.
QFont storyPlacedTextFont(const QString &style, double canvasWidth);

struct StoryScaleClamp {
    double min = 0;
    double max = 0;
};

struct StoryTextBox {
    QRectF rect;           // unscaled and unrotated, in canvas coordinates
    QTransform transform;  // scale and rotation about the rect's centre, into canvas coordinates
    /// Whether `point` (canvas coordinates) lies inside the transformed box.
    bool contains(QPointF point) const;
};

/// The box of `element` on a canvas: the text's natural size plus the inner margins, its
/// top-left corner at (x × width, y × height). `clamp` bounds the scale (the viewer's); none
/// applies it as it is (the overlay's).
StoryTextBox storyTextBox(const StoryTextElement &element, QSizeF canvas,
                          std::optional<StoryScaleClamp> clamp = std::nullopt);

/// Paints `element` on a canvas: its box filled with `bgColor` (0 paints none), the text in
/// `textColor`, and the selection border when `selected`.
void paintStoryTextElement(QPainter &painter, const StoryTextElement &element, QSizeF canvas, bool selected,
                           std::optional<StoryScaleClamp> clamp = std::nullopt);

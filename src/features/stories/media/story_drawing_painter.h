#pragma once
// The painter of a story's strokes, and the layer that shows a payload's strokes above a story's
// background. The creator paints its own stroke list with the painter; the viewer lays the
// overlay over a slide.

#include "models/story_payload.h"

#include <QSizeF>

#include <memory>

class QPainter;
class QWidget;

class StoryDrawingPainter {
public:
    explicit StoryDrawingPainter(std::shared_ptr<const QList<StoryStroke>> strokes);

    /// Each stroke in order, its points and width scaled by the canvas WIDTH on both axes, with
    /// round caps and joins.
    void paint(QPainter &painter, QSizeF size) const;
    /// True unless `previous` paints the very same list object: callers hand a new list whenever
    /// the strokes change, so comparing contents is never needed.
    bool shouldRepaint(const StoryDrawingPainter &previous) const { return previous._strokes != _strokes; }

    const std::shared_ptr<const QList<StoryStroke>> &strokes() const { return _strokes; }

private:
    std::shared_ptr<const QList<StoryStroke>> _strokes;
};

/// A layer over all of `parent` that paints the payload's strokes and lets every pointer event
/// through; nullptr when the payload has no strokes.
QWidget *storyDrawingOverlay(const QString &payload, QWidget *parent);

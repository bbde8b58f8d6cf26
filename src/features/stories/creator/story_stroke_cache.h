#pragma once
// The editor's painted strokes: the finished strokes kept in one picture (keyed by size, pixel
// ratio and the strokes' version), so that a drag repaints only the stroke in progress over it.
// The creator's canvas and the editor benchmark use it.

#include "models/story_payload.h"

#include <QImage>
#include <QList>
#include <QSizeF>

#include <optional>

class QPainter;

class StoryStrokeCache {
public:
    /// Paints `finished` (from the kept picture while `size`, `pixelRatio` and `version` stay)
    /// and then `current` over it.
    void paint(QPainter &painter, QSizeF size, qreal pixelRatio, const QList<StoryStroke> &finished, quint64 version,
               const std::optional<StoryStroke> &current);
    /// How many times the kept picture was drawn afresh.
    int redraws() const { return _redraws; }

private:
    QImage _picture;
    QSizeF _size;
    qreal _ratio = 0;
    quint64 _version = 0;
    bool _valid = false;
    int _redraws = 0;
};

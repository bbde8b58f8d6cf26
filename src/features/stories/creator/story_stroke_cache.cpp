/*
 * Draws a story's strokes in two layers: the finished ones from a kept picture and the one in
 * progress straight onto the painter.
 */
#include "features/stories/creator/story_stroke_cache.h"

#include "features/stories/media/story_drawing_painter.h"

#include <QPainter>

#include <memory>

void StoryStrokeCache::paint(QPainter &painter, QSizeF size, qreal pixelRatio, const QList<StoryStroke> &finished,
                             quint64 version, const std::optional<StoryStroke> &current) {
    if (size.isEmpty()) return;
    // The strokes themselves are not compared, so the caller has to pass a new `version` whenever
    // `finished` changes, or the old picture stays.
    if (!_valid || _size != size || _ratio != pixelRatio || _version != version) {
        // A 100 by 200 canvas at ratio 2 gets 200 by 400 pixels; with the ratio set on the image,
        // painting still uses 100 by 200.
        const QSize pixels = (size * pixelRatio).toSize();
        _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        _picture.setDevicePixelRatio(pixelRatio);
        _picture.fill(Qt::transparent);
        if (!finished.isEmpty()) {
            QPainter p(&_picture);
            p.setRenderHint(QPainter::Antialiasing);
            StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(finished)).paint(p, size);
        }
        _size = size;
        _ratio = pixelRatio;
        _version = version;
        _valid = true;
        ++_redraws;
    }
    painter.drawImage(QPointF(0, 0), _picture);
    if (current && current->points.size() >= 2) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(QList<StoryStroke>{*current}))
            .paint(painter, size);
        painter.restore();
    }
}

/*
 * Paints story strokes as scaled paths and offers them as a transparent layer over another widget.
 * storyDrawingOverlay parses the payload and gives the strokes to a DrawingLayer, which follows
 * its parent's size and calls StoryDrawingPainter::paint only when its cached image no longer
 * fits.
 */
#include "features/stories/media/story_drawing_painter.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QWidget>

namespace story_drawing_painter {
namespace {

/// Paints a parsed payload from one cached image per size and pixel ratio: a slide with many
/// strokes costs one blit per frame while the story plays.
class DrawingLayer : public QWidget {
public:
    DrawingLayer(StoryDrawingPainter painter, QWidget *parent)
        : QWidget(parent),
          _painter(std::move(painter)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // No layout places the layer, so it watches its parent for resizes.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // The event is only observed; the parent still handles it.
        return false;
    }

    void paintEvent(QPaintEvent *) override {
        const double ratio = devicePixelRatioF();
        // The layer's strokes never change, so only size and pixel ratio can outdate the image.
        if (_cache.isNull() || _cacheSize != size() || _cacheRatio != ratio) {
            // A 360 x 640 layer at ratio 1.5 gets 540 x 960 pixels. Setting the ratio before
            // painting keeps the painter in layer coordinates.
            _cache = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            _cache.setDevicePixelRatio(ratio);
            // A new QImage holds uninitialised pixels.
            _cache.fill(Qt::transparent);
            QPainter into(&_cache);
            _painter.paint(into, QSizeF(size()));
            _cacheSize = size();
            _cacheRatio = ratio;
        }
        QPainter p(this);
        p.drawImage(QPointF(0, 0), _cache);
    }

private:
    StoryDrawingPainter _painter;
    QImage _cache;
    QSize _cacheSize;
    double _cacheRatio = 0;
};

}  // namespace
}  // namespace story_drawing_painter

// A null list becomes an empty one, so paint can dereference it untested.
StoryDrawingPainter::StoryDrawingPainter(std::shared_ptr<const QList<StoryStroke>> strokes)
    : _strokes(strokes ? std::move(strokes) : std::make_shared<const QList<StoryStroke>>()) {}

void StoryDrawingPainter::paint(QPainter &painter, QSizeF size) const {
    // On a 400 x 700 canvas the point (0.5, 1.0) lands at (200, 400), and a width of 0.01 becomes
    // 4.
    const double scale = size.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const StoryStroke &stroke : *_strokes) {
        // front() below needs at least one point.
        if (stroke.points.isEmpty()) continue;
        QPainterPath path(stroke.points.front() * scale);
        for (qsizetype i = 1; i < stroke.points.size(); ++i) path.lineTo(stroke.points.at(i) * scale);
        painter.setPen(
            QPen(QColor::fromRgba(stroke.color), stroke.width * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    }
    painter.restore();
}

QWidget *storyDrawingOverlay(const QString &payload, QWidget *parent) {
    QList<StoryStroke> strokes = parseStoryDrawing(payload);
    if (strokes.isEmpty() || !parent) return nullptr;
    auto *layer = new story_drawing_painter::DrawingLayer(
        StoryDrawingPainter(std::make_shared<const QList<StoryStroke>>(std::move(strokes))), parent);
    // A child added to a parent already on screen stays hidden until shown. The parent owns the
    // layer.
    layer->show();
    return layer;
}

#include "widgets/edge_fade.h"

#include "widgets/edge_fade_tokens.h"

#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

struct Bands {
    double top, bottom;
};

Bands fitted(double height, double top, double bottom) {
    top = std::max(0.0, top);
    bottom = std::max(0.0, bottom);
    if (height <= 0) return {0, 0};
    const double sum = top + bottom;
    if (sum > height) return {top * height / sum, bottom * height / sum};
    return {top, bottom};
}

// Draws the source through a vertical alpha mask. The effect starts no painting of its own: the
// child is drawn into the source pixmap only when Qt repaints the area (the child or something
// over it changed), and the mask is applied to that pixmap once per drawing.
class FadeEffect : public QGraphicsEffect {
public:
    explicit FadeEffect(EdgeFade *owner)
        : QGraphicsEffect(owner),
          _owner(owner) {}

protected:
    void draw(QPainter *painter) override {
        QPoint offset;
        QPixmap layer = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (layer.isNull()) return;
        // The bands sit on the owner's edges, whatever part of it the pixmap covers.
        const double height = _owner->height();
        const Bands bands = fitted(height, _owner->top(), _owner->bottom());
        if (bands.top > 0 || bands.bottom > 0) {
            QLinearGradient mask(0, -offset.y(), 0, height - offset.y());
            mask.setColorAt(0, bands.top > 0 ? edgefade::kDrop : edgefade::kKeep);
            if (bands.top > 0) mask.setColorAt(bands.top / height, edgefade::kKeep);
            if (bands.bottom > 0) mask.setColorAt(1 - bands.bottom / height, edgefade::kKeep);
            mask.setColorAt(1, bands.bottom > 0 ? edgefade::kDrop : edgefade::kKeep);
            QPainter p(&layer);
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.fillRect(QRectF(QPointF(), layer.deviceIndependentSize()), mask);
        }
        painter->drawPixmap(offset, layer);
    }

private:
    EdgeFade *_owner;
};

bool effectForEveryChild = false;

}  // namespace

void EdgeFade::setEffectForEveryChild(bool on) { effectForEveryChild = on; }

EdgeFade::EdgeFade(double top, double bottom, QWidget *child, QWidget *parent)
    : QWidget(parent),
      _child(child),
      _top(top),
      _bottom(bottom) {
    setObjectName(QStringLiteral("EdgeFade"));
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    if (!effectForEveryChild) _target = dynamic_cast<EdgeFadeTarget *>(child);
    if (_target) _handOver();
    else setGraphicsEffect(new FadeEffect(this));
}

void EdgeFade::_handOver() {
    const Bands bands = fitted(height(), _top, _bottom);
    if (_target && _child) _target->setFadeBands(bands.top, bands.bottom);
}

void EdgeFade::setExtents(double top, double bottom) {
    if (top == _top && bottom == _bottom) return;
    _top = top;
    _bottom = bottom;
    if (_target) _handOver();
    else if (QGraphicsEffect *effect = graphicsEffect()) effect->update();
}

void EdgeFade::resizeEvent(QResizeEvent *) {
    if (_child) _child->setGeometry(rect());
    _handOver();
}

#include "platform/media_player/video_view.h"

#include "platform/media_player/video_surface.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace platform {

namespace {

// Whole pixels only: a coordinate a hair past a pixel edge still counts as on it.
constexpr double kHair = 1e-6;

}  // namespace

VideoView::VideoView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VideoView::setSurface(VideoSurface *surface) {
    if (surface == _surface) return;
    QObject::disconnect(_frames);
    _surface = surface;
    if (surface) _frames = connect(surface, &VideoSurface::frameReady, this, &VideoView::_onFrame);
    _askSize();
    _refreshCover();
    update();
}

void VideoView::setFit(Fit fit) {
    if (fit == _fit) return;
    _fit = fit;
    _askSize();
    _refreshCover();
    update();
}

void VideoView::setRound(bool round) {
    if (round == _round) return;
    _round = round;
    _refreshCover();
    update();
}

void VideoView::setCornerRadius(double radius) {
    if (radius == _cornerRadius) return;
    _cornerRadius = radius;
    _refreshCover();
    update();
}

void VideoView::setEdgeColor(QColor color) {
    if (color == _edge) return;
    _edge = color;
    update();
}

void VideoView::setVideoSize(QSize size) {
    if (size == _videoSize) return;
    _videoSize = size;
    _askSize();
    _refreshCover();
    update();
}

QRectF VideoView::placement(QSizeF frame, QRectF box, Fit fit) {
    if (frame.isEmpty() || box.isEmpty()) return {};
    const QSizeF scaled =
        frame.scaled(box.size(), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

QRegion VideoView::insidePixels(QRectF box, double radius) {
    if (box.isEmpty()) return {};
    const int top = int(std::ceil(box.top() - kHair));
    const int bottom = int(std::floor(box.bottom() + kHair));
    const double r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    if (r <= 0) {
        const int left = int(std::ceil(box.left() - kHair));
        const int right = int(std::floor(box.right() + kHair));
        return right > left && bottom > top ? QRegion(left, top, right - left, bottom - top) : QRegion();
    }
    QRegion inside;
    for (int y = top; y < bottom; ++y) {
        // A pixel row lies inside where both of its edges do: the shape is convex.
        double left = box.left(), right = box.right();
        for (const double edge : {double(y), double(y + 1)}) {
            double dy = 0;
            if (edge < box.top() + r) dy = box.top() + r - edge;
            else if (edge > box.bottom() - r) dy = edge - (box.bottom() - r);
            if (dy <= 0) continue;
            const double dx = r - std::sqrt(std::max(0.0, r * r - dy * dy));
            left = std::max(left, box.left() + dx);
            right = std::min(right, box.right() - dx);
        }
        const int l = int(std::ceil(left - kHair));
        const int rr = int(std::floor(right + kHair));
        if (rr > l) inside += QRect(l, y, rr - l, 1);
    }
    return inside;
}

QRectF VideoView::_shape() const {
    const QRectF box = rect();
    if (!_round) return box;
    const double side = std::min(box.width(), box.height());
    return QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

double VideoView::_radius() const {
    const QRectF shape = _shape();
    if (_round) return shape.width() / 2;
    return std::clamp(_cornerRadius, 0.0, std::min(shape.width(), shape.height()) / 2);
}

QRectF VideoView::_pictureBox() const {
    if (_fit == Fit::Contain && !_videoSize.isEmpty()) return placement(QSizeF(_videoSize), rect(), Fit::Contain);
    return rect();
}

void VideoView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _askSize();
    _refreshCover();
}

void VideoView::_askSize() {
    if (!_surface) return;
    _surface->setTargetSize((_pictureBox().size() * devicePixelRatioF()).toSize());
}

void VideoView::refreshCover() {
    _refreshCover();
    update();
}

void VideoView::_onFrame() {
    _refreshCover();
    // Only the picture changes: the bands beside a contained picture stay as they are.
    if (!_cover.isEmpty()) update(_cover);
    else if (const QImage &frame = _surface->frame(); !frame.isNull())
        update(placement(QSizeF(frame.size()) / frame.devicePixelRatioF(), _pictureBox(), _fit)
                   .intersected(QRectF(rect()))
                   .toAlignedRect());
    else update();
}

bool VideoView::_underEffect() const {
    for (const QWidget *w = this; w; w = w->parentWidget()) {
        if (w->graphicsEffect()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

void VideoView::_refreshCover() {
    QRegion cover;
    const QImage *frame = _surface ? &_surface->frame() : nullptr;
    // Under a graphics effect the widgets are drawn through the effect's own picture of them,
    // which an opaque view that paints alone would bypass: there the view stays clear.
    if (frame && !frame->isNull() && !frame->hasAlphaChannel() && !_underEffect()) {
        const QSizeF frameSize = QSizeF(frame->size()) / frame->devicePixelRatioF();
        const QRectF placed = placement(frameSize, _pictureBox(), _fit) & _shape();
        cover = insidePixels(placed, 0);
        if (const double r = _radius(); r > 0) cover &= insidePixels(_shape(), r);
    }
    if (cover == _cover) return;
    _cover = cover;
    setAttribute(Qt::WA_OpaquePaintEvent, !_cover.isEmpty());
    if (_cover.isEmpty()) clearMask();
    else setMask(_cover);
}

void VideoView::paintEvent(QPaintEvent *) {
    if (!_surface || _surface->frame().isNull()) return;
    const QImage &frame = _surface->frame();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (_cover.isEmpty()) {
        // A frame with its own transparency: no cover, so the edge is clipped smoothly.
        if (const double r = _radius(); r > 0) {
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(_shape(), r, r);
            painter.setClipPath(shape);
        }
    }
    const QSizeF frameSize = QSizeF(frame.size()) / frame.devicePixelRatioF();
    painter.drawImage(placement(frameSize, _pictureBox(), _fit), frame);
    const double r = _radius();
    if (_cover.isEmpty() || r <= 0 || !_edge.isValid()) return;
    // The cover ends in whole-pixel steps on a rounded edge; a smooth rim of the colour under
    // the view runs inside it, so the picture meets the edge smoothly.
    constexpr double kRim = 1.5;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_edge, kRim));
    painter.setBrush(Qt::NoBrush);
    const QRectF rim = _shape().adjusted(kRim / 2, kRim / 2, -kRim / 2, -kRim / 2);
    painter.drawRoundedRect(rim, r - kRim / 2, r - kRim / 2);
}

}  // namespace platform

#include "platform/media_player/video_view.h"

#include "platform/media_player/video_surface.h"

#include <QPainter>
#include <QPainterPath>

namespace platform {

VideoView::VideoView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void VideoView::setSurface(VideoSurface *surface) {
    if (surface == _surface) return;
    QObject::disconnect(_frames);
    _surface = surface;
    if (surface) _frames = connect(surface, &VideoSurface::frameReady, this, qOverload<>(&QWidget::update));
    _askSize();
    update();
}

void VideoView::setFit(Fit fit) {
    if (fit == _fit) return;
    _fit = fit;
    _askSize();
    update();
}

void VideoView::setRound(bool round) {
    if (round == _round) return;
    _round = round;
    update();
}

QRectF VideoView::placement(QSizeF frame, QRectF box, Fit fit) {
    if (frame.isEmpty() || box.isEmpty()) return {};
    const QSizeF scaled =
        frame.scaled(box.size(), fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
}

void VideoView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _askSize();
}

void VideoView::_askSize() {
    if (!_surface) return;
    _surface->setTargetSize((QSizeF(size()) * devicePixelRatioF()).toSize());
}

void VideoView::paintEvent(QPaintEvent *) {
    if (!_surface || _surface->frame().isNull()) return;
    const QImage &frame = _surface->frame();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (_round) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        const qreal side = std::min(box.width(), box.height());
        circle.addEllipse(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
        painter.setClipPath(circle);
    }
    const QSizeF frameSize = QSizeF(frame.size()) / frame.devicePixelRatioF();
    painter.drawImage(placement(frameSize, box, _fit), frame);
}

}  // namespace platform

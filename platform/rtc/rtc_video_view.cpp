/*
 * Draws the track's current frame on demand: frameChanged only schedules a repaint, and paintEvent
 * then fetches the newest frame and places it with frameRect. Several signals before a paint
 * therefore cost one drawing.
 */
#include "platform/rtc/rtc_video_view.h"

#include <QPainter>

namespace platform {

RtcVideoView::RtcVideoView(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RtcVideoView::setTrack(std::shared_ptr<RtcVideoTrack> track) {
    if (track == _track) return;
    // Cut before the swap, or the old track's frames would go on repainting this view.
    QObject::disconnect(_frames);
    _track = std::move(track);
    if (_track)
        _frames = QObject::connect(_track.get(), &RtcVideoTrack::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

void RtcVideoView::setFit(Fit fit) {
    if (fit == _fit) return;
    _fit = fit;
    update();
}

void RtcVideoView::setMirrored(bool mirrored) {
    if (mirrored == _mirrored) return;
    _mirrored = mirrored;
    update();
}

QRectF RtcVideoView::frameRect(QSizeF frame, QSizeF view, Fit fit) {
    if (frame.isEmpty() || view.isEmpty()) return {};
    // For 640x480 in a 1280x720 view, contain gives 960x720 at x 160, and cover gives 1280x960 at
    // y -120.
    const QSizeF scaled =
        frame.scaled(view, fit == Fit::contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    return {QPointF((view.width() - scaled.width()) / 2, (view.height() - scaled.height()) / 2), scaled};
}

void RtcVideoView::paintEvent(QPaintEvent *) {
    if (!_track) return;
    const QImage frame = _track->frame();
    if (frame.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    if (_mirrored) {
        // Together these map x to width - x; the shift brings the flipped picture back into view.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(frameRect(frame.size(), size(), _fit), frame);
}

}  // namespace platform

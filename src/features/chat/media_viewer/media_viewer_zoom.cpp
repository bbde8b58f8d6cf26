// MediaViewer: the zoom of the current photo. Wheel steps animate from where the last step
// will end, a pinch follows the fingers, a drag pans while zoomed, and every change of page
// returns to the fitted size. Videos never zoom.

#include "features/chat/media_viewer/media_viewer.h"

#include "features/chat/media_viewer/media_viewer_metrics.h"
#include "features/chat/media_viewer/media_viewer_page.h"
#include "features/chat/media_viewer/media_viewer_rules.h"
#include "state/app_state.h"

#include <QWheelEvent>

#include <cmath>

void MediaViewer::wheelEvent(QWheelEvent *event) {
    event->accept();
    if (_closing) return;
    const int dy = event->angleDelta().y();
    if (dy == 0) return;
    const ViewerItem *item = _cur();
    if (!item || item->isVideo()) return;
    // Turned away from the user: in.
    _wheelZoom(dy > 0 ? viewer::kWheelStep : 1.0 / viewer::kWheelStep);
}

// Starts from the matrix a running animation is heading for, not the half-blended one on screen,
// so a target asked for in mid-animation does not depend on how far the blend has got.
QTransform MediaViewer::_zoomTarget(double x) const {
    return viewer::zoomTarget(zoomAnimating() ? _zoomTo : _zoomCtrl, x, size());
}

// While an animation runs, the factor multiplies the pending target, so two quick notches add up
// to two full steps even if the first has hardly begun to show.
void MediaViewer::_wheelZoom(double factor) {
    const QTransform base = zoomAnimating() ? _zoomTo : _zoomCtrl;
    const viewer::WheelZoom step = viewer::wheelZoom(base, factor, size());
    switch (step.kind) {
    case viewer::WheelZoom::none: return;
    case viewer::WheelZoom::reset: _resetZoom(); return;
    case viewer::WheelZoom::animate: _animateZoomTo(step.target); return;
    }
}

void MediaViewer::_animateZoomTo(const QTransform &m) {
    // The blend starts from the matrix now shown, which may lie between two steps, so a new step
    // takes over without a jump. Both ends are set before the start because each tick reads them.
    _zoomFrom = _zoomCtrl;
    _zoomTo = m;
    if (_state.motionReduced()) {
        _za.stop();
        _setZoom(m);
        _sharpenAfterZoom();
        return;
    }
    // start() does nothing on a running QAbstractAnimation, so it is stopped first to begin the
    // new blend from zero.
    _za.stop();
    _za.start();
}

void MediaViewer::_onZoomTick() {
    // A tick outside the running state is dropped, so it cannot overwrite the matrix that a pinch,
    // a pan or a reset has just set.
    if (_za.state() != QAbstractAnimation::Running) return;
    _setZoom(viewer::blendZoom(_zoomFrom, _zoomTo, _za.currentValue().toDouble()));
}

void MediaViewer::_setZoom(const QTransform &m) {
    _zoomCtrl = m;
    // Remembers which page the matrix belongs to. The cast below gives null for a slot that is
    // empty or holds another kind of page, and the matrix is then only stored.
    _zoomPage = _page;
    _syncZoom();
    if (auto *page = qobject_cast<ViewerPhotoPage *>(_slots.value(_page))) page->setZoom(m, 1.0);
}

void MediaViewer::_syncZoom() {
    const bool zoomed = viewer::largestAxisScale(_zoomCtrl) > viewer::kZoomedAbove;
    if (zoomed == _zoomed) return;
    _zoomed = zoomed;
    // Falling back below the threshold ends a drag in progress, since _pan refuses to move an
    // unzoomed photo.
    if (!zoomed) _panning = false;
}

void MediaViewer::_resetZoom() {
    _za.stop();
    _setZoom(QTransform());
}

void MediaViewer::_pan(QPointF delta) {
    if (!_zoomed) return;
    // The delta joins the translation unscaled: at scale 2 a drag of 10 still shifts the photo by
    // 10, until clampPan holds it back.
    const QTransform moved(_zoomCtrl.m11(), 0, 0, _zoomCtrl.m22(), _zoomCtrl.dx() + delta.x(),
                           _zoomCtrl.dy() + delta.y());
    _za.stop();
    _setZoom(viewer::clampPan(moved, size()));
}

void MediaViewer::_pinch(double factor) {
    const ViewerItem *item = _cur();
    // The factor multiplies the current scale, so it is the change since the last call: 1.5
    // pinched by 1.2 gives 1.8. Zero, negative and non-finite factors would spoil the matrix and
    // are dropped.
    if (!item || item->isVideo() || _closing || !std::isfinite(factor) || factor <= 0) return;
    _za.stop();
    const double s = viewer::largestAxisScale(_zoomCtrl);
    const double t = std::clamp(s * factor, 1.0, viewer::kMaxZoom);
    // Close to the fitted size the matrix becomes the identity, which also drops any leftover
    // offset.
    if (t <= viewer::kSnapToFitted) return _setZoom(QTransform());
    _setZoom(viewer::clampPan(viewer::zoomTarget(_zoomCtrl, t, size()), size()));
}

void MediaViewer::_sharpenAfterZoom() {
    const double s = viewer::largestAxisScale(_zoomCtrl);
    if (s <= viewer::kSharpDecodeAbove) return;
    auto *page = qobject_cast<ViewerPhotoPage *>(_slots.value(_page));
    if (!page) return;
    const QRectF fitted = viewer::fittedRect(page->file().w, page->file().h, size());
    // Without a usable file size the widget's width stands in. The request is in device pixels: a
    // fitted width of 800 at scale 2 on a screen of ratio 1.5 asks for 2400.
    const double fittedWidth = fitted.isEmpty() ? width() : fitted.width();
    page->sharpen(int(std::lround(fittedWidth * s * devicePixelRatioF())));
}

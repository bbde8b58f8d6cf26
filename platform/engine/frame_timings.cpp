/*
 * Measures one window's frames by taking over event deliveries and timing them. Layout and polish
 * deliveries add to a running build total, and the next update request to the window closes the
 * frame and resets that total. Finished frames queue up until a posted flush emits them as one
 * batch; the synthetic source keeps a similar queue but is filled and flushed by hand.
 */
#include "platform/engine/frame_timings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>
#include <utility>

namespace platform {

WindowFrameProbe::WindowFrameProbe(QWidget *view, QObject *parent)
    : FrameTimingSource(parent),
      _view(view) {
    _clock.start();
    // An application filter sees every delivery first, whichever widget of the window receives it.
    QCoreApplication::instance()->installEventFilter(this);
}

WindowFrameProbe::~WindowFrameProbe() {
    if (QCoreApplication *app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool WindowFrameProbe::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    const bool raster = type == QEvent::UpdateRequest;
    const bool build = type == QEvent::LayoutRequest || type == QEvent::Polish || type == QEvent::PolishRequest;
    // The sendEvent below passes through this filter again, so the flag lets the inner delivery
    // reach its receiver instead of recursing. Events nested in a timed one fall within the outer
    // span and are not counted twice.
    if ((!raster && !build) || _dispatching || !_view || !watched->isWidgetType()) return false;
    const auto *widget = static_cast<QWidget *>(watched);
    const QWidget *window = _view->window();
    if (raster ? widget != window : widget->window() != window) return false;

    // Deliver it here, between two clock readings, and stop the outer delivery.
    const qint64 startUs = _clock.nsecsElapsed() / 1000;
    _dispatching = true;
    QCoreApplication::sendEvent(watched, event);
    _dispatching = false;
    const qint64 finishUs = _clock.nsecsElapsed() / 1000;
    if (!raster) {
        _buildUs += finishUs - startUs;
        return true;
    }
    // The build start is set back from the raster start by the summed work: 300 us of layout
    // before a paint from 5000 to 7000 gives {4700, 5000, 5000, 7000}.
    _pending.append(FrameTiming{startUs - _buildUs, startUs, startUs, finishUs});
    _buildUs = 0;
    ++_frames;
    if (!_flushPosted) {
        _flushPosted = true;
        QMetaObject::invokeMethod(this, &WindowFrameProbe::_flush, Qt::QueuedConnection);
    }
    return true;
}

void WindowFrameProbe::_flush() {
    _flushPosted = false;
    if (_pending.isEmpty()) return;
    const QList<FrameTiming> batch = std::exchange(_pending, {});
    Q_EMIT timings(batch);
}

void SyntheticFrameTimings::pushFrame(double atMs, double buildMs, double rasterMs) {
    const auto us = [](double ms) { return static_cast<qint64>(std::llround(ms * 1000.0)); };
    const qint64 start = us(atMs);
    const qint64 rasterStart = start + us(buildMs);
    // pushFrame(10, 4, 2.5) queues {10000, 14000, 14000, 16500}.
    push(FrameTiming{start, rasterStart, rasterStart, rasterStart + us(rasterMs)});
}

void SyntheticFrameTimings::flush() {
    if (_pending.isEmpty()) return;
    const QList<FrameTiming> batch = std::exchange(_pending, {});
    Q_EMIT timings(batch);
}

}  // namespace platform

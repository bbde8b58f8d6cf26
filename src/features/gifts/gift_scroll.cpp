/*
 * Holds two gesture widgets: one starts an asynchronous refresh when a scroll area at its top is
 * pulled down, the other shows pages side by side and snaps to one of them. GiftRefresh filters
 * the events of the area's viewport, gathers the distance in _pull and decides in _release().
 * GiftPager keeps its position as a pixel offset; drags, snaps and keyboard scrolling all reach
 * _moveTo(), which places the pages and reports a change of page.
 */
#include "features/gifts/gift_scroll.h"

#include "features/gifts/gift_kit.h"
#include "features/gifts/gift_metrics.h"
#include "features/gifts/gift_tokens.h"
#include "widgets/spin_arc.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace gift_scroll {

constexpr int kSnapMs = 260;
constexpr double kFlickPxPerMs = 0.5;  // a release faster than this goes on to the next page
constexpr double kSpinnerTop = 16;

}  // namespace gift_scroll

// ---- Pull to refresh ------------------------------------------------------------------------------

GiftRefresh::GiftRefresh(QAbstractScrollArea *area, std::function<QCoro::Task<>()> action, QWidget *parent)
    : QWidget(parent),
      _area(area),
      _action(std::move(action)),
      _spinner(new ArcSpinner(QSize(gift_metrics::kRefreshSpinner, gift_metrics::kRefreshSpinner),
                              QColor::fromRgba(gift_tokens::kAccent), gift_metrics::kSpinnerStroke, this)) {
    _spinner->hide();
    if (_area) {
        _area->setParent(this);
        // The filter sits on the viewport because that is the widget that receives a scroll area's
        // wheel and mouse events.
        _area->viewport()->installEventFilter(this);
    }
}

void GiftRefresh::resizeEvent(QResizeEvent *) {
    if (_area) _area->setGeometry(rect());
    _place();
}

void GiftRefresh::_place() {
    const int s = gift_metrics::kRefreshSpinner;
    _spinner->setGeometry((width() - s) / 2, int(gift_scroll::kSpinnerTop), s, s);
    // The area fills the same rectangle and would otherwise cover the spinner.
    _spinner->raise();
}

bool GiftRefresh::_atTop() const {
    return _area && _area->verticalScrollBar()->value() <= _area->verticalScrollBar()->minimum();
}

bool GiftRefresh::eventFilter(QObject *watched, QEvent *event) {
    if (!_area || watched != _area->viewport()) return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Pixel deltas are used as they are. Otherwise 120 angle units, one wheel notch, count as
        // one keyboard line step.
        const double up = wheel->pixelDelta().isNull() ? wheel->angleDelta().y() / 120.0 * keyscroll::kLineStep
                                                       : wheel->pixelDelta().y();
        // Scrolling down, or anywhere but at the top, drops the pull and leaves the event to the
        // area.
        if (up <= 0 || !_atTop()) {
            _pull = 0;
            return false;
        }
        _addPull(up);
        if (wheel->phase() == Qt::ScrollEnd || wheel->phase() == Qt::NoScrollPhase) _release();
        return true;
    }
    case QEvent::MouseButtonPress:
        // Only a press made at the top can become a pull; the area still receives the event.
        if (_atTop()) _dragFrom = static_cast<QMouseEvent *>(event)->position().y();
        return false;
    case QEvent::MouseMove:
        if (_dragFrom) {
            // The pull is measured afresh from the press, not summed over the moves. Pressed at y
            // = 100 and moved to 150, then 180, it is 50, then 80, which passes the limit of 72 on
            // release.
            _pull = 0;
            _addPull(static_cast<QMouseEvent *>(event)->position().y() - *_dragFrom);
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (_dragFrom) {
            _dragFrom.reset();
            _release();
        }
        return false;
    default: return false;
    }
}

void GiftRefresh::_addPull(double delta) { _pull = std::max(0.0, _pull + delta); }

void GiftRefresh::_release() {
    const bool far = _pull >= gift_metrics::kRefreshPull;
    _pull = 0;
    // While a refresh is running, further pulls are dropped rather than queued.
    if (far && !_refreshing && _action) _run();
}

QCoro::Task<> GiftRefresh::_run() {
    // The widget can be destroyed while the action is awaited, so after the wait members are
    // touched only through this pointer.
    QPointer self(this);
    _refreshing = true;
    _place();
    _spinner->show();
    try {
        // The action's task is made before it is awaited: the action is a plain function.
        QCoro::Task<> task = _action();
        co_await std::move(task);
    } catch (...) {
        // The page reports its own failure; the spinner only ends.
    }
    if (!self) co_return;
    self->_refreshing = false;
    self->_spinner->hide();
}

// ---- Pager ---------------------------------------------------------------------------------------

class GiftPager::Scrollable : public KeyScrollable {
public:
    // Presents the pager to keyboard scrolling in pixels, with one viewport length per page. It
    // holds a reference, so it must not outlive the pager, whose destructor deletes it.
    explicit Scrollable(GiftPager &pager)
        : _pager(pager) {}
    QWidget *widget() const override { return &_pager; }
    Qt::Orientation axis() const override { return Qt::Horizontal; }
    bool hasDimensions() const override { return _pager.width() > 0; }
    double minExtent() const override { return 0; }
    double maxExtent() const override { return _pager._maxOffset(); }
    double viewportLength() const override { return _pager.width(); }
    double position() const override { return _pager._offset; }
    bool paged() const override { return true; }
    void animateTo(double target, int durationMs) override { _pager._animateTo(target, durationMs); }

private:
    GiftPager &_pager;
};

GiftPager::GiftPager(QList<QWidget *> pages, QWidget *parent)
    : QWidget(parent),
      _scrollable(new Scrollable(*this)) {
    for (QWidget *page : pages) {
        page->setParent(this);
        _pages.append(page);
    }
    _snap.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _moveTo(v.toDouble()); });
}

GiftPager::~GiftPager() { delete _scrollable; }

KeyScrollable *GiftPager::keyScrollable(Qt::Orientation axis) { return axis == Qt::Horizontal ? _scrollable : nullptr; }

// The nearest page: offset 500 at width 300 is 1.67, so page 2. The check avoids dividing by a
// zero width.
int GiftPager::page() const { return width() > 0 ? int(std::lround(_offset / width())) : 0; }

double GiftPager::_maxOffset() const { return std::max(0.0, double(width()) * (count() - 1)); }

void GiftPager::setPage(int page, bool animate) {
    // The inner max keeps the upper bound from falling to -1 when there are no pages, since
    // std::clamp needs ordered bounds.
    const double target = std::clamp(page, 0, std::max(0, count() - 1)) * double(width());
    if (animate) _animateTo(target, gift_scroll::kSnapMs);
    else _moveTo(target);
}

void GiftPager::_animateTo(double offset, int durationMs) {
    // Stopped even for a direct move, or a running snap would overwrite the new offset on its next
    // tick.
    _snap.stop();
    if (giftMotionReduced(this) || durationMs <= 0) {
        _moveTo(offset);
        return;
    }
    // Starts from the present offset, so a snap that replaces another goes on from where that one
    // was.
    _snap.setStartValue(_offset);
    _snap.setEndValue(offset);
    _snap.setDuration(durationMs);
    _snap.start();
}

void GiftPager::_moveTo(double offset) {
    _offset = std::clamp(offset, 0.0, _maxOffset());
    // At width 400 and offset 250, page 0 lies at x = -250 and page 1 at x = 150.
    for (int i = 0; i < count(); ++i)
        if (_pages[i]) _pages[i]->setGeometry(int(std::round(i * width() - _offset)), 0, width(), height());
    if (width() > 0 && page() != _notified) {
        // Stored before the callback, so a callback that moves the pager does not get the same
        // page reported again. The report comes as the offset crosses the halfway point, even in
        // mid-drag.
        _notified = page();
        if (_onPage) _onPage(_notified);
    }
}

void GiftPager::resizeEvent(QResizeEvent *event) {
    // The page is worked out with the old width and then kept: offset 400 at width 400 is page 1,
    // which becomes offset 600 at width 600. A running snap is stopped because its target was in
    // old pixels.
    const int old = event->oldSize().width() > 0 ? int(std::lround(_offset / event->oldSize().width())) : page();
    _snap.stop();
    _moveTo(old * double(width()));
}

void GiftPager::mousePressEvent(QMouseEvent *event) {
    // Catches a moving pager where it is; the drag is then measured from that offset, which may
    // lie between two pages.
    _snap.stop();
    _pressX = event->position().x();
    _pressOffset = _offset;
    _pressMs = qint64(event->timestamp());
}

void GiftPager::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressX) return;
    // Subtracted because moving the hand left brings up later pages, which have larger offsets.
    _moveTo(_pressOffset - (event->position().x() - *_pressX));
}

void GiftPager::mouseReleaseEvent(QMouseEvent *event) {
    if (!_pressX || width() <= 0) return;
    const double moved = *_pressX - event->position().x();
    // The events' own times: the speed of the hand, not of the event loop.
    const double ms = double(std::max<qint64>(1, qint64(event->timestamp()) - _pressMs));
    _pressX.reset();
    const int from = int(std::lround(_pressOffset / width()));
    int target = int(std::lround(_offset / width()));
    // A flick goes on to the neighbour in its direction even when it moved less than half a page.
    if (std::abs(moved) / ms > gift_scroll::kFlickPxPerMs && target == from) target += moved > 0 ? 1 : -1;
    setPage(target);
}
